// Where a child's standard streams go besides pipes, and waiting for a child with a limit.

#include <core/process.hpp>

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using core::process::Child;
using core::process::Stdio;
using core::process::Stream;

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Input from a file, output into a file that held more before (emptied first), errors into a descriptor of
// ours that stays open for us.
TEST(ChildStreams, FilesAndDescriptorsTakeTheStreams) {
    core::testing::TempDir dir;
    // Each temporary stream closes at the end of its statement, so both files are fully written
    // before the child starts.
    std::ofstream(dir.path() / "in") << "from the file\n";
    // The child writes 14 bytes. If the file were not emptied first, 86 of these x's would follow
    // them and the last comparison would fail.
    std::ofstream(dir.path() / "out") << std::string(100, 'x');
    int errors[2];
    // With O_CLOEXEC neither pipe end passes through exec under its own number, so the child holds
    // only the copy made for its standard error.
    ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
    core::UniqueFd read_end(errors[0]);
    core::UniqueFd write_end(errors[1]);

    auto child = Child::start({.program = "sh", .args = {"-c", "cat; echo to errors >&2"}},
                              {.in = Stream::file(dir.path() / "in"),
                               .out = Stream::file(dir.path() / "out"),
                               .err = Stream::descriptor(write_end.get())});
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_TRUE(child->wait().success());
    EXPECT_TRUE(write_end) << "the descriptor stays ours";
    // The child has ended and its line waits in the pipe. With our write end closed too, a child
    // that wrote nothing would give end of file here instead of a read that blocks forever.
    write_end.reset();
    char buffer[64];
    const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    // A failed read gives -1, which is raised to 0 before the cast. Unclamped, it would become a
    // huge length.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "to errors\n");
    EXPECT_EQ(contents(dir.path() / "out"), "from the file\n");
}

TEST(ChildStreams, AStreamThatCannotBeOpenedStopsTheStart) {
    core::testing::TempDir dir;
    const struct {
        const char* name;
        core::process::ChildStdio stdio;
        int code;
    } cases[] = {
        {"missing input file", {.in = Stream::file(dir.path() / "missing")}, ENOENT},
        {"output file in a missing folder", {.out = Stream::file(dir.path() / "no" / "out")}, ENOENT},
        {"closed descriptor", {.err = Stream::descriptor(1'000'000)}, EBADF},
    };
    for (const auto& c : cases) {
        auto child = Child::start({.program = "true"}, c.stdio);
        ASSERT_FALSE(child) << c.name;
        EXPECT_EQ(child.error().code, c.code) << c.name;
    }
}

TEST(ChildWait, WaitForGivesTheStatusOnceTheChildEndsAndNoneBefore) {
    auto running = Child::start({.program = "sleep", .args = {"30"}}, {});
    ASSERT_TRUE(running) << running.error().message;
    // A zero limit asks without waiting, and the sleep has most of its 30 seconds left.
    EXPECT_EQ(running->wait_for(std::chrono::milliseconds(0)), std::nullopt);

    auto quick = Child::start({.program = "sh", .args = {"-c", "exit 3"}}, {});
    ASSERT_TRUE(quick) << quick.error().message;
    // The limit is a ceiling, not a delay: the shell exits at once and the call returns then.
    const auto status = quick->wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 3);
    EXPECT_EQ(quick->wait_for(std::chrono::seconds(0)), status) << "asking again gives the same answer";
}

} // namespace
