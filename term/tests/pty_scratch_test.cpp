// The scratch folder a real shell's start-up script is written into goes once the shell has gone: when the
// shell is killed while its terminal stays open, and when the terminal is closed. (The studio's own quit is
// tested in the studio's window tests.)

#include "shell_harness.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace term {
namespace {

using testing::ShellHarness;

// Waits until the folder is gone from its parent, on the parent's change notices, for at most twenty seconds.
bool gone_soon(const std::filesystem::path& folder) {
    const int notices = ::inotify_init1(IN_CLOEXEC);
    if (notices < 0)
        return false;
    const bool watched = ::inotify_add_watch(notices, folder.parent_path().c_str(), IN_DELETE | IN_MOVED_FROM) >= 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (watched && std::filesystem::exists(folder)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{notices, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            (void)!::read(notices, events, sizeof events);
        }
    }
    ::close(notices);
    return !std::filesystem::exists(folder);
}

struct ScratchCase {
    std::string name;
    std::string program;
    bool kill_shell; // else the terminal is closed
};

class ShellScratch : public ::testing::TestWithParam<ScratchCase> {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(GetParam().program))
            GTEST_SKIP() << GetParam().program << " is not installed";
        home_ = testing::make_temp_home("scratch-" + GetParam().name);
        testing::write_text(home_ / ".bashrc", "PS1='$ '\n");
        testing::write_text(home_ / ".zshrc", "PS1='$ '\n");
        testing::write_text(home_ / ".config/fish/config.fish",
                            "set -g fish_greeting\nfunction fish_prompt; echo -n '$ '; end\n");
        ASSERT_EQ(::chmod(runtime_.path().c_str(), 0700), 0);
    }

    // The shell with its scratch folder in a runtime folder of the test's own, at its first prompt.
    std::unique_ptr<ShellHarness> started() {
        SpawnOptions options = testing::shell_options(GetParam().program, home_);
        (*options.environment)["XDG_RUNTIME_DIR"] = runtime_.path().string();
        auto shell = std::make_unique<ShellHarness>(options);
        EXPECT_TRUE(shell->pty);
        if (shell->pty) {
            EXPECT_TRUE(shell->prompts_at_least(1)) << shell->transcript;
        }
        return shell;
    }

    std::filesystem::path home_;
    test_support::TempFolder runtime_;
};

TEST_P(ShellScratch, TheFolderGoesWhenTheShellHasGone) {
    auto shell = started();
    ASSERT_TRUE(shell->pty);
    const auto scratch = shell->pty->integration().scratch;
    ASSERT_TRUE(scratch);
    EXPECT_EQ(scratch->parent_path(), runtime_.path());
    ASSERT_TRUE(std::filesystem::is_directory(*scratch));
    EXPECT_EQ(scratch->filename().string().rfind("tamlore-term-" + std::to_string(::getpid()) + "-", 0), 0u);
    if (GetParam().kill_shell) {
        ASSERT_EQ(::kill(shell->pty->pid(), SIGKILL), 0);
        // The terminal sees its end and stays open, as a tab showing what the shell wrote last.
        shell->run_until([](const std::string&) { return false; });
        EXPECT_TRUE(shell->pty->output().ended());
    } else {
        shell->pty.reset();
    }
    EXPECT_TRUE(gone_soon(*scratch)) << *scratch << " is left behind";
    // The shell may keep its own files there (fish does); none of ours is left.
    for (const auto& entry : std::filesystem::directory_iterator(runtime_.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("tamlore-term-")) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellScratch,
                         ::testing::Values(ScratchCase{"BashKilled", "/bin/bash", true},
                                           ScratchCase{"ZshKilled", "/usr/bin/zsh", true},
                                           ScratchCase{"FishKilled", "/usr/bin/fish", true},
                                           ScratchCase{"BashClosed", "/bin/bash", false},
                                           ScratchCase{"ZshClosed", "/usr/bin/zsh", false}),
                         [](const ::testing::TestParamInfo<ScratchCase>& info) { return info.param.name; });

} // namespace
} // namespace term
