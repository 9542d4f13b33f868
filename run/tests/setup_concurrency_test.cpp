#include "child_process.hpp"
#include "run/setup/setup_file.hpp"
#include "support.hpp"

#include <test_support/lock_holder.hpp>

#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace run::setup {
namespace {

using testing::Child;
using testing::TempDir;

constexpr int updates_per_child = 25;

// Run as a child of the tests below: adds updates_per_child values of its own tool to the file.
TEST(SetupConcurrencyChild, AddTools) {
    const char* path = std::getenv("TAMLORE_SETUP_CHILD_FILE");
    const char* tool = std::getenv("TAMLORE_SETUP_CHILD_TOOL");
    if (path == nullptr || tool == nullptr)
        GTEST_SKIP() << "runs only as a child of the set-up concurrency tests";
    const SetupFile file(path);
    for (int n = 0; n < updates_per_child; ++n) {
        auto updated = file.update([&](setup::Setup& s) -> std::expected<void, SetupError> {
            s.set_tool(tool, fmt::format("key{}", n), fmt::format("value{}", n));
            return {};
        });
        ASSERT_TRUE(updated) << updated.error().message();
    }
}

Child adder(const std::filesystem::path& file, const std::string& tool) {
    return Child({testing::self_executable(), "--gtest_filter=SetupConcurrencyChild.AddTools"},
                 {"TAMLORE_SETUP_CHILD_FILE=" + file.string(), "TAMLORE_SETUP_CHILD_TOOL=" + tool});
}

TEST(SetupConcurrency, TwoProcessesAddingToolsBothLand) {
    TempDir dir;
    const auto path = dir / "labs/config.json";
    Child first = adder(path, "first");
    Child second = adder(path, "second");
    ASSERT_TRUE(first.started() && second.started());
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    auto setup = SetupFile(path).read();
    ASSERT_TRUE(setup) << setup.error().message();
    for (const char* tool : {"first", "second"})
        for (int n = 0; n < updates_per_child; ++n)
            EXPECT_EQ(setup->tool(tool, fmt::format("key{}", n)), fmt::format("value{}", n)) << tool << n;
}

// Starts util-linux flock holding the set-up's lock for the given time, and returns once it holds it.
::test_support::LockHolder hold_lock(const std::filesystem::path& setup_path, const char* seconds) {
    std::filesystem::create_directories(setup_path.parent_path());
    ::test_support::LockHolder holder(setup_path.string() + ".lock", {"sleep", seconds});
    EXPECT_TRUE(holder.wait_held()) << holder.start_error();
    return holder;
}

TEST(SetupConcurrency, UpdateWaitsForALockHeldByFlock) {
    TempDir dir;
    const auto path = dir / "config.json";
    // Counted from before flock starts, so its half second of holding lies wholly inside the wait.
    const auto started = std::chrono::steady_clock::now();
    auto holder = hold_lock(path, "0.5");
    ASSERT_TRUE(holder.started());
    auto updated = SetupFile(path).update([](setup::Setup& s) -> std::expected<void, SetupError> {
        s.set_tool("acme", "program", "acme");
        return {};
    });
    ASSERT_TRUE(updated) << updated.error().message();
    // The holder had finished before the update went on: flock lets the lock go as it exits, so its end is
    // at most a moment away (while a holder that still slept would take the rest of its half second).
    EXPECT_EQ(holder.wait(std::chrono::milliseconds(100)), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(SetupFile(path).read()->tool("acme", "program"), "acme");
}

TEST(SetupConcurrency, WaitingForTheLockHasALimit) {
    TempDir dir;
    const auto path = dir.write("config.json", "{}");
    auto holder = hold_lock(path, "20");
    ASSERT_TRUE(holder.started());
    SetupFile file(path);
    file.set_lock_wait(std::chrono::milliseconds(300));
    auto updated = file.update([](setup::Setup& s) -> std::expected<void, SetupError> {
        s.set_tool("acme", "program", "acme");
        return {};
    });
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().message(), "could not write the setup file " + path.string() +
                                             ": another program kept the setup file locked for too long; try again");
    EXPECT_EQ(testing::read_all(path), "{}");
}

} // namespace
} // namespace run::setup
