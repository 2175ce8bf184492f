#pragma once
// The value-to-text and text-to-value functions that parameters attach. A value-to-text
// function turns a plain value into text without the unit; a text-to-value function turns
// trimmed typed text into a plain value, or nothing when the text does not read (including
// any text that reads as NaN or infinity: typed text never stores a non-finite value).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace karvel::params {

using FloatToText = std::function<std::string(float)>;
using TextToFloat = std::function<std::optional<float>(std::string_view)>;
using IntToText = std::function<std::string(std::int32_t)>;
using TextToInt = std::function<std::optional<std::int32_t>(std::string_view)>;
using BoolToText = std::function<std::string(bool)>;
using TextToBool = std::function<std::optional<bool>(std::string_view)>;

// x with n decimals, never "-0.00".
FloatToText fixed_decimals_text(int decimals);

// Linear gain as decibels with n decimals; below 1e-5 the text is "-inf".
std::string format_gain_db(float gain, int decimals);
FloatToText gain_db_text(int decimals);

// "-6", "-6 dB", "-6dBFS" read as -6 dB; "-inf" (any case) reads as gain 0.
std::optional<float> db_text_to_gain(std::string_view text);

// " Hz" below 1000 Hz after rounding (n decimals), else " kHz" with max(n, 1) decimals.
std::string format_hz_khz(float hz, int decimals);
FloatToText hz_khz_text(int decimals);

// A frequency ("440", "1.5 kHz"), a note name ("A4", "c#-1", "A 4") or a note name with a
// cents offset ("A4, +100 cents") in Hz.
std::optional<float> frequency_text_to_hz(std::string_view text);

// Note number of a note name: letter C..B with optional '#', then the octave; "A4" is 69 and
// "C-1" is 0. Split at the first white space when there is one.
std::optional<std::int32_t> parse_note_name(std::string_view text);

}  // namespace karvel::params
