// Linked into the window test binaries beside the guard (blocking_guard.cpp): unless TAMLORE_BLOCKING_GUARD
// says otherwise, a call that waits made in an update or a view stops the test, and the sites that have yet to
// move off the window's thread (TAMLORE_BLOCKING_GUARD_EXCEPTIONS, set in test-support's CMakeLists.txt) are let
// pass. The programs the tests start hear the same through the environment.

#include <cstdlib>

#ifndef TAMLORE_BLOCKING_GUARD_EXCEPTIONS
#define TAMLORE_BLOCKING_GUARD_EXCEPTIONS ""
#endif

extern "C" {
extern const char* const tamlore_blocking_guard_default_mode;
extern const char* const tamlore_blocking_guard_default_exceptions;
const char* const tamlore_blocking_guard_default_mode = "stop";
const char* const tamlore_blocking_guard_default_exceptions = TAMLORE_BLOCKING_GUARD_EXCEPTIONS;
}

namespace {

// Before main, so that every program a test starts inherits it; what the environment already says wins.
[[gnu::constructor]] void pass_on_to_started_programs() {
    ::setenv("TAMLORE_BLOCKING_GUARD", tamlore_blocking_guard_default_mode, 0);
    ::setenv("TAMLORE_BLOCKING_GUARD_EXCEPT", tamlore_blocking_guard_default_exceptions, 0);
}

} // namespace
