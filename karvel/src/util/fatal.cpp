/*
 * Reports a message to the log and standard error, flushing both because abort may drop buffered
 * output.
 */
#include "karvel/src/util/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "karvel/src/util/logging.h"

namespace karvel {

void fatal_error(std::string_view message) {
    log::critical_and_flush("karvel", message);
    // The precision bounds the read, as a string_view need not be null-terminated.
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace karvel
