// The real program under Xvfb, used as a new user would: a fresh home, the ACME template, keys pressed with
// xdotool into the window.

#include "app/app_fixture.hpp"
#include "app/program_run.hpp"
#include "project/child_process.hpp"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a child's exit within the limit; -1 when it did not exit normally in time.
int wait_exit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::yield();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool eventually_true(const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(StudioWindow, ANewUserBuildsTheAcmeTemplateWithTheKeyboardAndQuits) {
    TempFolder home;
    const std::string display = ":" + std::to_string(90 + (::getpid() % 400));
    const std::vector<std::string> base_env{"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin",
                                            "DISPLAY=" + display,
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
    auto geometry = xdotool({"getwindowgeometry", window});
    EXPECT_NE(geometry.out.find("Geometry: 1024x768"), std::string::npos) << geometry.out;

    EXPECT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);
    EXPECT_EQ(xdotool({"key", "ctrl+shift+b"}).status, 0);
    const auto prg = root / "build/main.prg";
    EXPECT_TRUE(eventually_true([&] { return std::filesystem::exists(prg); })) << read_file(home / "studio.log");
    auto acme = run_program({"acme", "-f", "cbm", "-o", "reference.prg", "main.asm"}, root.string());
    ASSERT_EQ(acme.status, 0) << acme.output;
    EXPECT_TRUE(eventually_true([&] { return read_file(prg) == read_file(root / "reference.prg"); }));

    EXPECT_EQ(xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(studio, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
    ::kill(xvfb, SIGTERM);
    wait_exit(xvfb, std::chrono::seconds(10));
}

} // namespace
} // namespace studio::app::testing
