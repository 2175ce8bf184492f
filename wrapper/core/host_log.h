#pragma once
// Error logging for the format wrappers. The logger allocates and may throw; what goes wrong
// while logging never reaches the host. Never called from the audio path (see AudioFault).
#include <string_view>
#include <utility>

#include "karvel/src/util/logging.h"

namespace wrapper {

template <typename... Args>
void log_error(std::string_view target, spdlog::format_string_t<Args...> format, Args&&... args) noexcept {
    try {
        karvel::log::get_logger(target)->error(format, std::forward<Args>(args)...);
    } catch (...) {
    }
}

}  // namespace wrapper
