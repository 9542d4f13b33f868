#pragma once

// The editor's menus: one static table of seven menus from which the menu bar, the shortcut labels,
// the key-binding list and the enabled state of every entry are derived.

#include <editor/app/message.hpp>
#include <editor/modes/key_press.hpp>

#include <ui/menu.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor::app {
class EditorApp;
}

namespace editor::modes::menu {

constexpr std::uint8_t kSeparator = 255;
constexpr std::uint8_t kNoCommand = 255;

using Enabled = bool (*)(const app::EditorApp&);

struct MenuEntry {
    std::string_view label;
    Enabled enabled = nullptr;
    std::string_view vim;      // empty: none
    std::string_view standard; // empty: none
    std::uint8_t command = kSeparator;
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
// The entry of a command id, or none.
const MenuEntry* entry_for(std::uint8_t command);

// Whether the editor runs on its own (it then shows its licence and about entries).
bool standalone(const app::EditorApp& app);

std::vector<ui::menu::Menu<app::Message>> menu_specs(const app::EditorApp& app);
std::optional<std::string> accelerator_for(const MenuEntry& entry, bool vim, bool words);
std::vector<KeyBinding> key_bindings(bool words);
// The command id of a clipboard chord, or kNoCommand. Command chords are given as Control chords here.
std::uint8_t clipboard_chord(bool vim, app::VimMode mode, const KeyPress& key);
// The command an open menu's key activated, or kNoCommand.
std::uint8_t handle_key(app::EditorApp& app, const KeyPress& key);
bool is_enabled(const app::EditorApp& app, std::uint8_t command);

} // namespace editor::modes::menu
