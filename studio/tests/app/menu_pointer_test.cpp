// The studio's whole view drawn headless: the menu bar answers the pointer, its dropdown lies above the
// workbench, and a chosen row runs its command once the bar has closed.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/app/workbench/workbench.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

class MenuPointer : public StudioFixture {
  protected:
    void SetUp() override {
        home_.write("demo/tamlore-project.json", R"({"version": 1, "name": "demo", "default_target": "u64",
 "targets": [{"name": "u64", "machine": "c64", "language": "6502-acme-assembly", "dialect": "acme",
   "toolchain": "acme", "run_target": "c64-ultimate", "entry": "main.asm"}]})");
        home_.write("demo/main.asm", "; main\n");
        start((home_ / "demo").string());
        settle();
        app_->window_width = 1024;
        app_->window_height = 768;
    }

    // The left edge of a menu's title, where its dropdown opens too.
    double title_left(const std::vector<ui::menu::Menu<Message>>& menus, std::size_t index) const {
        const float s = geometry::chrome_scale(app_->font_size);
        const double w = ui::menu::char_width(s, app_->cell_width, app_->font_size);
        return ui::menu::dropdown_left(menus, index, s, w);
    }
};

TEST_F(MenuPointer, APressOnATitleOpensItsMenuAndARowRunsItsCommand) {
    const auto menus = menu_bar::studio_menus(*app_);
    const auto window =
        static_cast<std::size_t>(std::ranges::find(menus, "Window", &ui::menu::Menu<Message>::title) - menus.begin());
    const float s = geometry::chrome_scale(app_->font_size);
    const float x = static_cast<float>(title_left(menus, window)) + 12 * s;
    const bool sidebar = app_->sidebar_visible;

    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ui->click({x, 13 * s});
    ASSERT_EQ(app.menu_bar, ui::menu::MenuBarState(ui::menu::bar_state::Open{window, std::nullopt}));
    ui->render();
    // "Hide Files" is the Window menu's second row, below the bar and the panel's 1-pixel frame.
    ui->click({x + 20 * s, 26 * s + 1 + 24 * s * 1.5f});
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_bar));
    EXPECT_NE(app.sidebar_visible, sidebar);
    app_ = std::move(ui.state().app);
}

TEST_F(MenuPointer, APressOutsideTheOpenDropdownOnlyClosesIt) {
    const auto menus = menu_bar::studio_menus(*app_);
    const float s = geometry::chrome_scale(app_->font_size);
    const bool terminal = app_->terminal_visible;
    const float x = static_cast<float>(title_left(menus, 0)) + 12 * s;
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ui->click({x, 13 * s});
    ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app.menu_bar));
    ui->render();
    // The dropdown's catcher covers the workbench: the press reaches no control under it.
    ui->click({900, 700});
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_bar));
    EXPECT_EQ(app.terminal_visible, terminal);
    app_ = std::move(ui.state().app);
}

// At 800 × 600 the File menu is taller than the room under the bar: it stays inside the window and scrolls, and
// the wheel over it brings its last row under the pointer, which then highlights it.
TEST_F(MenuPointer, AMenuTallerThanTheWindowScrollsToItsLastRowUnderThePointer) {
    app_->window_width = 800;
    app_->window_height = 600;
    const auto menus = menu_bar::studio_menus(*app_);
    const float s = geometry::chrome_scale(app_->font_size);
    const double w = ui::menu::char_width(s, app_->cell_width, app_->font_size);
    const auto& file = menus.front();
    ASSERT_EQ(file.title, "File");
    double tall = 2;
    std::size_t last = 0;
    for (std::size_t k = 0; k < file.entries.size(); ++k) {
        const bool item = std::holds_alternative<ui::menu::Item<Message>>(file.entries[k]);
        tall += (item ? 24 : 7) * s;
        if (item && std::get<ui::menu::Item<Message>>(file.entries[k]).enabled)
            last = k;
    }
    ASSERT_GT(26 * s + tall, 600) << "the File menu is taller than the window";
    const double left = title_left(menus, 0);

    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {800, 600});
    StudioApp& app = *ui.state().app;
    ui->render();
    ui->click({left + 12 * s, 13 * s});
    ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app.menu_bar));
    ui->render();
    const QPointF inside(left + ui::menu::dropdown_width(file, s, w) / 2, 400);
    for (int turn = 0; turn < 10; ++turn)
        ui->scroll(inside, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -3});
    ui->render();
    // The last row sits on the list's foot, which ends at a whole row inside the panel's frame.
    const double foot = 26 * s + 1 + ui::menu::dropdown_list_height(file, s, 600);
    EXPECT_LE(foot, 600 - 1);
    ui->move_to({inside.x(), foot - 12 * s});
    ui->render();
    EXPECT_EQ(app.menu_bar, ui::menu::MenuBarState(ui::menu::bar_state::Open{0, last}));
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
