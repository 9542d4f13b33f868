#include <core/atomic_file.hpp>

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t entries(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
        ++n;
    }
    return n;
}

TEST(AtomicFile, ReplacesContentAndLeavesNothingBehind) {
    core::testing::TempDir dir;
    auto target = dir.path() / "config.json";
    ASSERT_TRUE(core::write_file_atomically(target, "first, longer content"));
    ASSERT_TRUE(core::write_file_atomically(target, "second"));
    EXPECT_EQ(slurp(target), "second");
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_EQ(core::temp_path_for(target).filename().string(), "config.json.tmp-" + std::to_string(::getpid()));
}

// Threads writing one target at once each go through a temporary of their own; every write lands whole.
TEST(AtomicFile, UniqueTemporariesLetThreadsWriteOneTargetAtOnce) {
    core::testing::TempDir dir;
    auto target = dir.path() / "setup.json";
    EXPECT_NE(core::unique_temp_path_for(target), core::unique_temp_path_for(target));
    EXPECT_EQ(core::unique_temp_path_for(target).parent_path(), dir.path());
    std::vector<std::thread> writers;
    for (char c : std::string("abcd")) {
        writers.emplace_back([&, c] {
            const std::string content(100000, c);
            for (int i = 0; i < 20; ++i)
                EXPECT_TRUE(core::write_file_atomically(target, content, core::unique_temp_path_for(target)));
        });
    }
    for (auto& w : writers)
        w.join();
    const std::string last = slurp(target);
    ASSERT_EQ(last.size(), 100000u);
    EXPECT_EQ(last.find_first_not_of(last[0]), std::string::npos) << "a write was mixed with another";
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
    core::testing::TempDir dir;
    auto target = dir.path() / "taken";
    std::filesystem::create_directory(target);
    std::ofstream(target / "inside") << "keep";
    auto result = core::write_file_atomically(target, "new");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_EQ(slurp(target / "inside"), "keep");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, FullDiskKeepsTheOldFile) {
    core::testing::TempDir dir;
    auto target = dir.path() / "settings.json";
    ASSERT_TRUE(core::write_file_atomically(target, "old"));
    // A file-size limit makes writes fail as a full disk would; done in a child so the limit stays there.
    pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto r = core::write_file_atomically(target, std::string(1 << 20, 'x'));
        ::_exit(!r && r.error().code == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);
}

} // namespace
