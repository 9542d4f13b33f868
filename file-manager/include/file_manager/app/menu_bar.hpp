#pragma once

// The file manager's five menus (File, Edit, Go, View, Help) as one table. The host draws them in its own
// menu bar from `menu_specs`; a chosen item comes back as `Message::MenuCommand` with its positions, and
// `command` turns that into the item's own message after checking once more that it is still enabled.

#include <file_manager/app/message.hpp>

#include <ui/menu.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace file_manager::app {
class App;
}

namespace file_manager::app::menu {

// The menus as they stand now: labels, shortcut labels as this system shows them, enabled states;
// each item sends `MenuCommand` with its menu's and its own position.
std::vector<ui::menu::Menu<Message>> menu_specs(const App& app);

// The message of the item at (menu, item), none for a position out of range, a separator or an item
// that is disabled now.
std::optional<Message> command(const App& app, std::size_t menu, std::size_t item);

} // namespace file_manager::app::menu
