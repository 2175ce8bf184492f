/*
 * Derives a preset's character tags from its envelopes and vibrato depth, already converted to the
 * parameter scale. The line selection decides which lines count, silent lines are dropped, and
 * simple level tests on the rest set the bits. Some tags need one matching line, others need every
 * line to match. The index-based functions feed bank presets through the same rules, and the name
 * functions turn bits back into text.
 */
#include "tarnel/src/presets/character_tags.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "karvel/src/util/numeric.h"
#include "tarnel/src/presets/factory_bank.h"

namespace tarnel::presets {

namespace {

constexpr std::array<std::string_view, 7> kTagNames = {"Bright",   "Dark", "Short",     "Sustained",
                                                       "Evolving", "Wide", "Inharmonic"};

// Steps above 7 never reach a shipped bank; they read as the last step.
std::size_t step_index(std::uint8_t step) { return std::min<std::size_t>(step, 7); }

// An unordered (NaN) level fails each comparison made on this result, so it sets no tag by itself.
float level_at_sustain(const QvEnvelope& env) { return env.stages[step_index(env.sustain_step)].level; }

// One step above zero is enough; a line whose amplitude stays at 0 must not influence the tags.
bool sounds(const LineValues& line) {
    return std::any_of(line.dca_env.stages.begin(), line.dca_env.stages.end(),
                       [](const QvStage& s) { return s.level > 0.0f; });
}

bool is_bright(const LineValues& line) { return level_at_sustain(line.dcw_env) >= 70.0f; }

// Takes the peak filter level from step 0 up to the sustain step, so a bright attack rules the tag
// out while release steps are ignored. The sustain level is part of that peak, so a line cannot be
// both bright and dark.
bool is_dark(const LineValues& line) {
    float m = 0.0f;
    for (std::size_t i = 0; i <= step_index(line.dcw_env.sustain_step); ++i) {
        m = karvel::num::max_ignore_nan(m, line.dcw_env.stages[i].level);
    }
    return m <= 40.0f;
}

bool is_short(const LineValues& line) { return level_at_sustain(line.dca_env) <= 5.0f; }

bool is_sustained(const LineValues& line) { return level_at_sustain(line.dca_env) >= 60.0f; }

// The first amplitude step lasts long enough (a quarter second, scaled by how far it goes)
// to be heard as a swell.
bool has_slow_onset(const LineValues& line) {
    const QvStage& s = line.dca_env.stages[0];
    const float r = std::min(karvel::num::max_ignore_nan(s.rate, 0.0f), 106.0f);
    // Time falls exponentially as the rate rises, and the level scales it. At level 99, rate 55
    // gives about 0.27 s and passes, while rate 56 gives about 0.24 s and does not.
    const float power = std::pow(27236.03f, (99.0f - r) / 99.0f);
    const float t = power * 0.002881f * s.level / 99.0f;
    return t >= 0.25f;  // false for NaN
}

}  // namespace

CharacterTags character_tags_of(const PresetValues& values) {
    std::array<const LineValues*, 2> active{};
    std::size_t n = 0;
    auto add = [&](const LineValues& line) {
        if (sounds(line)) active[n++] = &line;
    };
    switch (values.line_select) {
        case LineSelect::line2: add(values.line2); break;
        case LineSelect::line1_line2:
            add(values.line1);
            add(values.line2);
            break;
        default: add(values.line1); break;  // line 1 alone, or doubled (the copy is not classified)
    }
    const auto lines = std::span<const LineValues* const>(active.data(), n);
    auto some = [&](auto pred) { return std::any_of(lines.begin(), lines.end(), [&](auto* l) { return pred(*l); }); };
    // True for an empty list, so a preset with no sounding line gets Dark and Short.
    auto every = [&](auto pred) { return std::all_of(lines.begin(), lines.end(), [&](auto* l) { return pred(*l); }); };

    CharacterTags tags = 0;
    if (some(is_bright)) tags |= kTagBright;
    if (every(is_dark)) tags |= kTagDark;
    if (every(is_short)) tags |= kTagShort;
    if (some(is_sustained)) tags |= kTagSustained;
    if (values.vibrato_depth > 14 || some(has_slow_onset)) tags |= kTagEvolving;
    return tags;
}

CharacterTags preset_character_tags(std::size_t index) { return character_tags_of(factory_bank().preset(index).values); }

CharacterTags tag_union(std::span<const std::size_t> indices) {
    CharacterTags all = 0;
    for (std::size_t i : indices) all |= preset_character_tags(i) & kNamedTagsMask;
    return all;
}

std::string_view character_tag_name(unsigned bit) { return bit < kTagNames.size() ? kTagNames[bit] : std::string_view{}; }

std::vector<std::string_view> character_tag_names(CharacterTags mask) {
    std::vector<std::string_view> names;
    // Stops at the last named bit, so higher bits in the mask are ignored.
    for (std::size_t b = 0; b < kTagNames.size(); ++b) {
        if (mask & (1u << b)) names.push_back(kTagNames[b]);
    }
    return names;
}

}  // namespace tarnel::presets
