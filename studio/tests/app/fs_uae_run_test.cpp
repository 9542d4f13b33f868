// Run on an Amiga target whose run target is FS-UAE, through the studio's messages: a prepared hunk file is
// copied into the deploy folder the shared set-up names, deploy.txt holds the command line the Amiga side
// runs, a recording stand-in for fs-uae gets exactly the configuration, and quitting ends its whole group.

#include "app/app_fixture.hpp"
#include "app/window_run.hpp"

#include <fstream>

namespace studio::app::testing {
namespace {

// The processes of a group that still run (a zombie only waits to be reaped).
bool group_running(pid_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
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
            return true;
    }
    return false;
}

class FsUaeRun : public StudioFixture {
  protected:
    void SetUp() override {
        auto made = project::Project::create_in(home_ / "demo", "demo", template_named("amiga-assembly"), false);
        ASSERT_TRUE(made) << made.error();
        root_ = made->root;
        // A name of its own, so that another FS-UAE of this user never counts as the one already running.
        emulator_ = home_.write("bin/fsuae-stand-in",
                                "#!/bin/sh\nsleep 300 &\n"
                                "{ echo $$; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                                    record().string() + ".part'\nmv '" + record().string() + ".part' '" +
                                    record().string() + "'\nwait\n",
                                true);
        config_ = home_.write("a500.fs-uae", "[fs-uae]\namiga_model = A500\n");
        std::filesystem::create_directories(home_ / "deploy");
        home_.write("setup.json", R"({"tools": {"fs-uae": {"program": ")" + emulator_.string() + R"(", "config": ")" +
                                      config_.string() + R"(", "deploy_dir": ")" + (home_ / "deploy").string() +
                                      "\"}}}");
        start(root_.string());
        settle();
        ASSERT_TRUE(app_->has_project());
        for (auto& target : app_->project->manifest.targets)
            target.run_target = "fs-uae";
        // What vasm would have made: the run takes the program on disk.
        home_.write("demo/build/main", std::string("\0\0\x03\xf3hunk", 8));
    }

    std::filesystem::path record() const { return home_ / "fs-uae-arguments.txt"; }

    std::filesystem::path emulator_;
    std::filesystem::path config_;
};

TEST_F(FsUaeRun, RunDeploysTheProgramStartsFsUaeOnItsConfigAndQuittingEndsItsGroup) {
    send(msg::Run{});
    ASSERT_TRUE(eventually_true([&] { return std::filesystem::exists(record()); }));
    // The run service hands over what it started on the next tick.
    ASSERT_TRUE(tick_until([&] { return !app_->run.starting(); }));
    if (app_->notice) {
        EXPECT_NE(app_->notice->tone, Tone::Failure) << app_->notice->text;
    }

    std::istringstream recorded(read_file(record()));
    pid_t pid = 0;
    recorded >> pid;
    std::string rest((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, "\n" + config_.string() + "\n") << "fs-uae gets exactly its configuration";
    EXPECT_EQ(read_file(home_ / "deploy/main"), read_file(root_ / "build/main"));
    EXPECT_EQ(read_file(home_ / "deploy/deploy.txt"), "main\n");
    EXPECT_EQ(::getpgid(pid), pid) << "the emulator leads a group of its own";
    EXPECT_TRUE(app_->run.emulator_running());

    EXPECT_TRUE(sends_exit(msg::Quit{}));
    EXPECT_TRUE(eventually_true([&] { return !group_running(pid); })) << "fs-uae and what it started end";
    EXPECT_FALSE(app_->run.emulator_running());
}

} // namespace
} // namespace studio::app::testing
