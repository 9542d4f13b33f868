/*
 * Runs the menu bar and its dropdown in a headless 800 by 600 window and drives them with pointer
 * input. The callbacks given to the view turn presses and hovers into messages, and the update
 * function passes them to the bar's state functions or records a command that ran. The view then
 * draws the bar and, while a menu is open, the panel above the page. Tests render again after
 * opening a menu, then aim at the panel using its known row heights.
 */
#include <ui/menu_view.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <variant>

using namespace ui::menu;

namespace {

// An empty value asks to close the bar, since it goes to on_open unchanged.
struct ViewOpenMenu {
    std::optional<std::size_t> menu;
    bool operator==(const ViewOpenMenu&) const = default;
};
struct ViewHoverTitle {
    std::size_t menu;
    bool operator==(const ViewHoverTitle&) const = default;
};
struct ViewHoverItem {
    std::size_t entry;
    bool operator==(const ViewHoverItem&) const = default;
};
struct ViewRun {
    int command;
    bool operator==(const ViewRun&) const = default;
};
using MenuMessage = std::variant<ViewOpenMenu, ViewHoverTitle, ViewHoverItem, ViewRun>;

struct MenuHost {
    MenuBarState state;
    std::vector<int> ran;
};

// The pixel positions in the tests rest on these texts: the 13 characters of the first label and
// the 6 of its shortcut set the panel's width, and the length of the first title sets where the
// second begins.
std::vector<Menu<MenuMessage>> view_menus() {
    return {
        Menu<MenuMessage>{"File",
                          {Item<MenuMessage>{"Open Project…", std::string("Ctrl+O"), ViewRun{1}, true}, Separator{},
                           Item<MenuMessage>{"Close", {}, ViewRun{2}, false}},
                          {}},
        Menu<MenuMessage>{"Edit", {Item<MenuMessage>{"Undo", {}, ViewRun{3}, true}}, {}},
    };
}

constexpr float scale = 1.0f;
constexpr float cell_width = 9.0f; // measured at size 15: one character is 9 pixels at the menu size
// This equals the menu's text size at scale 1, so the cell width applies without conversion.
constexpr float measured_size = 15.0f;

gui::Application<MenuHost, MenuMessage> menu_application() {
    gui::Application<MenuHost, MenuMessage> app;
    app.update = [](MenuHost& host, MenuMessage message) -> gui::Task<MenuMessage> {
        if (auto* o = std::get_if<ViewOpenMenu>(&message))
            on_open(host.state, o->menu);
        else if (auto* t = std::get_if<ViewHoverTitle>(&message))
            on_hover_title(host.state, t->menu);
        else if (auto* i = std::get_if<ViewHoverItem>(&message))
            on_hover_item(host.state, i->entry);
        else if (auto* r = std::get_if<ViewRun>(&message)) {
            // The host closes the bar when an item runs. Nothing else in this update does so for a
            // run command, so without it the panel would stay open.
            host.ran.push_back(r->command);
            host.state = bar_state::Closed{};
        }
        return {};
    };
    app.view = [](const MenuHost& host) {
        const auto theme = core::theme::Theme::neon_retro();
        const auto all = view_menus();
        std::function<MenuMessage(std::optional<std::size_t>)> open = [](std::optional<std::size_t> m) {
            return MenuMessage(ViewOpenMenu{m});
        };
        std::function<MenuMessage(std::size_t)> hover_title = [](std::size_t m) {
            return MenuMessage(ViewHoverTitle{m});
        };
        std::function<MenuMessage(std::size_t)> hover_item = [](std::size_t k) {
            return MenuMessage(ViewHoverItem{k});
        };
        // The empty space takes all the height the bar leaves, which keeps the bar at the top of
        // the window.
        auto page =
            gui::column<MenuMessage>({bar<MenuMessage>(all, host.state, theme, std::nullopt, scale, open, hover_title),
                                      gui::Element<MenuMessage>(gui::Space{gui::Length::fill(), gui::Length::fill()})});
        auto layers = gui::stack<MenuMessage>({gui::Element<MenuMessage>(page)})
                          .width(gui::Length::fill())
                          .height(gui::Length::fill());
        // The panel is a separate layer over the page, so opening it does not shift the bar or the
        // content. The 600.0 matches the height of the test window. The dropdown gets the open
        // callback too, because a press outside the panel has to close the bar.
        if (auto drop = dropdown<MenuMessage>(all, host.state, theme, cell_width, measured_size, scale, 600.0, open,
                                              hover_item))
            layers.push(*drop);
        return gui::Element<MenuMessage>(layers);
    };
    return app;
}

} // namespace

