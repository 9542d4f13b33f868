#pragma once

// The editor's adjustable settings as rows that any settings dialog can show without knowing the
// editor: every choice and button carries the editor message that applies it, so a change previews
// at once. A snapshot taken when a dialog opens puts everything back on Dismiss.

#include <editor/app/message.hpp>

#include <ui/tabs/strip.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::app {
class EditorApp;
}

namespace editor::settings {

struct SettingChoice {
    std::string label;
    app::Message message;
    bool selected = false;
};

struct SettingAction {
    app::Message message;
    std::string label;
};

namespace control {
// The value followed by one button per action.
struct Stepper {
    std::string value;
    std::vector<SettingAction> actions;
};
// A row of buttons, the selected one marked.
struct Segmented {
    std::vector<SettingChoice> choices;
};
// A drop-down list showing the selected choice.
struct Dropdown {
    std::vector<SettingChoice> choices;
};
// A switch; `make` turns the new value into the message that applies it.
struct Toggle {
    bool value = false;
    std::function<app::Message(bool)> make;
};
} // namespace control

using SettingControl = std::variant<control::Stepper, control::Segmented, control::Dropdown, control::Toggle>;

struct SettingRow {
    SettingControl control;
    std::string key;
    std::string label;
    std::optional<std::string> help; // Markdown
};

struct SettingsSnapshot {
    app::SyntaxChoice syntax;
    std::string theme;
    std::size_t indent_width = 4;
    float font_size = 15;
    app::KeymapProfile keymap = app::KeymapProfile::Vim;
    bool wrap = false;
    bool menu_bar_shown = true;
};

// The editor's own overlay also puts back the tab groups and tab colours changed on its second page.
struct SettingsModal {
    SettingsSnapshot snapshot;
    ui::tabs::GroupsSnapshot groups;
    std::map<ui::tabs::EntryId, std::uint64_t> tab_colors;
};

// The overlay's pages, in rail order.
enum class SettingsPage : std::uint8_t { General = 0, TabGroups = 1 };

std::vector<SettingRow> schema(const app::EditorApp& editor);
std::vector<SettingChoice> theme_choices(const app::EditorApp& editor);
// Empty while the active tab shows a host page.
std::vector<SettingChoice> syntax_choices(const app::EditorApp& editor);

SettingsSnapshot capture(const app::EditorApp& editor);
void restore(app::EditorApp& editor, const SettingsSnapshot& snapshot);
SettingsModal capture_modal(const app::EditorApp& editor);

} // namespace editor::settings
