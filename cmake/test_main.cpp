// The main function of every test binary. The sanitizers read their options before main runs, so they
// come from these hooks rather than the environment; tests then run the same under ctest and by hand.

// By path: the toolkit's test binary links no core and has no core include folder.
#include "../core/include/core/new_temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <dlfcn.h>
#include <stdlib.h>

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

namespace {

// GLib reads XDG_DATA_HOME once, at the process's first use of the Trash, and keeps the answer; a test that
// sets it later is not heard. So the whole process gets one private data folder before anything runs, and
// every test that moves things to the Trash finds it there (TAMLORE_TEST_DATA_HOME names it), whatever ran
// before it: no test reaches the user's own Trash, and the order of the tests does not matter.
std::filesystem::path private_data_home() {
    auto made = core::temp::new_folder("tamlore-test-data-");
    if (!made)
        return {};
    const std::filesystem::path folder = std::move(*made);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("TAMLORE_TEST_DATA_HOME", folder.c_str(), 1);
    // GLib keeps the data and home folders it reads first. Asked now, it keeps this folder and the real home,
    // not a test's temporary HOME or XDG_DATA_HOME that is gone by the time a later test moves something to
    // the Trash (the Trash checks the home folder first). The handle stays open so the answers do too.
    if (void* glib = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL)) {
        using Folder = const char* (*)();
        for (const char* name : {"g_get_user_data_dir", "g_get_home_dir"})
            if (auto folder = reinterpret_cast<Folder>(::dlsym(glib, name)))
                (void)folder();
    }
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    // Interface tests draw off screen unless a test starts a display of its own.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::filesystem::path data_home = private_data_home();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!data_home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(data_home, ignored);
    }
    return result;
}
