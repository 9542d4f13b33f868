#pragma once

// The keys a user presses to reach a menu entry of the studio's bar, for the window tests.

#include <ui/menu.hpp>

#include <gui/headless.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio::app::testing {

// The key of one of the names `menu_keys` gives ("F10", "Right", "Down"), or Enter.
inline gui::Key key_named(std::string_view name) {
    if (name == "F10")
        return gui::Key::named(gui::NamedKey::F10);
    if (name == "Right")
        return gui::Key::named(gui::NamedKey::ArrowRight);
    if (name == "Down")
        return gui::Key::named(gui::NamedKey::ArrowDown);
    return gui::Key::named(gui::NamedKey::Enter);
}

// The menu-bar keys that reach an entry: F10 arms the first title, Right walks to the menu, Down opens it on
// its first enabled row and steps over separators and disabled rows; Enter is left to the caller. Empty when
// the bar has no such enabled entry.
template <class Message>
std::vector<std::string> menu_keys(const std::vector<ui::menu::Menu<Message>>& menus, std::string_view title,
                                   std::string_view label) {
    std::vector<std::string> keys{"F10"};
    const auto menu = std::ranges::find(menus, title, &ui::menu::Menu<Message>::title);
    if (menu == menus.end())
        return {};
    for (auto i = menu - menus.begin(); i > 0; --i)
        keys.emplace_back("Right");
    std::optional<std::size_t> selected;
    const auto index = static_cast<std::size_t>(menu - menus.begin());
    for (std::size_t steps = 0; steps <= menu->entries.size(); ++steps) {
        selected = ui::menu::step_sel(menus, index, selected);
        keys.emplace_back("Down");
        if (const auto* item = selected ? std::get_if<ui::menu::Item<Message>>(&menu->entries[*selected]) : nullptr;
            item && item->label == label)
            return keys;
    }
    return {};
}

// Presses the keys of `menu_keys` and then Enter in a headless window, as a person at the keyboard would.
inline bool press_menu_keys(gui::HeadlessDriver& ui, const std::vector<std::string>& keys) {
    if (keys.empty())
        return false;
    for (const auto& name : keys) {
        if (name == "F10")
            ui.press_key(gui::Key::named(gui::NamedKey::F10));
        else if (name == "Right")
            ui.press_key(gui::Key::named(gui::NamedKey::ArrowRight));
        else if (name == "Down")
            ui.press_key(gui::Key::named(gui::NamedKey::ArrowDown));
        else
            return false;
    }
    ui.press_key(gui::Key::named(gui::NamedKey::Enter));
    return true;
}

} // namespace studio::app::testing
