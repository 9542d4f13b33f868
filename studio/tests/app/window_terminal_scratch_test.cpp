// The real program under Xvfb with bash as the user's shell: the scratch folder the terminal's start-up script
// is written into is gone once the studio has quit with its quit chord, also when the shell ignores the hang-up
// and so outlives the studio's last moment.

#include "app/app_fixture.hpp"
#include "app/window_run.hpp"

#include <sys/stat.h>

namespace studio::app::testing {
namespace {

std::vector<std::filesystem::path> scratch_folders(const std::filesystem::path& runtime) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(runtime))
        if (entry.path().filename().string().starts_with("tamlore-term-"))
            found.push_back(entry.path());
    return found;
}

TEST(WindowTerminalScratch, TheTerminalsScratchFolderIsGoneOnceTheStudioHasQuit) {
    TempFolder home;
    const auto runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    const auto ready = home / "shell-ready";
    home.write(".bashrc", "trap '' HUP\n: > '" + ready.string() + "'\n");
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();

    XDisplay x(home.path(), {"SHELL=/bin/bash", "XDG_RUNTIME_DIR=" + runtime.string()});
    ASSERT_TRUE(x.started());
    auto started = start_studio(x, home.path(), {made->root.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    ASSERT_FALSE(started.window.empty()) << read_file(home / "studio.log");
    // The first terminal's shell has read the user's start-up file from the integration's script.
    ASSERT_TRUE(eventually_true([&] { return std::filesystem::exists(ready); })) << read_file(home / "studio.log");
    ASSERT_EQ(scratch_folders(runtime).size(), 1u);

    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    ASSERT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
    EXPECT_EQ(scratch_folders(runtime), std::vector<std::filesystem::path>{}) << "left behind by the studio";
}

} // namespace
} // namespace studio::app::testing
