// The blocking guard in the real program under Xvfb: the window tests preload it (the program holds none of it),
// and it finds the studio's updates and views in the module the program loads. The programs the studio starts
// run without it.

#include "app/xvfb_studio.hpp"

#include <test_support/processes.hpp>

namespace studio::app::testing {
namespace {

// Whether a process has the guard loaded, by its memory map.
bool has_the_guard(pid_t pid) {
    return read_file("/proc/" + std::to_string(pid) + "/maps").find("tamlore-blocking-guard") != std::string::npos;
}

TEST(BlockingGuardInTheProgram, WatchesTheStudiosUpdatesAndViewsAndLeavesTheProgramsItStartsAlone) {
    TempFolder home;
    const auto log = home / "guard.log";
    XvfbStudio x(home, {"TAMLORE_BLOCKING_GUARD_LOG=" + log.string()});
    ASSERT_TRUE(x.display_started());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const std::string window = x.start({made->root.string()});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    EXPECT_TRUE(has_the_guard(x.pid()));
    EXPECT_TRUE(eventually_true([&] {
        return read_file(log).find("watching the updates and views") != std::string::npos;
    })) << read_file(log)
        << read_file(x.log());

    // The terminal's shell, a program the studio starts, runs as a user's would: without the guard, and with no
    // LD_PRELOAD in its environment.
    std::vector<pid_t> children;
    ASSERT_TRUE(eventually_true([&] {
        children = test_support::descendants(x.pid());
        return !children.empty();
    })) << read_file(x.log());
    for (const pid_t child : children) {
        EXPECT_FALSE(has_the_guard(child)) << child;
        EXPECT_EQ(read_file("/proc/" + std::to_string(child) + "/environ").find("LD_PRELOAD="), std::string::npos);
    }

    // The window tests run the guard in stop mode: a call that waits in an update or a view would have ended the
    // studio with its report.
    EXPECT_EQ(read_file(log).find("blocking call"), std::string::npos) << read_file(log);
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log()) << read_file(log);
}

} // namespace
} // namespace studio::app::testing
