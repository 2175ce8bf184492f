#include "karvel/src/effects/chain/fx_chain.h"

#include <algorithm>
#include <cmath>

#include "karvel/src/effects/building_blocks/lanes.h"
#include "karvel/src/util/numeric.h"

namespace karvel::effects {

// An effect switched on or off fades in or out over this time.
constexpr float k_switch_fade_s = 0.01f;

void FxChain::prepare(float sample_rate, std::size_t max_block) {
    sample_rate_ = sanitize_fx_sample_rate(sample_rate);
    // Fresh units, as if newly built: nothing of a previous rate or history survives.
    for_each_fx_unit(units_,
                     [&]<typename Unit>(EffectKind, Unit& unit) { unit = make_fx_unit<Unit>(sample_rate_, max_block); });
    start();
}

void FxChain::start() noexcept {
    fade_step_ = 1.0f / (k_switch_fade_s * sample_rate_);
    // An effect that is on when the first block arrives does not count as just switched on.
    on_.fill(true);
    order_ = k_identity_fx_order;
    active_.fill(false);
    just_on_.fill(false);
    crossfade_.fill(0.0f);
    input_ramp_.fill(0.0f);
    mix_dropped_.fill(false);
    held_.fill(false);
    order_pending_ = false;
}

void FxChain::reset() noexcept {
    for_each_fx_unit(units_, [](EffectKind, auto& unit) noexcept { unit.reset(); });
    active_.fill(false);
    crossfade_.fill(0.0f);
    input_ramp_.fill(0.0f);
    mix_dropped_.fill(false);
    adopt_pending_order();
}

void FxChain::reset_effect(EffectKind kind) noexcept {
    visit_fx_unit(units_, kind, [](EffectKind, auto& unit) noexcept { unit.reset(); });
}

void FxChain::detect_switch_on(const std::array<bool, k_effect_count>& on, const FxOrder& order) noexcept {
    for (std::size_t k = 0; k < k_effect_count; ++k) {
        just_on_[k] = on[k] ? (just_on_[k] || !on_[k]) : false;
    }
    on_ = on;
    request_order(order);
}

void FxChain::request_order(const FxOrder& order) noexcept {
    if (order == (order_pending_ ? pending_order_ : order_)) return;
    pending_order_ = order;
    order_pending_ = true;
    adopt_pending_order();
}

void FxChain::hold_moved_effects() noexcept {
    // The running effects in the current and in the new order. The longest run of them that
    // keeps its relative order stays in place (the signal passes each of them as before);
    // every other running effect has to move and is held until it has faded out.
    std::array<std::size_t, k_effect_count> a{};
    std::array<std::size_t, k_effect_count> b{};
    std::size_t na = 0;
    std::size_t nb = 0;
    for (const EffectKind kind : order_)
        if (active_[index_of(kind)] && !held_[index_of(kind)]) a[na++] = index_of(kind);
    for (const EffectKind kind : pending_order_)
        if (active_[index_of(kind)] && !held_[index_of(kind)]) b[nb++] = index_of(kind);
    std::array<std::array<std::uint8_t, k_effect_count + 1>, k_effect_count + 1> lcs{};
    for (std::size_t i = na; i-- > 0;)
        for (std::size_t j = nb; j-- > 0;)
            lcs[i][j] =
                a[i] == b[j] ? static_cast<std::uint8_t>(lcs[i + 1][j + 1] + 1) : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::array<bool, k_effect_count> stays{};
    for (std::size_t i = 0, j = 0; i < na && j < nb;) {
        if (a[i] == b[j]) {
            stays[a[i]] = true;
            ++i;
            ++j;
        } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    for (std::size_t i = 0; i < na; ++i)
        if (!stays[a[i]]) held_[a[i]] = true;
}

void FxChain::adopt_pending_order() noexcept {
    if (!order_pending_) return;
    // Effects that started while the change waited count too.
    hold_moved_effects();
    for (std::size_t k = 0; k < k_effect_count; ++k)
        if (held_[k] && active_[k]) return;
    order_ = pending_order_;
    order_pending_ = false;
    for (std::size_t k = 0; k < k_effect_count; ++k) {
        if (!held_[k]) continue;
        held_[k] = false;
        if (on_[k]) just_on_[k] = true;
    }
}

void FxChain::update_order(const FxBlockInputs& inputs) noexcept {
    detect_switch_on(inputs.on, fx_order_from_slots(inputs.slots));
    // A non-finite pre-delay keeps the length in force; the reverb rounds and limits it.
    if (std::isfinite(inputs.reverb_predelay_s)) reverb().set_predelay(inputs.reverb_predelay_s);
}

StereoSample FxChain::process_effect(EffectKind kind, StereoSample in, const FxSettings& s) noexcept {
    StereoSample out = in;
    visit_fx_unit(units_, kind, [&](EffectKind, auto& unit) noexcept { out = unit.process(in, s); });
    return out;
}

namespace {

// Every record passes the Mix test (a NaN mix counts as wanted; a kind naming no effect has
// Mix 0).
bool wanted_throughout(const FxSettings* settings, std::size_t count, EffectKind kind) noexcept {
    const std::size_t k = index_of(kind);
    if (k >= k_effect_count) return count == 0;
    const float FxSettings::*mix = k_effect_mix_fields[k];
    for (std::size_t i = 0; i < count; ++i)
        if (settings[i].*mix <= 0.0f) return false;
    return true;
}

template <typename Unit>
concept BlockUnit = requires(Unit& unit, float* x, std::size_t n, const FxSettings* s) {
    unit.process_block(x, x, n, s, n);
};

// The unit over n samples in place; settings[i * stride] is the record of sample i.
template <typename Unit>
void run_unit(Unit& unit, float* left, float* right, std::size_t n, const FxSettings* settings,
              std::size_t stride) noexcept {
    if constexpr (BlockUnit<Unit>) {
        unit.process_block(left, right, n, settings, stride);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const StereoSample wet = unit.process({left[i], right[i]}, settings[i * stride]);
            left[i] = wet.left;
            right[i] = wet.right;
        }
    }
}

// out = dry + (out - dry) * 1: the cross-fade at its top, kept as arithmetic (it is not
// always the wet value itself once rounded).
void full_crossfade(const float* dry, float* out, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const lanes::F4 d = lanes::load(dry + i);
        lanes::store(out + i, d + (lanes::load(out + i) - d) * lanes::splat(1.0f));
    }
    for (; i < n; ++i) out[i] = dry[i] + (out[i] - dry[i]) * 1.0f;
}

}  // namespace

