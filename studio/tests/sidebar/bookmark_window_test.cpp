// Pinned entries pressed in the headless window: a pinned folder is selected in the Explorer with its row
// unfolded, and a pin whose file has gone says so by its label.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"

#include <studio/app/sidebar/sidebar.hpp>

#include <core/tree/source.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

class BookmarkWindow : public StudioFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        home_.write("demo/src/util.asm", "; util\n");
        home_.write("demo/Zebra.txt", "z\n");
        start(root_.string());
        settle();
        send(msg::Tick{});
        settle();
        ASSERT_TRUE(app_->sidebar.explorer);
        app_->sidebar_visible = true;
        app_->sidebar_panel = SidebarPanel::Explorer;
        // The two pins, made as the Explorer's pin button makes them.
        for (const char* name : {"src", "Zebra.txt"}) {
            const auto& rows = app_->sidebar.explorer->tree.rows();
            const auto row = std::ranges::find(rows, std::string(name), &core::tree::Row::label);
            ASSERT_NE(row, rows.end()) << name;
            app_->sidebar.explorer->tree.set_selected(static_cast<std::size_t>(row - rows.begin()));
            send(msg::ExplorerTogglePin{});
        }
        ASSERT_EQ(app_->bookmarks.entries().size(), 2u);
    }

    static void press(gui::Headless<Held, Message>& ui, std::size_t index) {
        ui->render();
        const auto bounds = ui->bounds_of(gui::Id("studio-bookmark-" + std::to_string(index)));
        ASSERT_TRUE(bounds) << index;
        ui->click(bounds->center());
    }
};

TEST_F(BookmarkWindow, APinnedFolderIsSelectedAndAGoneFileIsNotReachable) {
    std::filesystem::remove(root_ / "Zebra.txt");
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(), {1024, 768});
    StudioApp& app = *ui.state().app;
    ASSERT_NO_FATAL_FAILURE(press(ui, 1));
    // A job looks for the pinned entry on disk; its answer opens it or says why not.
    ASSERT_TRUE(ui->wait_until([&] { return app.notice.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(app.notice->text, "Zebra.txt is not reachable right now.");
    EXPECT_EQ(app.notice->tone, Tone::Failure);

    app.notice.reset();
    ASSERT_NO_FATAL_FAILURE(press(ui, 0));
    const auto& tree = app.sidebar.explorer->tree;
    ASSERT_TRUE(ui->wait_until(
        [&] { return tree.selected() < tree.rows().size() && tree.rows()[tree.selected()].label == "src"; },
        std::chrono::seconds(20)));
    EXPECT_FALSE(app.notice) << app.notice->text;
    EXPECT_EQ(app.sidebar_panel, SidebarPanel::Explorer);
    ASSERT_LT(tree.selected(), tree.rows().size());
    EXPECT_EQ(tree.rows()[tree.selected()].label, "src");
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
