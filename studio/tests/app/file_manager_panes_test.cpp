// The File Manager tab's panes as a new user meets them in the headless window at the studio's first
// size, with the terminal and the bottom panel showing: the panes keep their rows, a press in a pane's
// empty part makes it the one Backspace acts on, and files other programs add appear by themselves.

#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/file_manager_window.hpp"

#include <studio/app/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/pane_view.hpp>

#include <gui/headless.hpp>

#include <fstream>

namespace studio::app::testing {
namespace {

namespace fm = ::file_manager::app;
using ::file_manager::PaneId;
namespace fs = std::filesystem;

class FileManagerPanes : public FileManagerWindow {
  protected:
    void SetUp() override {
        FileManagerWindow::SetUp();
        // The studio's first window, with the terminal and the bottom panel showing.
        app_->terminal_visible = true;
        app_->output_visible = true;
        show();
        open_tab();
    }
    void open_tab() {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), "Window", "File Manager");
        ASSERT_FALSE(keys.empty());
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
        ASSERT_TRUE(run_until([&] {
            return app().file_manager.app && file_manager_tab::active(app()) &&
                   !fm_app().pane(PaneId::Left).rows().empty();
        }));
    }
    std::optional<QRectF> list_of(PaneId side) {
        return (*ui_)->bounds_of(gui::Id(::file_manager::chrome::pane_scroll_id(side)));
    }
};

TEST_F(FileManagerPanes, ThePanesKeepTheirRowsBesideTheTerminalAndTheBottomPanel) {
    ASSERT_TRUE(app().terminal_visible && app().output_visible);
    const auto list = list_of(PaneId::Left);
    ASSERT_TRUE(list.has_value());
    // The area left beside the terminal and the bottom panel is about 245 high: the dock's body gives it up
    // whole, and the list keeps room for two and a half rows (the ".." row and the first entries).
    EXPECT_GE(list->height(), 2.5f * ::file_manager::chrome::list_geometry(fm_app().text_size).row_height);
    const auto main = drawn_text(*ui_, "main.asm");
    ASSERT_TRUE(main.has_value()) << "the project's files show in the left pane";
    EXPECT_TRUE(list->contains(main->center()));
    EXPECT_TRUE(drawn_text(*ui_, "Name").has_value());
}

TEST_F(FileManagerPanes, APressBelowTheRowsMakesThePaneTheOneBackspaceActsOn) {
    const fs::path right_before(fm_app().pane(PaneId::Right).location.id.opaque);
    const fs::path left_before(fm_app().pane(PaneId::Left).location.id.opaque);
    ASSERT_EQ(fm_app().active, PaneId::Left);
    const auto list = list_of(PaneId::Right);
    ASSERT_TRUE(list.has_value());
    (*ui_)->click({list->center().x(), list->bottom() - 4});
    (*ui_)->render();
    EXPECT_EQ(fm_app().active, PaneId::Right);
    press(gui::Key::named(gui::NamedKey::Backspace));
    ASSERT_TRUE(run_until([&] { return fs::path(fm_app().pane(PaneId::Right).location.id.opaque) != right_before; }));
    EXPECT_EQ(fs::path(fm_app().pane(PaneId::Right).location.id.opaque), right_before.parent_path());
    EXPECT_EQ(fs::path(fm_app().pane(PaneId::Left).location.id.opaque), left_before);
}

TEST_F(FileManagerPanes, AFileAnotherProgramWritesAppearsInTheLocalPane) {
    // The window ticks a while first, as it does while the user looks at the tab.
    (*ui_)->advance(std::chrono::milliseconds(200));
    std::ofstream(root_ / "fresh.prg") << "new";
    ASSERT_TRUE(run_until([&] { return drawn_text(*ui_, "fresh.prg").has_value(); }));
    fs::remove(root_ / "fresh.prg");
    ASSERT_TRUE(run_until([&] { return !drawn_text(*ui_, "fresh.prg").has_value(); }));
}

} // namespace
} // namespace studio::app::testing
