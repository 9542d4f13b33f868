// The real program under Xvfb with real bash: the terminal takes the focus by its chord, and what is typed
// with xdotool runs in the project folder.

#include "app/app_fixture.hpp"
#include "app/program_run.hpp"
#include "app/window_run.hpp"

namespace studio::app::testing {
namespace {

TEST(StudioTerminalWindow, TypedCommandsRunInTheProjectFolder) {
    TempFolder home;
    XDisplay x(home.path(), {"SHELL=/bin/bash"});
    ASSERT_TRUE(x.started());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;

    auto started = start_studio(x, home.path(), {root.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    auto xdotool = [&](std::vector<std::string> args) { return x.xdotool(std::move(args)); };
    const std::string& window = started.window;
    ASSERT_FALSE(window.empty()) << read_file(home / "studio.log");

    // Focus Terminal shows the area with the terminal the studio opened in the project folder.
    EXPECT_EQ(xdotool({"key", "ctrl+shift+2"}).status, 0);
    // Only unshifted keys: xdotool's shifted characters are unreliable on a loaded server.
    EXPECT_EQ(xdotool({"type", "--delay", "20", "echo hi"}).status, 0);
    EXPECT_EQ(xdotool({"key", "Return"}).status, 0);
    EXPECT_EQ(xdotool({"type", "--delay", "20", "touch typed"}).status, 0);
    EXPECT_EQ(xdotool({"key", "Return"}).status, 0);
    EXPECT_TRUE(eventually_true([&] { return std::filesystem::exists(root / "typed"); }))
        << read_file(home / "studio.log");

    // Ctrl+Shift+Q belongs to the studio even while the terminal has the keys.
    EXPECT_EQ(xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
}

} // namespace
} // namespace studio::app::testing
