#pragma once
// The eight effects of the chain. The index is used everywhere: in the processing order,
// in the chain's per-effect arrays, in the slot and pad parameters and in the editor.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace karvel::effects {

enum class EffectKind : std::uint8_t {
    Filter = 0,
    Distortion = 1,
    Chorus = 2,
    Flanger = 3,
    Delay = 4,
    Reverb = 5,
    Eq = 6,
    Rotary = 7,
};

inline constexpr std::size_t k_effect_count = 8;

inline constexpr std::array<EffectKind, k_effect_count> k_all_effect_kinds = {
    EffectKind::Filter, EffectKind::Distortion, EffectKind::Chorus, EffectKind::Flanger,
    EffectKind::Delay,  EffectKind::Reverb,     EffectKind::Eq,     EffectKind::Rotary,
};

constexpr std::size_t index_of(EffectKind kind) { return static_cast<std::size_t>(kind); }

// Index 0..7 to a kind; anything else names no effect.
constexpr std::optional<EffectKind> effect_kind_from_index(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(k_effect_count)) return std::nullopt;
    return static_cast<EffectKind>(index);
}

constexpr std::string_view effect_kind_name(EffectKind kind) {
    constexpr std::array<std::string_view, k_effect_count> names = {
        "Filter", "Distortion", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary",
    };
    const std::size_t i = index_of(kind);
    return i < k_effect_count ? names[i] : std::string_view{};
}

}  // namespace karvel::effects
