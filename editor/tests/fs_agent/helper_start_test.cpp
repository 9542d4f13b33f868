// What a freshly started read helper holds: its own scratch folder, large pipes, its own group.

#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/protocol.hpp>

#include "fs_agent/helper_process.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

std::vector<std::string> environment_of(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::vector<std::string> entries;
    std::string entry;
    while (std::getline(file, entry, '\0')) {
        entries.push_back(entry);
    }
    return entries;
}

bool ignores(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigIgn:")) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1U) != 0;
        }
    }
    return true;
}

TEST(HelperStart, TheHelperGetsItsScratchFolderLargePipesAndItsOwnGroup) {
    testing::TempFolder base;
    const std::string scratch = base / "tamlore-editor-fs-1-1";
    // A scratch folder of our own, say from a helper that started this editor, is not passed on.
    ::setenv("QVL_FS_HELPER_SCRATCH", "/stale", 1);
    auto helper = start_helper_process(TAMLORE_CORVANA_EXE, scratch);
    ::unsetenv("QVL_FS_HELPER_SCRATCH");
    ASSERT_TRUE(helper) << helper.error();
    // One answered request shows the helper is past its start, so /proc shows its environment.
    ASSERT_TRUE(write_frame(helper->stdin_fd, Request{1, 0, {0, 0}, read_op::Metadata{WirePath{"/"}}}));
    FdSource replies(helper->stdout_fd);
    BodyBuffer body;
    const auto reply = read_frame<Reply>(replies, body);
    ASSERT_TRUE(reply && *reply);
    EXPECT_EQ((*reply)->id, 1U);

    std::vector<std::string> scratch_entries;
    for (const auto& entry : environment_of(helper->pid)) {
        if (entry.starts_with("QVL_FS_HELPER_SCRATCH=")) {
            scratch_entries.push_back(entry);
        }
    }
    EXPECT_EQ(scratch_entries, std::vector<std::string>{"QVL_FS_HELPER_SCRATCH=" + scratch});
    EXPECT_EQ(::fcntl(helper->stdin_fd, F_GETPIPE_SZ), 1 << 20);
    EXPECT_EQ(::fcntl(helper->stdout_fd, F_GETPIPE_SZ), 1 << 20);
    EXPECT_EQ(::getpgid(helper->pid), helper->pid);
    // The editor ignores SIGPIPE; the helper does not inherit that.
    struct sigaction ours {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &ours), 0);
    ASSERT_EQ(ours.sa_handler, SIG_IGN);
    EXPECT_FALSE(ignores(helper->pid, SIGPIPE));

    ::close(helper->stdin_fd);
    ::close(helper->stdout_fd);
    int status = 0;
    ASSERT_EQ(::waitpid(helper->pid, &status, 0), helper->pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(HelperStart, AMissingExecutableIsReportedByItsErrorNumber) {
    const auto helper = start_helper_process("/nonexistent/tamlore-editor", "");
    ASSERT_FALSE(helper);
    EXPECT_EQ(helper.error(), ENOENT);
}

} // namespace
} // namespace editor::fs_agent
