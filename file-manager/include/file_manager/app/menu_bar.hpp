#pragma once

// The file manager's five menus (File, Edit, Go, View, Help) and their commands as one table. The host draws
// them in its own menu bar from `menu_specs`; a chosen item comes back as `Message::MenuCommand` with its
// `Command`, and `command` turns that into the item's own message after checking once more that it is still
// enabled. The key map is built from the same table.

#include <file_manager/app/message.hpp>

#include <ui/keys/key_press.hpp>
#include <ui/menu.hpp>

#include <gui/event.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace file_manager::app {
class App;
}

namespace file_manager::app::menu {

// The menus as they stand now: labels, shortcut labels as this system shows them, enabled states;
// each item sends `MenuCommand` with its command.
std::vector<ui::menu::Menu<Message>> menu_specs(const App& app);

// The message of the command's item, none while the item is disabled.
std::optional<Message> command(const App& app, Command command);

// The command whose chord this press is, with where that chord acts; none for a press no row binds.
struct KeyCommand {
    Command command;
    ChordScope scope;
};
std::optional<KeyCommand> key_command(const ui::keys::KeyPress& press);
// Builds the key map from the table; the window calls it as it starts, so that no press pays for it.
void build_key_map();

// The message the command sends from the key map, which the key handling and the update check themselves.
Message command_message(const App& app, Command command);

} // namespace file_manager::app::menu
