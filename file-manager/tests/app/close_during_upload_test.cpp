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

TEST(CloseDuringUpload, CancelTransfersAndCloseStopsAThrottledUploadWhereItIs) {
    TempFolder device_home;
    FtpDevice device(device_home.path(), FtpDialect::Throttled);
    ASSERT_NE(device.port(), 0);
    AppHarness harness;
    harness.run(std::move(harness.first_task));
    App& app = harness.app();
    constexpr std::uint64_t size = 8u << 20;
    std::ofstream(harness.left_folder() / "big.bin", std::ios::binary) << std::string(size, 'x');
    harness.run(app.reload(PaneId::Left));
    auto connected = connect_work::ultimate(*app.router, "127.0.0.1", device.port(), std::nullopt);
    ASSERT_TRUE(connected) << connected.error().message;
    app.pane(PaneId::Right).navigate_to(connected->root);
    app.pane(PaneId::Right).replace_entries(connected->entries);

    const Entry* big = harness.entry_named(PaneId::Left, "big.bin");
    ASSERT_NE(big, nullptr);
    app.active = PaneId::Left;
    app.left.select_only(big->id);
    harness.send(msg::BeginTransfer{PaneId::Left, TransferAction::Copy});
    harness.send(msg::ConfirmDialog{});
    ASSERT_TRUE(app.queue.has_active());
    // The upload is under way once the device has begun to store it.
    while (device.commands().find("STOR ") == std::string::npos && app.queue.has_active()) {
        harness.collect();
        harness.send(msg::QueueTick{});
    }
    ASSERT_TRUE(app.queue.has_active()) << ::testing::PrintToString(notice_texts(app));

    EXPECT_TRUE(app.request_close());
    ASSERT_TRUE(app.close_prompt.prompt);
    harness.send(msg::ConfirmClose{});
    std::size_t finished = 0;
    while (finished == 0) {
        harness.send(msg::QueueTick{});
        for (auto& request : harness.requests)
            finished += std::holds_alternative<host::CloseFinished>(request) ? 1 : 0;
        harness.requests.clear();
        if (!app.queue.has_active() && finished == 0)
            break;
    }
    EXPECT_EQ(finished, 1u) << ::testing::PrintToString(notice_texts(app));
    EXPECT_FALSE(app.queue.has_active());

    // Nothing of the copy is left on the device: the staging file it had begun was removed before the whole
    // file had arrived.
    const std::string log = device.commands();
    const auto deleted = deleted_size(log);
    ASSERT_TRUE(deleted) << log;
    EXPECT_LT(*deleted, size) << log;
    EXPECT_FALSE(fs::exists(device.root() / "big.bin"));
    for (const auto& item : fs::directory_iterator(device.root()))
        EXPECT_FALSE(item.path().filename().string().starts_with(".qvl-fm-")) << item.path();
}

} // namespace
} // namespace file_manager::app::testing
