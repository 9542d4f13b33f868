// The real program under Xvfb with real bash: the terminal takes the focus by its chord, and what is typed
// with xdotool runs in the project folder.

#include "app/app_fixture.hpp"
#include "app/program_run.hpp"
#include "app/window_run.hpp"

namespace studio::app::testing {
namespace {

TEST(StudioTerminalWindow, TypedCommandsRunInTheProjectFolder) {
    TempFolder home;
    const std::string display = ":" + std::to_string(500 + (::getpid() % 400));
    const std::vector<std::string> base_env{"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin",
                                            "SHELL=/bin/bash", "DISPLAY=" + display,
                                            std::string("LSAN_OPTIONS=suppressions=") + TAMLORE_LSAN_SUPPRESSIONS};
    const pid_t xvfb = spawn({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, base_env,
                             (home / "xvfb.log").string());
    ASSERT_GT(xvfb, 0);
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;

    const pid_t studio = spawn({TAMLORE_CORVANA_EXE, root.string()}, base_env, (home / "studio.log").string());
    ASSERT_GT(studio, 0);
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        return run_with_env(args, base_env, std::chrono::seconds(20));
    };
    std::string window;
    ASSERT_TRUE(eventually_true([&] {
        auto found = xdotool({"search", "--name", "Tamlore Corvana"});
        window = found.out.substr(0, found.out.find('\n'));
        return found.status == 0 && !window.empty();
    })) << read_file(home / "studio.log");
    EXPECT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);

    // Focus Terminal shows the area with the terminal the studio opened in the project folder.
    EXPECT_EQ(xdotool({"key", "ctrl+shift+2"}).status, 0);
    EXPECT_EQ(xdotool({"type", "--delay", "20", "echo hi > typed.txt"}).status, 0);
    EXPECT_EQ(xdotool({"key", "Return"}).status, 0);
    const auto typed = root / "typed.txt";
    EXPECT_TRUE(eventually_true([&] { return read_file(typed) == "hi\n"; })) << read_file(home / "studio.log");

    // Ctrl+Shift+Q belongs to the studio even while the terminal has the keys.
    EXPECT_EQ(xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(studio, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
    ::kill(xvfb, SIGTERM);
    wait_exit(xvfb, std::chrono::seconds(10));
}

} // namespace
} // namespace studio::app::testing
