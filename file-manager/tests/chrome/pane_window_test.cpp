// The panes in the composed window as a user meets them: what the window sends for a press or a scroll
// is handed to the application, and the window is drawn again from the state it left.

#include <file_manager/app/chrome/window_view.hpp>
#include <file_manager/app/connect_tasks/retro_tasks.hpp>

#include "ftp_device.hpp"
#include "window_fixture.hpp"

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

namespace file_manager::chrome::window_tests {
namespace {

namespace fs = std::filesystem;

// Adds to WindowView the half it leaves out: the fixture's window records what a press sends, and
// deliver passes those messages to the harness and draws the window again. A test clicks or
// scrolls, calls deliver, and then reads app() for the new state or the window for what it shows.
// Between a click and deliver the application state has not changed.
class PaneWindow : public WindowView {
  protected:
    // What the window sent since the last call, applied as the host would apply it.
    void deliver(Ui& window) {
        // The recorded messages are taken out before they are sent, so a second deliver does not
        // send the same press twice. The clear is needed because a moved-from vector has no
        // promised content.
        std::vector<AppMessage> seen = std::move(window.state().seen);
        window.state().seen.clear();
        for (AppMessage& message : seen)
            harness.send(std::move(message));
        window->render();
    }
    // The middle of the empty part of a pane's list, below its last row.
    static QPointF below_rows(Ui& window, PaneId side) {
        // The rows must end above the returned point. The fixture's two files leave that room at
        // 768 high; the 120 files of the scroll test would not.
        const auto list = window->bounds_of(gui::Id(pane_scroll_id(side)));
        EXPECT_TRUE(list.has_value());
        return {list->center().x(), list->bottom() - 6};
    }
    static QImage drawn(Ui& window) {
        QImage image(window.state().app->window_size.width, window.state().app->window_size.height,
                     QImage::Format_ARGB32);
        window->render_into(image);
        return image;
    }
};

TEST_F(PaneWindow, APressAnywhereInAPaneMakesItTheActivePane) {
    Ui window = ui();
    ASSERT_EQ(app().active, PaneId::Left);
    window->click(below_rows(window, PaneId::Right));
    deliver(window);
    EXPECT_EQ(app().active, PaneId::Right) << "a press below the last row";
    // Backspace now acts on the right pane: it goes to the right folder's parent.
    harness.send(msg::Key{gui::Key::named(gui::NamedKey::Backspace)});
    // The right folder lies directly under the harness root, so one step up ends there. The left
    // pane's unchanged folder shows that the key went to the active pane alone.
    EXPECT_EQ(app().pane(PaneId::Right).location.id.opaque, harness.root.path().string());
    EXPECT_EQ(app().pane(PaneId::Left).location.id.opaque, harness.left_folder().string());

    // The key went straight to the harness, not through deliver, so the window is drawn again
    // before its texts are looked up.
    window->render();
    const auto status = text_bounds(window, status_text(app().pane(PaneId::Left)));
    ASSERT_TRUE(status.has_value());
    window->click(status->center());
    deliver(window);
    EXPECT_EQ(app().active, PaneId::Left) << "a press on the status line";
}

TEST_F(PaneWindow, TheColumnHeadersStayAboveTheRowsAsTheyScroll) {
    // With the fixture's two files this makes 122 rows, far more than a list in a 768-high window
    // holds, so there is something to scroll.
    for (int i = 0; i < 120; ++i)
        std::ofstream(harness.left_folder() / fmt::format("file{:03}.prg", i)) << "x";
    harness.run(app().reload(PaneId::Left));
    ASSERT_EQ(harness.names(PaneId::Left).size(), 122u);
    Ui window = ui();
    const auto list = window->bounds_of(gui::Id(pane_scroll_id(PaneId::Left)));
    const auto name = text_bounds(window, "Name");
    ASSERT_TRUE(list && name);
    EXPECT_LE(name->bottom(), list->top()) << "the headers are not part of the scrolled rows";
    // The strip takes its height from the Name header but its width from the list, so the
    // comparison covers the other column headers too.
    const QRect header_strip(static_cast<int>(list->left()), static_cast<int>(name->top()),
                             static_cast<int>(list->width()), static_cast<int>(name->height()));
    const QImage before = drawn(window).copy(header_strip);

    window->scroll(list->center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -20});
    deliver(window);
    // Guards the comparison below: had the list not moved, the two strips would be equal without
    // proving anything. Index 0 is the left pane.
    ASSERT_GT(app().list_scroll[0].offset, 100.0f) << "the list scrolled";
    EXPECT_EQ(drawn(window).copy(header_strip), before) << "the headers stay where they were";
}

TEST_F(PaneWindow, SizesShowWholeAtBothTextSizesAndNoColumnIsCutAtTheEdge) {
    std::ofstream(harness.left_folder() / "thirty.bin") << std::string(30 * 1024, 'x');
    std::ofstream(harness.left_folder() / "fifteen.bin") << std::string(15, 'x');
    // One byte short of 1 MiB: 1048575 / 1024 is 1023.999, which stays in KiB and rounds to
    // "1024.0 KiB", with four digits before the point.
    std::ofstream(harness.left_folder() / "widest.bin") << std::string(1048575, 'x');
    harness.run(app().reload(PaneId::Left));
    struct Case {
        float width;
        float text_size;
    };
    for (const Case c : {Case{1024, 15}, Case{1024, 20}, Case{900, 15}, Case{900, 20}}) {
        SCOPED_TRACE(fmt::format("{} wide at {} points", c.width, c.text_size));
        size(c.width, 768);
        app().text_size = c.text_size;
        Ui window = ui();
        const auto list = window->bounds_of(gui::Id(pane_scroll_id(PaneId::Left)));
        ASSERT_TRUE(list.has_value());
        for (const char* value : {"30.0 KiB", "15 B", "1024.0 KiB"}) {
            const auto bounds = text_bounds(window, value);
            ASSERT_TRUE(bounds.has_value()) << value << " is not shown whole";
            EXPECT_LE(bounds->right(), list->right()) << value << " runs past the list";
        }
        // Every header that is drawn is drawn whole inside the list.
        for (const auto& [bounds, text] : texts_in(window)) {
            // Both panes have these headers; the test on the centre keeps those left of the left
            // list's right edge. Modified may be missing, but the check after the loop demands
            // Size.
            if ((text == "Size" || text == "Modified") && bounds.center().x() < list->right()) {
                EXPECT_LE(bounds.right(), list->right()) << text;
            }
        }
        EXPECT_TRUE(text_bounds(window, "Size").has_value());
    }
}

TEST_F(PaneWindow, TheDockGivesWayToThePanesInAShortAreaAndKeepsTheLatestNotice) {
    app().notify(app::failure("Could not reach the machine."));
    size(1024, 250);
    Ui window = ui();
    const auto list = window->bounds_of(gui::Id(pane_scroll_id(PaneId::Left)));
    ASSERT_TRUE(list.has_value());
    const float row = list_geometry(app().text_size).row_height;
    EXPECT_GE(list->height(), 3 * row) << "the panes keep rows";
    EXPECT_TRUE(text_bounds(window, "alpha.prg").has_value());
    EXPECT_FALSE(window->bounds_of(gui::Id("fm-dock-scroll")).has_value()) << "the dock's body gave way";
    const auto notice = text_bounds(window, "Could not reach the machine.");
    const auto tab = text_bounds(window, "Notices");
    ASSERT_TRUE(notice && tab);
    EXPECT_NEAR(notice->center().y(), tab->center().y(), 2.0) << "the latest notice stands beside the tabs";
    EXPECT_LE(notice->bottom(), 250);

    // With room, the body is back at its full height.
    size(1024, 768);
    // A second window is made because the first keeps the 250-high surface it was built with.
    Ui tall = ui();
    const auto body = tall->bounds_of(gui::Id("fm-dock-scroll"));
    ASSERT_TRUE(body.has_value());
    EXPECT_NEAR(body->height(), dock_body_height(app().text_size), 0.5);
}

TEST_F(PaneWindow, FilesAddedAndRemovedOnDiskAppearInTheLocalPane) {
    harness.send(msg::HostTick{}); // the window's regular tick
    std::ofstream(harness.left_folder() / "fresh.prg") << "new";
    fs::remove(harness.left_folder() / "beta.seq");
    // No reload is sent in this test, so this tick alone has to bring in both the added and the
    // removed file.
    harness.send(msg::HostTick{});
    Ui window = ui();
    EXPECT_TRUE(text_bounds(window, "fresh.prg").has_value());
    EXPECT_FALSE(text_bounds(window, "beta.seq").has_value());

    // A folder opened in place follows its own files too.
    const auto tick = [&] { harness.send(msg::HostTick{}); };
    fs::create_directory(harness.left_folder() / "games");
    tick();
    ASSERT_NE(harness.entry_named(PaneId::Left, "games"), nullptr);
    harness.send(msg::ToggleExpand{PaneId::Left, harness.entry_named(PaneId::Left, "games")->id});
    // The folder is already open when inner.prg is written after this tick, so the file has to be
    // noticed rather than read on opening.
    harness.send(msg::HostTick{});
    std::ofstream(harness.left_folder() / "games" / "inner.prg") << "x";
    tick();
    window->render();
    EXPECT_TRUE(text_bounds(window, "inner.prg").has_value());
}

TEST_F(PaneWindow, ParentOfAMachineThatWentAwayTellsSo) {
    // An optional, so that reset can end the device in the middle of the test while the pane still
    // shows its folder.
    std::optional<test_support::FtpDevice> device(std::in_place, harness.root.path() / "ftp");
    ASSERT_NE(device->port(), 0);
    fs::create_directories(device->root() / "Usb0");
    std::ofstream(device->root() / "Usb0" / "GAME.PRG") << "x";
    harness.send(msg::UltimateConnected{
        PaneId::Left, false, connect_work::ultimate(*app().router, "127.0.0.1", device->port(), std::nullopt)});
    ASSERT_EQ(harness.names(PaneId::Left), std::vector<std::string>{"Usb0"});
    Ui window = ui();
    const auto usb = text_bounds(window, "Usb0");
    ASSERT_TRUE(usb.has_value());
    // Two presses with no time advanced between them count as a double press; deliver then applies
    // what both sent, which opens the folder.
    window->click(usb->center());
    window->click(usb->center());
    deliver(window);
    ASSERT_EQ(app().pane(PaneId::Left).location.id.opaque, "/Usb0");
    const std::size_t notices_before = app().notices.size();

    device.reset(); // the machine is switched off
    // In the short area the studio leaves beside its terminal and bottom panel.
    size(1024, 250);
    Ui short_window = ui();
    const auto band = short_window->bounds_of(gui::Id(pane_top_band_id(PaneId::Left)));
    ASSERT_TRUE(band.has_value());
    short_window->click(band->center());
    short_window->click(band->center()); // a double press on ".."
    deliver(short_window);
    ASSERT_GT(app().notices.size(), notices_before) << "going up says why it could not";
    // A reference into app().notices, so nothing that could add a notice may be sent before its
    // last use below.
    const Notice& said = app().notices.back();
    EXPECT_EQ(said.tone, NoticeTone::Failure);
    EXPECT_FALSE(said.text.empty());
    EXPECT_EQ(app().pane(PaneId::Left).location.id.opaque, "/Usb0") << "the pane stays where it was";
    const auto shown = text_bounds(short_window, said.text);
    ASSERT_TRUE(shown.has_value()) << said.text;
    EXPECT_LE(shown->bottom(), 250);
}

} // namespace
} // namespace file_manager::chrome::window_tests
