#include "child_process.hpp"
#include "run/setup/setup_file.hpp"
#include "support.hpp"

#include <test_support/lock_holder.hpp>

#include <cstdlib>
#include <fstream>
#include <optional>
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
    const auto let_go = dir / "let-go";
    // flock holds the lock until the test lets it go; the update's first pause, once it found the lock held, is
    // where the test does, and the pause ends when flock has ended, so the update's next try finds the lock free.
    std::filesystem::create_directories(path.parent_path());
    ::test_support::LockHolder holder(path.string() + ".lock",
                                      {"sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done", let_go.string()});
    ASSERT_TRUE(holder.wait_held()) << holder.start_error();
    int pauses = 0;
    std::optional<int> holder_ended;
    auto lock_time = std::chrono::steady_clock::time_point{};
    const ScopedLockWaitClock clock({[&] { return lock_time; },
                                     [&](std::chrono::milliseconds pause) {
                                         if (++pauses == 1) {
                                             std::ofstream(let_go).put('\n');
                                             holder_ended = holder.wait(std::chrono::minutes(2));
                                         }
                                         lock_time += pause;
                                     }});
    auto updated = SetupFile(path).update([](setup::Setup& s) -> std::expected<void, SetupError> {
        s.set_tool("acme", "program", "acme");
        return {};
    });
    ASSERT_TRUE(updated) << updated.error().message();
    // It found the lock held, waited, and took it once flock had let go.
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(holder_ended, 0);
    EXPECT_EQ(SetupFile(path).read()->tool("acme", "program"), "acme");
}

TEST(SetupConcurrency, WaitingForTheLockHasALimit) {
    TempDir dir;
    const auto path = dir.write("config.json", "{}");
    auto holder = hold_lock(path, "20");
    ASSERT_TRUE(holder.started());
    SetupFile file(path);
    file.set_lock_wait(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::time_point{};
    auto lock_time = start;
    const ScopedLockWaitClock clock(
        {[&] { return lock_time; }, [&](std::chrono::milliseconds pause) { lock_time += pause; }});
    auto updated = file.update([](setup::Setup& s) -> std::expected<void, SetupError> {
        s.set_tool("acme", "program", "acme");
        return {};
    });
    ASSERT_FALSE(updated);
    // It gave up at the first try past its wait (tries are at most 50 ms apart), while flock still held the lock.
    EXPECT_GE(lock_time - start, std::chrono::milliseconds(300));
    EXPECT_LE(lock_time - start, std::chrono::milliseconds(350));
    EXPECT_EQ(holder.wait(std::chrono::milliseconds(0)), std::nullopt);
    EXPECT_EQ(updated.error().message(), "could not write the setup file " + path.string() +
                                             ": another program kept the setup file locked for too long; try again");
    EXPECT_EQ(testing::read_all(path), "{}");
}

} // namespace
} // namespace run::setup
