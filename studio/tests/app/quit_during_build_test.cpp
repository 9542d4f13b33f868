// Quitting while a build runs: the tool's whole process group ends before the studio does, whether the tool
// leaves on SIGTERM or ignores it, the settings are saved, and the real program exits with status 0.

#include "app/app_fixture.hpp"
#include "app/window_run.hpp"
#include "build/support.hpp"

#include <studio/app/settings/file/settings_file.hpp>

#include <csignal>
#include <fstream>

namespace studio::app::testing {
namespace {

// A stand-in assembler that starts a helper in its group, says where it runs, and waits; with `stubborn`
// both ignore SIGTERM.
std::filesystem::path slow_assembler(const TempFolder& home, bool stubborn) {
    const auto record = home / "assembler.pid";
    return home.write("bin/acme",
                      std::string("#!/bin/sh\n") + (stubborn ? "trap '' TERM\n" : "") +
                          "sleep 300 &\n"
                          "echo $$ > '" +
                          record.string() + ".part'\nmv '" + record.string() + ".part' '" + record.string() +
                          "'\nwait\n",
                      true);
}

// The processes of a group that still run (a zombie only waits to be reaped).
std::vector<pid_t> running_in_group(pid_t group) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        pid_t its_group = 0;
        fields >> state >> parent >> its_group;
        if (its_group == group && state != "Z")
            out.push_back(std::stoi(name));
    }
    return out;
}

bool group_ends(pid_t group) {
    return eventually_true([&] { return running_in_group(group).empty(); });
}

pid_t recorded_pid(const TempFolder& home) {
    return std::stoi(read_file(home / "assembler.pid"));
}

class QuitDuringBuild : public StudioFixture {};

TEST_F(QuitDuringBuild, TheToolsGroupEndsAndTheSettingsAreSaved) {
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    for (const bool stubborn : {false, true}) {
        SCOPED_TRACE(stubborn ? "a tool that ignores SIGTERM" : "a tool that ends on SIGTERM");
        std::filesystem::remove(home_ / "assembler.pid");
        build::testing::ScopedEnv assembler("ACME", slow_assembler(home_, stubborn).c_str());
        start(root_.string());
        settle();
        std::filesystem::remove(home_ / "settings.json");

        send(msg::Build{});
        ASSERT_TRUE(tick_until([&] { return std::filesystem::exists(home_ / "assembler.pid"); }));
        const pid_t group = recorded_pid(home_);
        // The record is renamed into place by `mv`, which is in the group too until it has exited.
        ASSERT_TRUE(eventually_true([&] { return running_in_group(group).size() == 2u; }))
            << "the tool and its helper run: " << running_in_group(group).size();

        EXPECT_TRUE(sends_exit(msg::Quit{}));
        EXPECT_NE(app_->build.status(), build::BuildStatus::Running);
        EXPECT_TRUE(group_ends(group)) << "still running: " << running_in_group(group).size();
        auto stored = settings::load_at(home_ / "settings.json");
        EXPECT_FALSE(stored.reason) << *stored.reason;
        ASSERT_TRUE(stored.value.last_project);
        EXPECT_EQ(*stored.value.last_project, std::filesystem::canonical(root_).string());
    }
}

TEST(QuitDuringBuildWindow, CtrlShiftQDuringABuildExitsCleanlyAndLeavesNothingRunning) {
    TempFolder home;
    const auto assembler = slow_assembler(home, true);
    XDisplay x(home.path(), {"ACME=" + assembler.string()});
    ASSERT_TRUE(x.started());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();

    auto started = start_studio(x, home.path(), {made->root.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    ASSERT_FALSE(started.window.empty()) << read_file(home / "studio.log");
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+b"}).status, 0);
    ASSERT_TRUE(eventually_true([&] { return std::filesystem::exists(home / "assembler.pid"); }))
        << read_file(home / "studio.log");
    const pid_t group = recorded_pid(home);

    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
    EXPECT_TRUE(group_ends(group)) << "still running: " << running_in_group(group).size();
    auto stored = settings::load_at(home / ".config/tamlore-corvana/config.json");
    ASSERT_TRUE(stored.value.last_project) << read_file(home / "studio.log");
    EXPECT_EQ(*stored.value.last_project, std::filesystem::canonical(made->root).string());
}

} // namespace
} // namespace studio::app::testing
