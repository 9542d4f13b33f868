/*
 * Checks that ProgramMaker runs the given function on a thread of its own and that take() hands
 * its result, or the exception it threw, to the caller. The second test checks how the process
 * environment is ordered once a maker has been used.
 */
#include "program_maker.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

gui::Runtime::Program titled(std::string title) {
    gui::Runtime::Program program;
    program.title = [title] { return title; };
    return program;
}

// The environment ends with a null pointer, so the loop looks one entry ahead. It needs at least
// one entry; the caller sets two before.
std::string_view last_environment_entry() {
    char** entry = environ;
    while (entry[1] != nullptr)
        ++entry;
    return *entry;
}

} // namespace

TEST(ProgramMaker, MakesOnAnotherThreadAndHandsOverTheProgramOrItsFailure) {
    const auto caller = std::this_thread::get_id();
    std::thread::id maker_thread;
    gui::ProgramMaker maker([&] {
        maker_thread = std::this_thread::get_id();
        return titled("made");
    });
    EXPECT_EQ(maker.take().title(), "made");
    // Read only after take(), which returns once the function has stored its thread id.
    EXPECT_NE(maker_thread, caller);

    // The return type is spelled out because a body that only throws would be deduced as void.
    gui::ProgramMaker failing([]() -> gui::Runtime::Program { throw std::runtime_error("no program"); });
    EXPECT_THROW(failing.take(), std::runtime_error);
}

// The platform plugin removes the start-up token while the maker may be reading the environment; with the token
// last, its removal moves no other entry.
TEST(ProgramMaker, PutsTheStartUpTokenLastInTheEnvironmentWithItsValue) {
    ::setenv("DESKTOP_STARTUP_ID", "launcher-42_TIME7", 1);
    ::setenv("TAMLORE_AFTER_THE_TOKEN", "1", 1);
    gui::ProgramMaker maker([] { return titled("made"); });
    maker.take();
    EXPECT_EQ(last_environment_entry(), "DESKTOP_STARTUP_ID=launcher-42_TIME7");
    EXPECT_STREQ(std::getenv("TAMLORE_AFTER_THE_TOKEN"), "1");
    ::unsetenv("DESKTOP_STARTUP_ID");
    ::unsetenv("TAMLORE_AFTER_THE_TOKEN");
}
