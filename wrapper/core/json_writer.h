#pragma once
// Compact JSON text: no white space, shortest round-trip 32-bit float numbers. The caller
// places commas and colons through the member/element helpers, so the output is always the
// byte-exact form saved states depend on.
#include <cstdint>
#include <string>
#include <string_view>

namespace wrapper::json {

// Shortest decimal text that reads back as the same float; integral values keep ".0" and
// magnitudes of 1e13 and above or below 1e-6 use the exponent form ("1e16", "1.5e-7").
// Non-finite values give "null".
std::string float_text(float value);

class Writer {
public:
    explicit Writer(std::size_t reserve = 128) { out_.reserve(reserve); }

    void begin_object();
    void end_object();
    // Starts a member: writes the separating comma when needed, the key and the colon.
    void key(std::string_view name);

    void string(std::string_view text);
    void number_f32(float value);
    void number_i32(std::int32_t value);
    void boolean(bool value);
    void null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();

    std::string out_;
    // One flag per open object: whether it already holds a member. 64 levels is far more
    // than the state record needs.
    std::uint64_t has_member_ = 0;
    int depth_ = 0;
    bool after_key_ = false;
};

}  // namespace wrapper::json
