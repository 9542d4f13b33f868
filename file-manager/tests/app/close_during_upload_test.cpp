// "Cancel transfers and close" while a large copy crawls to a C64 Ultimate over a slow link (pyftpdlib taking
// 100 KB/s): the upload stops where it is, what the system still held for the device is dropped rather than
// sent, the staging file is removed, and the close finishes.

#include "app_harness.hpp"
#include "ftp_device.hpp"

#include <file_manager/app/connect_tasks/retro_tasks.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager::app::testing {
namespace {

namespace fs = std::filesystem;
using file_manager::test_support::FtpDevice;
using file_manager::test_support::FtpDialect;

// The size the device's DELE found, from its log.
std::optional<std::uint64_t> deleted_size(const std::string& log) {
    const auto at = log.find("DELETED ");
    if (at == std::string::npos)
        return std::nullopt;
    return std::stoull(log.substr(at + 8));
}

// A copy of an 8 MB file to the throttled device, under way once the device has begun to store it.
class CloseDuringUpload : public ::testing::Test {
  protected:
    static constexpr std::uint64_t size = 8u << 20;

    void SetUp() override {
        ASSERT_NE(device.port(), 0);
        harness.run(std::move(harness.first_task));
        std::ofstream(harness.left_folder() / "big.bin", std::ios::binary) << std::string(size, 'x');
        harness.run(app().reload(PaneId::Left));
        auto connected = connect_work::ultimate(*app().router, "127.0.0.1", device.port(), std::nullopt);
        ASSERT_TRUE(connected) << connected.error().message;
        app().pane(PaneId::Right).navigate_to(connected->root);
        app().pane(PaneId::Right).replace_entries(connected->entries);

        const Entry* big = harness.entry_named(PaneId::Left, "big.bin");
        ASSERT_NE(big, nullptr);
        app().active = PaneId::Left;
        app().left.select_only(big->id);
        harness.send(msg::BeginTransfer{PaneId::Left, TransferAction::Copy});
        harness.send(msg::ConfirmDialog{});
        ASSERT_TRUE(app().queue.has_active());
        ASSERT_TRUE(tick_until("STOR ")) << ::testing::PrintToString(notice_texts(app()));
    }
    App& app() { return harness.app(); }

    // Lets the queue run until the device's log shows `wanted`; false when the job ended first.
    bool tick_until(std::string_view wanted) {
        while (device.commands().find(wanted) == std::string::npos && app().queue.has_active()) {
            harness.collect();
            harness.send(msg::QueueTick{});
        }
        return app().queue.has_active();
    }

    // "Cancel transfers and close" on the close prompt, then the queue ticks until the close finishes.
    void cancel_and_close() {
        EXPECT_TRUE(app().request_close());
        ASSERT_TRUE(app().close_prompt.prompt);
        harness.send(msg::ConfirmClose{});
        std::size_t finished = 0;
        while (finished == 0) {
            harness.send(msg::QueueTick{});
            for (auto& request : harness.requests)
                finished += std::holds_alternative<host::CloseFinished>(request) ? 1 : 0;
            harness.requests.clear();
            if (!app().queue.has_active() && finished == 0)
                break;
        }
        EXPECT_EQ(finished, 1u) << ::testing::PrintToString(notice_texts(app()));
        EXPECT_FALSE(app().queue.has_active());
    }

    // Nothing of the copy is left on the device: the staging file it had begun was removed.
    void expect_nothing_kept() {
        EXPECT_FALSE(fs::exists(device.root() / "big.bin"));
        for (const auto& item : fs::directory_iterator(device.root()))
            EXPECT_FALSE(item.path().filename().string().starts_with(".qvl-fm-")) << item.path();
    }

    TempFolder device_home;
    FtpDevice device{device_home.path(), FtpDialect::Throttled};
    AppHarness harness;
};

TEST_F(CloseDuringUpload, CancelTransfersAndCloseStopsAThrottledUploadWhereItIs) {
    cancel_and_close();
    const std::string log = device.commands();
    const auto deleted = deleted_size(log);
    ASSERT_TRUE(deleted) << log;
    EXPECT_LT(*deleted, size) << log;
    expect_nothing_kept();
}

// The link stalls: the device takes nothing more. The cancel cannot wait for it to take in what it was sent, nor
// for the write under way to be taken: the device is told to stop, so it ends the upload's data connection while
// the control connection is still there to remove the staging file, and the close finishes.
TEST_F(CloseDuringUpload, CancelTransfersAndCloseDoesNotWaitForAStalledDevice) {
    std::ofstream(device_home.path() / "hold") << "";
    ASSERT_TRUE(tick_until("HELD")) << ::testing::PrintToString(notice_texts(app())) << device.commands();
    cancel_and_close();
    const std::string log = device.commands();
    const std::string after_hold = log.substr(log.find("HELD"));
    const auto data_closed = after_hold.find("DATA CLOSED");
    ASSERT_NE(data_closed, std::string::npos) << log;
    EXPECT_LT(data_closed, after_hold.find("CONTROL CLOSED"))
        << "the data connection ended only with its control connection:\n"
        << log;
    EXPECT_LT(data_closed, after_hold.find("DELE ")) << log;
    expect_nothing_kept();
    const auto notices = notice_texts(app());
    EXPECT_NE(std::ranges::find(notices, "Cancelled after 0 of 1 items."), notices.end())
        << ::testing::PrintToString(notices);
}

} // namespace
} // namespace file_manager::app::testing
