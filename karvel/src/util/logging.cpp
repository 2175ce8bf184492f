#include "karvel/src/util/logging.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/msvc_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/details/thread_pool.h>

namespace karvel::log {
namespace {

// Everything lives behind one pointer that starts null, so loading the module constructs
// nothing. The mutex is built on first use: with the Windows thread library std::mutex is not
// constant-initialised, and a namespace-scope one would run code at load.
struct State {
    bool configured = false;
    spdlog::level::level_enum level = spdlog::level::off;
    std::vector<spdlog::sink_ptr> sinks;
    std::shared_ptr<spdlog::details::thread_pool> pool;  // only for the file destination
    std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

std::mutex& state_mutex() {
    static std::mutex m;
    return m;
}
State* g_state = nullptr;

State& state_locked() {
    if (!g_state) g_state = new State();
    return *g_state;
}

std::shared_ptr<spdlog::logger> make_logger(State& s, const std::string& name) {
    std::shared_ptr<spdlog::logger> logger;
    if (s.pool) {
        // Callers never wait for the writer: when the queue is full the oldest event goes.
        logger = std::make_shared<spdlog::async_logger>(name, s.sinks.begin(), s.sinks.end(), s.pool,
                                                        spdlog::async_overflow_policy::overrun_oldest);
    } else {
        logger = std::make_shared<spdlog::logger>(name, s.sinks.begin(), s.sinks.end());
    }
    logger->set_level(s.level);
    logger->flush_on(spdlog::level::warn);
    return logger;
}

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

void init_logging() {
    std::lock_guard<std::mutex> lock(state_mutex());
    State& s = state_locked();
    if (s.configured) return;
    s.configured = true;

    const std::string level_text = env_or_empty("TARNEL_LOG_LEVEL");
    s.level = level_text.empty() ? spdlog::level::warn : spdlog::level::from_str(level_text);
    const std::string dest = env_or_empty("TARNEL_LOG");

    try {
        if (dest == "off" || dest == "none") {
            s.level = spdlog::level::off;
        } else if (dest.empty() || dest == "stderr") {  // NOLINT(bugprone-branch-clone): so is "debugger" off Windows
            s.sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        } else if (dest == "debugger") {
#if defined(_WIN32)
            s.sinks.push_back(std::make_shared<spdlog::sinks::msvc_sink_mt>());
#else
            s.sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
#endif
        } else {
            s.sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(dest, false));
            s.pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        }
    } catch (const spdlog::spdlog_ex&) {
        // An unwritable log file must not take the instrument down: fall back to stderr.
        s.sinks.clear();
        s.pool.reset();
        s.sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    }
    // Loggers handed out before configuration stay silent; new ones get the destination.
    s.loggers.clear();
}

void shutdown_logging() {
    std::lock_guard<std::mutex> lock(state_mutex());
    if (!g_state) return;
    for (auto& [name, logger] : g_state->loggers) logger->flush();
    delete g_state;  // releases the loggers, the sinks and the writer thread
    g_state = nullptr;
}

std::shared_ptr<spdlog::logger> get_logger(std::string_view target) {
    std::lock_guard<std::mutex> lock(state_mutex());
    State& s = state_locked();
    std::string name(target);
    auto it = s.loggers.find(name);
    if (it != s.loggers.end()) return it->second;
    auto logger = make_logger(s, name);
    s.loggers.emplace(std::move(name), logger);
    return logger;
}

void critical_and_flush(std::string_view target, std::string_view message) {
    {
        std::lock_guard<std::mutex> lock(state_mutex());
        if (!g_state || !g_state->configured) return;
    }
    auto logger = get_logger(target);
    logger->critical("{}", message);
    logger->flush();
}

}  // namespace karvel::log

#if defined(FMT_HEADER_ONLY) || defined(__clang__)
// The engine format_engine.h declares, where no library holds it under this compiler's name:
// header-only fmt has no library, and clang mangles the name unlike the GCC that built libfmt.
FMT_BEGIN_NAMESPACE
template void detail::vformat_to<char>(detail::buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                       detail::locale_ref);
FMT_END_NAMESPACE
#endif
