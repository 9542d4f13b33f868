#pragma once

// Walking the studio's menu bar as a user does, for the tests that pick every row of a menu table: the bar
// opened by a press on its drawn title and a row pressed where it is drawn, or F10, the arrows and Enter.
// A row offered disabled is checked to be drawn dimmed and to send nothing when pressed.

#include "app/drawn_texts.hpp"
#include "app/menu_keys.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/app/update.hpp>
#include <studio/app/workbench/workbench.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QColor>
#include <QImage>

namespace studio::app::testing {

enum class Way { Pointer, Keys };

// The bar's row as the menus offer it now; none when the bar has no such row.
inline std::optional<ui::menu::Item<Message>> bar_row(const StudioApp& app, std::string_view title,
                                                      std::string_view label) {
    for (const auto& menu : menu_bar::studio_menus(app))
        if (menu.title == title)
            for (const auto& entry : menu.entries)
                if (const auto* item = std::get_if<ui::menu::Item<Message>>(&entry); item && item->label == label)
                    return *item;
    return std::nullopt;
}

// Every (title, label) the bar offers now, in its order.
inline std::vector<std::pair<std::string, std::string>> bar_rows(const StudioApp& app) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& menu : menu_bar::studio_menus(app))
        for (const auto& entry : menu.entries)
            if (const auto* item = std::get_if<ui::menu::Item<Message>>(&entry))
                rows.emplace_back(menu.title, item->label);
    return rows;
}

inline float bar_height(const StudioApp& app) {
    return 26 * geometry::chrome_scale(app.font_size);
}

// Where a menu title is drawn in the bar, or an open dropdown's row is drawn below it.
template <class Ui> std::optional<QRectF> drawn_in_bar(Ui& ui, const StudioApp& app, std::string_view text) {
    for (const auto& [bounds, drawn] : drawn_texts(ui))
        if (drawn == text && bounds.bottom() <= bar_height(app) + 0.5)
            return bounds;
    return std::nullopt;
}
template <class Ui> std::optional<QRectF> drawn_in_dropdown(Ui& ui, const StudioApp& app, std::string_view text) {
    std::optional<QRectF> found;
    for (const auto& [bounds, drawn] : drawn_texts(ui))
        if (drawn == text && bounds.top() >= bar_height(app))
            found = bounds;
    return found;
}

// Opens a menu by a press on its drawn title.
template <class Ui> bool open_menu_by_pointer(Ui& ui, StudioApp& app, std::string_view title) {
    ui->render();
    const auto at = drawn_in_bar(ui, app, title);
    EXPECT_TRUE(at) << "the bar draws no title " << title;
    if (!at)
        return false;
    ui->click(at->center());
    ui->render();
    const bool open = std::holds_alternative<ui::menu::bar_state::Open>(app.menu_bar);
    EXPECT_TRUE(open) << "a press on " << title << " opened no menu";
    return open;
}

// Picks an enabled row. False (with a failure) when the bar does not offer it enabled.
template <class Ui> bool pick(Ui& ui, StudioApp& app, std::string_view title, std::string_view label, Way way) {
    const auto row = bar_row(app, title, label);
    EXPECT_TRUE(row && row->enabled) << title << " ▸ " << label << " is not offered enabled";
    if (!row || !row->enabled)
        return false;
    if (way == Way::Keys) {
        const bool pressed = press_menu_keys(ui.driver(), menu_keys(menu_bar::studio_menus(app), title, label));
        ui->render();
        EXPECT_TRUE(pressed);
        return pressed;
    }
    if (!open_menu_by_pointer(ui, app, title))
        return false;
    const auto at = drawn_in_dropdown(ui, app, label);
    EXPECT_TRUE(at) << "the open menu draws no row " << label;
    if (!at)
        return false;
    ui->click(at->center());
    ui->render();
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_bar)) << "the bar stayed open";
    return true;
}

// Whether a text is drawn in full colour (`bright`) somewhere in its bounds, as an enabled row's label is; a
// disabled row's label is drawn in a dimmed colour only.
inline bool drawn_in_colour(const QImage& shot, const QRectF& bounds, const core::theme::Color& bright) {
    const auto near = [](float a, float b) { return std::abs(a - b) < 0.04f; };
    for (int y = static_cast<int>(bounds.top()); y < static_cast<int>(bounds.bottom()); ++y)
        for (int x = static_cast<int>(bounds.left()); x < static_cast<int>(bounds.right()); ++x) {
            if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height())
                continue;
            const QColor c = shot.pixelColor(x, y);
            if (near(c.redF(), bright.r) && near(c.greenF(), bright.g) && near(c.blueF(), bright.b))
                return true;
        }
    return false;
}

// A disabled row: offered, drawn dimmed beside an enabled neighbour's full colour, and a press on it sends
// nothing and leaves the menu open. The menu is closed again with Escape.
template <class Ui> void expect_disabled(Ui& ui, StudioApp& app, std::string_view title, std::string_view label) {
    const auto row = bar_row(app, title, label);
    ASSERT_TRUE(row) << title << " ▸ " << label << " is not offered";
    EXPECT_FALSE(row->enabled) << title << " ▸ " << label << " is offered enabled";
    ASSERT_TRUE(open_menu_by_pointer(ui, app, title));
    const QImage shot = ui->render();
    const auto at = drawn_in_dropdown(ui, app, label);
    ASSERT_TRUE(at) << "the open menu draws no row " << label;
    EXPECT_FALSE(drawn_in_colour(shot, *at, app.theme.fg)) << label << " is drawn as if enabled";
    const auto state = app.menu_bar;
    const std::size_t before = ui.messages().size();
    ui->click(at->center());
    ui->render();
    const auto& sent = ui.messages();
    EXPECT_TRUE(std::none_of(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(),
                             [](const Message& m) { return std::holds_alternative<msg::MenuChosen>(m); }))
        << "a press on the disabled " << label << " chose it";
    EXPECT_EQ(app.menu_bar, state);
    // The first Escape closes the dropdown and leaves the bar armed, the second gives the window back.
    for (int i = 0; i < 2; ++i) {
        ui->press_key(gui::Key::named(gui::NamedKey::Escape));
        ui->render();
    }
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_bar));
}

// One row of a menu table: what is set up before it is picked, and what picking it must have done. A row
// without `check` is expected disabled in the state `before` leaves.
template <class Walk> struct MenuCase {
    std::string_view title;
    std::string_view label;
    std::function<void(Walk&)> before;
    std::function<void(Walk&)> check;
    Way way = Way::Pointer;
};

// Runs the cases in order on one studio: each row is set up, picked and checked, or checked disabled.
template <class Walk, class Ui>
void walk_menu_cases(std::type_identity_t<Walk>& walk, Ui& ui, StudioApp& app,
                     const std::vector<MenuCase<Walk>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " ▸ " + std::string(c.label));
        if (c.before)
            c.before(walk);
        ui->render();
        if (!c.check) {
            expect_disabled(ui, app, c.title, c.label);
            continue;
        }
        if (pick(ui, app, c.title, c.label, c.way))
            c.check(walk);
    }
}

} // namespace studio::app::testing
