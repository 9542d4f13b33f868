// The explorer over a FUSE folder that never answers: the waiting listing turns into a "loading" row and
// then a "slow" row as the timer's clock moves, and stopping it lets go of the read.

#include "workspace/explorer_host.hpp"

#include "support/stalling_mount.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using namespace std::chrono_literals;
using workspace::RowStatus;

class ExplorerOverHungFolder : public ::testing::Test {
  protected:
    void TearDown() override { mount_.stop(); }

    // The status row below a root's row, if any.
    std::optional<RowStatus> status_below(const std::string& label) {
        const auto& rows = host_.explorer().rows();
        for (std::size_t i = 0; i + 1 < rows.size(); ++i)
            if (rows[i].label == label)
                return workspace::ExplorerState::row_status(rows[i + 1]);
        return std::nullopt;
    }

    bool listing_read_pending() {
        return std::ranges::any_of(host_.editor().pending_reads, [](const auto& entry) {
            return std::holds_alternative<io::read_purpose::ListFolder>(entry.second);
        });
    }

    TempFolder folder_;
    StallingMount mount_{folder_.path()};
    std::string plain_ = folder_.write("plain/one.s", "x\n");
    ExplorerHost host_{{{folder_ / "mnt", 1}, {folder_ / "plain", 2}}};
};

TEST_F(ExplorerOverHungFolder, ShowsLoadingAt250MsAndSlowAt1500MsAndItsStopFreesTheReader) {
    ASSERT_TRUE(mount_.ok());
    mount_.stall();
    host_.click("mnt");
    ASSERT_TRUE(listing_read_pending());

    struct Step {
        std::chrono::milliseconds at;
        std::optional<RowStatus> shown;
    };
    const std::vector<Step> steps{{0ms, std::nullopt},
                                  {249ms, std::nullopt},
                                  {250ms, RowStatus::Loading},
                                  {1499ms, RowStatus::Loading},
                                  {1500ms, RowStatus::Slow}};
    for (const Step& step : steps) {
        host_.tick(step.at);
        EXPECT_EQ(status_below("mnt"), step.shown) << step.at.count() << " ms";
    }
    const workspace::Row slow = *std::next(host_.row("mnt"));
    EXPECT_EQ(host_.explorer().stop_target(slow), std::filesystem::path(folder_ / "mnt"));

    host_.send(app::explorer_msg::Stop{slow.id});
    EXPECT_EQ(status_below("mnt"), RowStatus::Stopped);
    EXPECT_FALSE(listing_read_pending()) << "the read was withdrawn";
    EXPECT_FALSE(host_.editor().io_pending());
    host_.tick(5s);
    EXPECT_EQ(status_below("mnt"), RowStatus::Stopped) << "a stopped folder stays stopped";

    // The reader takes the next listing and answers it.
    host_.click("plain");
    ASSERT_TRUE(host_.answered([&] { return host_.row("one.s") != nullptr; }));

    // Opening the stopped folder again asks for it again.
    host_.click("mnt");
    host_.click("mnt");
    EXPECT_TRUE(host_.explorer().loading(folder_ / "mnt"));
    EXPECT_TRUE(listing_read_pending());
}

} // namespace
} // namespace editor::testing
