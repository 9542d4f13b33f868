// A listing inside an SSHFS mount whose server stopped answering (its sshd session held with SIGSTOP).

#include <file_manager/pane/pane_tasks.hpp>

#include "sshfs_peer.hpp"

#include "pane/task_harness.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using sshfs_testing::descendants;
using task_harness::PaneMessage;

gui::Task<PaneMessage> listing(PaneId pane, const SharedRouter& router, const Location& place, std::uint64_t serial) {
    return task_harness::as_message(list_task(pane, router, place, serial));
}

class HungMount : public sshfs_testing::SshfsPeerTest {
  protected:
    void TearDown() override {
        for (pid_t pid : stopped) {
            ::kill(pid, SIGCONT);
        }
        if (!hung_label.empty()) {
            EXPECT_TRUE(detail::wait_mount_threads_idle(hung_label, 30s));
        }
        SshfsPeerTest::TearDown();
    }
    std::vector<pid_t> stopped;
    std::string hung_label;
};

TEST_F(HungMount, ListingsEndAfterFiveSecondsWhileOtherPanesWorkAndQuittingDoesNotWait) {
    const fs::path point = folder / "mnt";
    ASSERT_TRUE(sshfs::connect("testhost:" + (folder / "remote").string(), point, programs));
    auto router = std::make_shared<ProviderRouter>();
    auto sub = LocalProvider::location(point / "sub");
    ASSERT_TRUE(sub) << sub.error().message;
    ASSERT_EQ(sub->kind, LocationKind::RemoteMount);
    auto local = LocalProvider::location(folder / "remote");
    ASSERT_TRUE(local);

    stopped = descendants(server->pid());
    ASSERT_FALSE(stopped.empty());
    for (pid_t pid : stopped) {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    }
    hung_label = sub->display_path;

    auto ui =
        std::make_unique<task_harness::Recorder>(task_harness::NoState{}, task_harness::recording_app(), QSize(40, 40));
    detail::HeldMountClock clock;
    // More listings than a mount may hold threads: the one beyond waits for a thread within its own bound.
    for (std::uint64_t serial = 1; serial <= threads_per_mount + 1; ++serial) {
        ui->run_task(listing(PaneId::Left, router, *sub, serial));
    }
    ASSERT_TRUE(clock.wait_for_waiting(threads_per_mount + 1, 60s));
    ui->run_task(listing(PaneId::Right, router, *local, 99));
    ASSERT_TRUE((*ui)->wait_until(
        [&] {
            return std::ranges::any_of(ui->messages(),
                                       [](const PaneMessage& m) { return std::get<Refreshed>(m).serial == 99; });
        },
        60s));
    // The other pane answered before any hung listing's bound ran out: they are all still waiting.
    EXPECT_EQ(ui->messages().size(), 1u);

    // Not before the bound: a moment short of it every hung listing still waits. The listing beyond the thread
    // limit never got a thread (the three stay stuck, below), so only its own bound ends it.
    clock.advance(remote_mount_bound - 1ms);
    EXPECT_EQ(clock.waiting(), threads_per_mount + 1);
    clock.advance(1ms);
    EXPECT_EQ(clock.waiting(), 0u);
    ASSERT_TRUE((*ui)->wait_until([&] { return ui->messages().size() == threads_per_mount + 2; }, 60s));
    for (const PaneMessage& message : ui->messages()) {
        const Refreshed& refreshed = std::get<Refreshed>(message);
        if (refreshed.serial == 99) {
            ASSERT_TRUE(refreshed.result) << refreshed.result.error().message;
            continue;
        }
        ASSERT_FALSE(refreshed.result);
        EXPECT_EQ(refreshed.result.error(),
                  (ProviderError{ProviderErrorKind::Unavailable,
                                 "Remote mount stopped responding after 5 seconds: " + sub->display_path}));
    }
    // The stuck calls keep their threads, and never more than the limit; the window still closes without waiting
    // for them: they are stuck until the server goes on, after the window has gone.
    EXPECT_EQ(detail::mount_threads_busy(hung_label), threads_per_mount);
    ui.reset();
    EXPECT_EQ(detail::mount_threads_busy(hung_label), threads_per_mount);
}

} // namespace
} // namespace file_manager
