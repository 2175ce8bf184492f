#pragma once
// The rate-to-time law of the 8-step envelopes: how long a full-scale move takes at a rate,
// per envelope kind. Exponential in the rate between a long time at rate 0 and a short time at
// rate 99; amplitude rates run on to 106, below the short time.
#include <cstdint>

namespace tarnel::voice {

enum class EnvelopeKind : std::uint8_t { Dco = 0, Dcw = 1, Dca = 2 };

struct EnvelopeTimes {
    float long_s;      // full-scale move at rate 0
    float short_s;     // full-scale move at rate 99
    float shortest_s;  // the fastest full-scale move the kind allows; 0 for none
    float full_scale;  // level units (DCW, DCA) or semitones (DCO) of a full-scale move
};

// The times of a kind; a kind byte above 2 reads as DCA.
EnvelopeTimes envelope_times(EnvelopeKind kind);

// Seconds for a full-scale move at `rate` (clamped to 0..106, NaN as 0) before any rate
// multiplier. Calls pow: callers cache it per rate.
float envelope_full_scale_time(EnvelopeKind kind, float rate);

}  // namespace tarnel::voice
