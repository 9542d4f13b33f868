#include <studio/shortcuts/registry.hpp>

#include <core/keys/chord_label.hpp>

#include <algorithm>
#include <array>

namespace studio::shortcuts {

namespace {

using namespace std::string_view_literals;

constexpr std::array<Shortcut, 28> rows{{
    {"Project", "New Project…", "⇧⌘N", std::nullopt, true, 1},
    {"Project", "Open Project…", "⇧⌘O", std::nullopt, true, 1},
    {"Project", "Switch Target", "⇧⌘T", std::nullopt, true, 1},
    {"Project", "Settings…", "⌘,", std::nullopt, true, 1},
    {"Build", "Build", "⌘B", "Ctrl+Shift+B"sv, true, 1},
    {"Build", "Run", "⌘R", "Ctrl+F5"sv, true, 1},
    {"Build", "Build and Run", "⇧⌘R", "F5"sv, true, 1},
    {"Build", "Use Active File as Entry", "⇧⌘B", std::nullopt, true, 1},
    {"Build", "Next Diagnostic", "⌘E", "F8"sv, true, 1},
    {"Window", "Show Files", "⇧⌘E", std::nullopt, true, 1},
    {"Window", "Show Docs", "⇧⌘D", std::nullopt, true, 1},
    {"Window", "Show Outline", "⇧⌘L", std::nullopt, true, 1},
    {"Window", "Search in Files…", "⇧⌘F", std::nullopt, true, 1},
    {"Window", "Show Terminal", "⌘J", std::nullopt, true, 1},
    {"Window", "Show Bottom Panel", "⇧⌘J", "Ctrl+J"sv, true, 1},
    {"Window", "Focus Editor", "⌘1", std::nullopt, true, 1},
    {"Window", "Focus Terminal", "⌘2", std::nullopt, true, 1},
    {"Window", "Cycle Theme", "⌃⌘T", std::nullopt, true, 2},
    {"Machine", "Reset", "⌃⌘R", std::nullopt, true, 2},
    {"Machine", "Reboot", "⌃⌘B", std::nullopt, true, 2},
    {"Machine", "Menu Button", "⌃⌘U", std::nullopt, true, 2},
    {"Machine", "Pause", "⌃⌘P", std::nullopt, true, 2},
    {"Machine", "Clean Start", "⌃⌘C", std::nullopt, true, 2},
    {"Machine", "Power Off…", "⌃⌘O", std::nullopt, true, 2},
    {"Machine", "Reset → C64 Mode", "⌃⌘4", std::nullopt, true, 2},
    {"Explorer", "Rename…", "F2", std::nullopt, false, 1},
    {"Explorer", "Delete…", "Del", std::nullopt, false, 1},
    {"Help", "Keyboard Shortcuts…", "⇧⌘H", std::nullopt, true, 1},
}};

} // namespace

std::optional<std::string> Shortcut::label_for(LabelStyle style) const {
    switch (style) {
    case LabelStyle::Symbols:
        return std::string(chord);
    case LabelStyle::Words:
        return core::keys::chord_label(true, label_kind, chord);
    case LabelStyle::Pc:
        if (pc_label) {
            return std::string(*pc_label);
        }
        return core::keys::chord_label(true, label_kind == 1 ? 0 : label_kind, chord);
    }
    return std::nullopt;
}

std::span<const Shortcut> registry() {
    return rows;
}

std::vector<std::string_view> groups() {
    std::vector<std::string_view> names;
    for (const Shortcut& row : rows) {
        if (std::find(names.begin(), names.end(), row.group) == names.end()) {
            names.push_back(row.group);
        }
    }
    return names;
}

const Shortcut* find_chord(std::string_view chord) {
    auto found = std::find_if(rows.begin(), rows.end(), [&](const Shortcut& row) { return row.chord == chord; });
    return found == rows.end() ? nullptr : &*found;
}

const Shortcut* find_action(std::string_view action) {
    auto found = std::find_if(rows.begin(), rows.end(), [&](const Shortcut& row) { return row.action == action; });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace studio::shortcuts
