/*
 * Reports a message on stderr, then aborts the process.
 */
#include <core/fatal.hpp>

#include <cstdio>
#include <cstdlib>

namespace core {

void fatal(std::string_view message) {
    // The precision is needed because a string_view may lack a terminating null.
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace core