TEST(MenuView, PressingATitleOpensItsPanelAndAnItemRunsIt) {
    gui::Headless<MenuHost, MenuMessage> ui(MenuHost{}, menu_application(), {800, 600});
    ui->render();
    // "File" sits at 6 + 9 (padding) ... click inside the first title cell.
    ui->click({20, 13});
    // Stops here if the menu did not open, since the pixels and positions that follow assume a
    // visible panel.
    ASSERT_EQ(ui.state().state, MenuBarState(bar_state::Open{0, std::nullopt}));
    QImage open = ui->render();

    // The panel starts under the first title at x 6 and y 26; it is 2·12 + 9·(13 + 3 + 6) wide.
    const double panel_width = 24 + 9.0 * (13 + 3 + 6);
    const auto theme = core::theme::Theme::neon_retro();
    QColor border = open.pixelColor(6, 30);
    EXPECT_NEAR(border.redF(), theme.accent.r, 0.02);
    EXPECT_NEAR(border.greenF(), theme.accent.g, 0.02);
    QColor right_border = open.pixelColor(static_cast<int>(6 + panel_width - 1), 30);
    EXPECT_NEAR(right_border.blueF(), theme.accent.b, 0.02);

    // Hovering the first item selects it; pressing it runs it and closes the bar.
    ui->move_to({40, 26 + 1 + 12});
    EXPECT_EQ(ui.state().state, MenuBarState(bar_state::Open{0, 0}));
    ui->click({40, 26 + 1 + 12});
    EXPECT_EQ(ui.state().ran, std::vector<int>{1});
    EXPECT_EQ(ui.state().state, MenuBarState(bar_state::Closed{}));
}

TEST(MenuView, DisabledItemsDoNotReactAndAPressOutsideCloses) {
    gui::Headless<MenuHost, MenuMessage> ui(MenuHost{}, menu_application(), {800, 600});
    ui->render();
    ui->click({20, 13});
    ui->render();
    // Close is the third entry: 1 + 24 (item) + 7 (separator) + 12 below the panel top.
    ui->click({40, 26 + 1 + 24 + 7 + 12});
    EXPECT_TRUE(ui.state().ran.empty());
    // The press at y 70 falls on the disabled row, 58 to 82. It neither selects nor closes, unlike
    // the press outside the panel that follows.
    EXPECT_EQ(ui.state().state, MenuBarState(bar_state::Open{0, std::nullopt}));
    ui->click({700, 500});
    EXPECT_EQ(ui.state().state, MenuBarState(bar_state::Closed{}));
}

TEST(MenuView, HoveringAnotherTitleSwitchesTheOpenMenu) {
    gui::Headless<MenuHost, MenuMessage> ui(MenuHost{}, menu_application(), {800, 600});
    ui->render();
    ui->click({20, 13});
    ui->render();
    // "Edit" starts at 6 + (2 + 18 + 9·4) = 62.
    ui->move_to({70, 13});
    // Hovering a title switches menus only because one is already open; on a closed bar it has no
    // effect.
    EXPECT_EQ(ui.state().state, MenuBarState(bar_state::Open{1, std::nullopt}));
    // Edit was opened by the hover, yet it counts as the open title, so the first press on it
    // closes the bar.
    ui->click({70, 13});
    EXPECT_EQ(ui.state().state, MenuBarState(bar_state::Closed{}));
}
