#pragma once
// Broken internal invariants (an impossible range, an unparsable built-in bank) stop the
// program with a message; ordinary input never reaches them.
#include <string_view>

namespace karvel {

// Logs the message at critical level (when logging is up), writes it to standard error and
// aborts.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace karvel
