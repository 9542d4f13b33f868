// The real program under Xvfb with real bash: the terminal takes the focus by its chord, and what is typed
// with xdotool runs in the project folder.

#include "app/app_fixture.hpp"
#include "app/program_run.hpp"
#include "app/window_run.hpp"

#include <filesystem>
#include <fstream>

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

// The first terminal's shell starts once the window's first frame is out, so that its start-up leaves the processor
// to the window's, and then takes commands as ever. The shell is bash behind a script that notes, as it starts,
// whether the studio had already told of its first frame.
TEST(StudioTerminalWindow, TheFirstShellStartsAfterTheFirstFrameAndTakesCommands) {
    TempFolder home;
    const auto log = home / "studio.log";
    const auto noted = home / "shell-start";
    const auto shell = home / "shell" / "bash";
    std::filesystem::create_directories(shell.parent_path());
    std::ofstream(shell) << "#!/bin/sh\n"
                         << "if grep -q 'first frame painted' '" << log.string() << "'; then echo after; else echo "
                         << "before; fi > '" << noted.string() << ".part'\n"
                         << "mv '" << noted.string() << ".part' '" << noted.string() << "'\n"
                         << "exec /bin/bash \"$@\"\n";
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    XDisplay x(home.path(), {"SHELL=" + shell.string(), "TAMLORE_REPORT_FIRST_FRAME=1"});
    ASSERT_TRUE(x.started());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;

    auto started = start_studio(x, home.path(), {root.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    ASSERT_FALSE(started.window.empty()) << read_file(log);
    ASSERT_TRUE(eventually_true([&] { return std::filesystem::exists(noted); })) << read_file(log);
    EXPECT_EQ(read_file(noted), "after\n");

    auto xdotool = [&](std::vector<std::string> args) { return x.xdotool(std::move(args)); };
    EXPECT_EQ(xdotool({"key", "ctrl+shift+2"}).status, 0);
    EXPECT_EQ(xdotool({"type", "--delay", "20", "touch typed"}).status, 0);
    EXPECT_EQ(xdotool({"key", "Return"}).status, 0);
    EXPECT_TRUE(eventually_true([&] { return std::filesystem::exists(root / "typed"); })) << read_file(log);

    EXPECT_EQ(xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(log);
}

// A key typed while a program floods the terminal reaches the shell while the flood still runs: the window takes
// keys between the drains of the output rather than after them. The script puts the terminal in character mode,
// starts a flood that would run for a long time, and reads one key; it writes the key and whether the flood had
// ended by then.
TEST(StudioTerminalWindow, AKeyTypedDuringAFloodReachesTheShellBeforeTheFloodEnds) {
    TempFolder home;
    XDisplay x(home.path(), {"SHELL=/bin/bash"});
    ASSERT_TRUE(x.started());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;
    std::ofstream(root / "flood.sh") << "stty -icanon -echo min 1\n"
                                        "( yes flood | head -c 400000000; touch flood-ended ) &\n"
                                        "touch flood-started\n"
                                        "IFS= read -r -n 1 key\n"
                                        "if [ -e flood-ended ]; then when=after; else when=during; fi\n"
                                        "printf '%s %s\\n' \"$key\" \"$when\" > key-read.tmp\n"
                                        "mv key-read.tmp key-read\n"
                                        "stty sane\n"
                                        "kill 0\n";

    auto started = start_studio(x, home.path(), {root.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    auto xdotool = [&](std::vector<std::string> args) { return x.xdotool(std::move(args)); };
    ASSERT_FALSE(started.window.empty()) << read_file(home / "studio.log");

    EXPECT_EQ(xdotool({"key", "ctrl+shift+2"}).status, 0); // Focus Terminal
    EXPECT_EQ(xdotool({"type", "--delay", "20", "bash flood.sh"}).status, 0);
    EXPECT_EQ(xdotool({"key", "Return"}).status, 0);
    ASSERT_TRUE(eventually_true([&] { return std::filesystem::exists(root / "flood-started"); }))
        << read_file(home / "studio.log");
    EXPECT_EQ(xdotool({"key", "k"}).status, 0);
    ASSERT_TRUE(eventually_true([&] { return std::filesystem::exists(root / "key-read"); }, std::chrono::minutes(5)))
        << read_file(home / "studio.log");
    EXPECT_EQ(read_file(root / "key-read"), "k during\n");

    EXPECT_EQ(xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
}

} // namespace
} // namespace studio::app::testing
