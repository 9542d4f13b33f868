// The main function of every test binary. The sanitizers read their options before main runs, so they
// come from these hooks rather than the environment; tests then run the same under ctest and by hand.

#include <gtest/gtest.h>

#include <cstdlib>

// Reports name modules and offsets, not functions and lines: symbolising reads the binary's whole debug
// information, which took seconds in every test process because the leak check symbolises even the leaks it
// then suppresses. run-tests.sh runs a failed test again with symbolize=1 (the environment's options win).
extern "C" {
const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:abort_on_error=0:symbolize=0";
}
const char* __lsan_default_options() {
    return "suppressions=" TAMLORE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1:symbolize=0";
}
}

int main(int argc, char** argv) {
    // Interface tests draw off screen unless a test starts a display of its own.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
