#pragma once
// The reverb's display: how the current settings spread a single click over the first two
// seconds, as mirrored peak bars (left channel up, right channel down) on a 54 dB scale over a
// time grid, with a marker and a draggable handle for the pre-delay. The picture comes from
// the effect's own reverb run offline on an impulse (the echo profile), kept in the state
// under its quantised settings.
//
// A profile costs several milliseconds, so it is never worked out on every step of a drag:
// while the settings keep moving (a Size or Damping knob drag) a new profile is computed at
// most every 250 ms and the last one is shown meanwhile; the draw then asks for one more frame
// when the next computation is due, so the final settings always show.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "editor_runtime/src/core/widget.h"
#include "editor_runtime/src/widgets/raster_cache.h"
#include "karvel/src/effects/reverb/echo_profile.h"
#include "wendral/src/theme/palette.h"
#include "wendral/src/widgets/display_kit/curve_math.h"
#include "wendral/src/widgets/display_kit/handle_kit.h"

namespace wendral::widgets {

// The quantised settings a profile is kept under: size, damping and width in steps of 1/200,
// the pre-delay in whole milliseconds, and the type.
struct EchoKey {
    std::uint32_t size = 0;
    std::uint32_t damping = 0;
    std::uint32_t width = 0;
    std::uint32_t predelay_ms = 0;
    std::uint32_t type = 0;
    friend bool operator==(const EchoKey&, const EchoKey&) = default;
};
EchoKey echo_key(float size, float damping, float width, float predelay_s, std::uint8_t type);
karvel::effects::EchoProfile echo_profile_for(const EchoKey& key);

// The profile a draw shows: computed when none is held, and when the key changed and the last
// computation is at least k_min_interval old; otherwise the held one, marked stale, with the
// time its successor may be computed.
class EchoProfileCache {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds k_min_interval{250};

    struct Shown {
        const karvel::effects::EchoProfile* profile = nullptr;
        EchoKey key;                   // the key of the profile shown
        bool stale = false;            // the wanted key differs
        Clock::time_point retry_at{};  // when a stale profile may be replaced
    };
    Shown get(const EchoKey& wanted, Clock::time_point now);
    std::uint64_t computations() const { return computations_; }

private:
    std::optional<EchoKey> key_;
    std::unique_ptr<karvel::effects::EchoProfile> profile_;
    Clock::time_point computed_at_{};
    std::uint64_t computations_ = 0;
};

struct ReverbEchoState : HandleWidgetState {
    mutable EchoProfileCache profiles;
    struct Key {
        EchoKey profile;
        float predelay;
        runtime::Color left, right;
        runtime::Rect viewport;
        friend bool operator==(const Key&, const Key&) = default;
    };
    runtime::KeyedRasterCache<Key> picture{runtime::WhileMoving::paint_directly};  // everything but the handle
};

struct ReverbEcho {
    using State = ReverbEchoState;

    runtime::Length width = runtime::Length::fill();
    runtime::Length height = runtime::Length::fill();
    std::optional<ParamRef> predelay_param{};  // "Reverb Pre-delay", seconds; none: display only
    runtime::Color left_color = theme::palette::accent;
    runtime::Color right_color = theme::palette::second_channel;
    float size = 0.6f;
    float damping = 0.5f;
    float stereo_width = 0.8f;
    float predelay = 0.0f;         // seconds, 0..0.25
    std::uint8_t reverb_type = 0;  // 0 Room, 1 Hall, 2 Plate; anything else shows Room

    // The pre-delay's place on the 2-second axis: marker and handle, drawn and grabbed.
    float predelay_x(const Plot& plot) const;
    Point handle(const Plot& plot) const;
    EchoKey key() const;

    runtime::SizeHint size_hint() const { return {width, height}; }
    void draw(const State& state, juce::Graphics& g, const Rect& bounds, const runtime::DrawContext& context) const;
    // The same at a given time (tests, and the frame's own time).
    void draw_at(EchoProfileCache::Clock::time_point now, const State& state, juce::Graphics& g, const Rect& bounds,
                 const runtime::DrawContext& context) const;
    runtime::Status update(State& state, const runtime::Event& event, const Rect& bounds, Point cursor,
                           runtime::Shell& shell) const;
    runtime::Interaction mouse_interaction(const State& state, const Rect&, Point) const {
        return predelay_param ? handle_interaction(state.handles) : runtime::Interaction::none;
    }
};

// The bar height (0..1 of the room) of a bin value against the profile's peak: 54 dB of range.
float echo_bar_level(float value, float peak);

runtime::Element reverb_echo(ReverbEcho view);

}  // namespace wendral::widgets
