#pragma once
// Logging on spdlog. Every event carries the emitting module path as its logger name
// ("tarnel::params", "wrapper::clap") and a level. The destination is chosen once, by the
// module's entry points calling init_logging(), from two environment variables:
//
//   TARNEL_LOG        unset or "stderr": standard error; "debugger": the debugger's output
//                     window (Windows, standard error elsewhere); "off" or "none": nothing;
//                     anything else: a file path, appended to by a background thread.
//   TARNEL_LOG_LEVEL  trace, debug, info, warn, error, critical or off (default warn).
//
// Nothing here runs from a static initialiser. Logging allocates and may lock: never call it
// from the audio path.
#include <memory>
#include <string_view>

#include <spdlog/logger.h>

#include "karvel/src/util/format_engine.h"

namespace karvel::log {

// The trace event the saved-state reader emits for a field no parameter group claims.
inline constexpr std::string_view k_unknown_field_event = "Unknown serialized field name";

// Reads the environment and sets up the destination. Safe to call more than once: only the
// first call after start (or after shutdown_logging) configures anything.
void init_logging();

// Flushes and releases every logger and the background writer; for the module's exit.
void shutdown_logging();

// The logger for a module path. Before init_logging (and after shutdown) it drops every
// event. Fetch it where it is used rather than caching it across init/shutdown.
std::shared_ptr<spdlog::logger> get_logger(std::string_view target);

// Logs a critical message and flushes it; used on the way to a fatal error.
void critical_and_flush(std::string_view target, std::string_view message);

}  // namespace karvel::log