template <typename Unit>
void FxChain::run_effect(EffectKind kind, Unit& unit, float* left, float* right, std::size_t n, const FxSettings* settings,
                         std::size_t stride, std::size_t mix_records) noexcept {
    const std::size_t k = index_of(kind);
    const bool is_distortion = kind == EffectKind::Distortion;
    const float step = fade_step_;
    // Running steadily (fully in, input ramp done, wanted all piece long): the per-sample
    // rules below reduce to processing every sample at cross-fade 1, which the unit does a
    // block at a time.
    if (active_[k] && on_[k] && !held_[k] && crossfade_[k] == 1.0f && input_ramp_[k] >= 1.0f &&
        (is_distortion || wanted_throughout(settings, mix_records, kind))) {
        just_on_[k] = false;
        constexpr std::size_t k_piece = 64;
        alignas(16) float dry_left[k_piece];
        alignas(16) float dry_right[k_piece];
        for (std::size_t at = 0; at < n; at += k_piece) {
            const std::size_t m = n - at < k_piece ? n - at : k_piece;
            std::copy_n(left + at, m, dry_left);
            std::copy_n(right + at, m, dry_right);
            run_unit(unit, left + at, right + at, m, settings + at * stride, stride);
            full_crossfade(dry_left, left + at, m);
            full_crossfade(dry_right, right + at, m);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const FxSettings& s = settings[i * stride];
        // Not wanted: drops out at once. A NaN mix is not <= 0, so that effect keeps running.
        if (!is_distortion && effect_mix(s, kind) <= 0.0f) {
            active_[k] = false;
            crossfade_[k] = 0.0f;
            mix_dropped_[k] = true;
            continue;
        }

        const bool on = on_[k] && !held_[k];
        float target = 1.0f;
        if (!active_[k]) {
            if (!on) continue;
            unit.reset();
            const bool switched_on = is_distortion || just_on_[k];
            // Back from Mix 0: the restarted effect is fed its whole input at once, and its
            // output replaces that input over 10 ms, so the dry part never drops out.
            const bool mix_raised = !switched_on && mix_dropped_[k];
            input_ramp_[k] = mix_raised ? 1.0f : 0.0f;
            active_[k] = true;
            crossfade_[k] = (switched_on || mix_raised) ? 0.0f : 1.0f;
            just_on_[k] = false;
            mix_dropped_[k] = false;
        } else {
            just_on_[k] = false;
            target = on ? 1.0f : 0.0f;
        }

        float& fade = crossfade_[k];
        fade = target > fade ? num::min_ignore_nan(fade + step, target) : num::max_ignore_nan(fade - step, target);
        if (fade == 0.0f) {
            active_[k] = false;
            continue;
        }

        const float x_left = left[i];
        const float x_right = right[i];
        StereoSample fed{x_left, x_right};
        float& ramp = input_ramp_[k];
        if (ramp < 1.0f) {
            const float r = ramp;
            fed.left *= r;
            fed.right *= r;
            ramp = num::min_ignore_nan(r + step, 1.0f);
        }

        const StereoSample wet = unit.process(fed, s);
        left[i] = x_left + (wet.left - x_left) * fade;
        right[i] = x_right + (wet.right - x_right) * fade;
    }
}

void FxChain::process_block(float* left, float* right, std::size_t n, std::span<const FxSettings> settings,
                            bool mixes_held) noexcept {
    if (settings.empty() || n == 0) return;
    adopt_pending_order();
    const std::size_t stride = settings.size() >= n ? 1 : 0;
    const std::size_t mix_records = stride == 0 || mixes_held ? 1 : n;
    const FxSettings* s = settings.data();
    const FxOrder order = order_;
    for (const EffectKind kind : order) {
        const std::size_t k = index_of(kind);
        // Off and silent: the per-sample rules would pass every sample and change nothing.
        if (!on_[k] && !active_[k]) continue;
        visit_fx_unit(units_, kind, [&](EffectKind, auto& unit) noexcept {
            run_effect(kind, unit, left, right, n, s, stride, mix_records);
        });
    }
}

StereoSample FxChain::process(StereoSample in, const FxSettings& settings) noexcept {
    process_block(&in.left, &in.right, 1, {&settings, 1});
    return in;
}

}  // namespace karvel::effects
