#pragma once

// The editor's menus: one static table of seven menus from which the menu bar, the shortcut labels,
// the key-binding list, the enabled state of every entry and the function each command runs are derived.

#include <editor/app/menus/command.hpp>

#include <gui/task.hpp>
#include <ui/keys/key_chord.hpp>
#include <ui/keys/key_press.hpp>
#include <ui/menu.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor::app {
class EditorApp;
struct Message;
enum class VimMode : std::uint8_t;
} // namespace editor::app

namespace editor::modes::menu {

using Enabled = bool (*)(const app::EditorApp&);
using Run = gui::Task<app::Message> (*)(app::EditorApp&);

// Whether an entry stays available while a host page (the File Manager) is the active tab.
enum class OnHostPage : std::uint8_t { No, Yes };

struct MenuEntry {
    std::string_view label; // empty: a separator
    Enabled enabled = nullptr;
    std::string_view vim;      // empty: none
    std::string_view standard; // empty: none
    app::Command command = {};
    Run run = nullptr;
    OnHostPage on_host_page = OnHostPage::No;

    bool separator() const { return label.empty(); }
};

struct Menu {
    std::string_view title;
    std::span<const MenuEntry> entries;
};

struct KeyBinding {
    std::string menu;
    std::string entry;
    std::optional<std::string> standard;
    std::optional<std::string> vim;
    bool operator==(const KeyBinding&) const = default;
};

std::span<const Menu> table();
// The entry of a command; every command has one.
const MenuEntry* entry_for(app::Command command);

// Whether the editor runs on its own (it then shows its licence and about entries).
bool standalone(const app::EditorApp& app);

std::vector<ui::menu::Menu<app::Message>> menu_specs(const app::EditorApp& app);
std::optional<std::string> accelerator_for(const MenuEntry& entry, bool vim, bool words);
// The key chord a ⌘ accelerator of the entry is pressed as, for a host that answers some chords first; none
// for an entry without one.
std::optional<ui::keys::KeyChord> accelerator_chord(const MenuEntry& entry, bool vim);
std::vector<KeyBinding> key_bindings(bool words);
// The command of a clipboard chord, or none. Command chords are given as Control chords here.
std::optional<app::Command> clipboard_chord(bool vim, app::VimMode mode, const ui::keys::KeyPress& key);
// The command an open menu's key activated, or none.
std::optional<app::Command> handle_key(app::EditorApp& app, const ui::keys::KeyPress& key);
bool is_enabled(const app::EditorApp& app, app::Command command);

} // namespace editor::modes::menu
