/*
 * Holds the studio's keyboard shortcuts in two compile-time tables and answers lookups on the
 * first. A row joins a group, an action name and a chord in Mac symbols to a command, with a
 * separate PC label where one is given. The group list and both finders read the first table
 * alone; the second is reached only through `unlisted`. Returned spans, views and pointers refer
 * to static storage, so they stay valid while the program runs.
 */
#include <studio/shortcuts/registry.hpp>

#include <core/keys/chord_label.hpp>

#include <algorithm>
#include <array>

namespace studio::shortcuts {

namespace {

using namespace std::string_view_literals;

// The row count is part of the type: more rows than 28 do not compile, while fewer would leave
// empty rows at the end. Row order decides the order of `groups`. The Machine rows share one
// command, so the action text or the chord has to tell them apart.
constexpr std::array<Shortcut, 28> rows{{
    {"Project", "New Project…", "⇧⌘N", std::nullopt, true, 1, Command::NewProject},
    {"Project", "Open Project…", "⇧⌘O", std::nullopt, true, 1, Command::OpenProject},
    {"Project", "Switch Target", "⇧⌘T", std::nullopt, true, 1, Command::SwitchTarget},
    {"Project", "Settings…", "⌘,", std::nullopt, true, 1, Command::Settings},
    {"Build", "Build", "⌘B", "Ctrl+Shift+B"sv, true, 1, Command::Build},
    {"Build", "Run", "⌘R", "Ctrl+F5"sv, true, 1, Command::Run},
    {"Build", "Build and Run", "⇧⌘R", "F5"sv, true, 1, Command::BuildAndRun},
    {"Build", "Use Active File as Entry", "⇧⌘B", std::nullopt, true, 1, Command::UseActiveFileAsEntry},
    {"Build", "Next Diagnostic", "⌘E", "F8"sv, true, 1, Command::NextDiagnostic},
    {"Window", "Show Files", "⇧⌘E", std::nullopt, true, 1, Command::ShowFiles},
    {"Window", "Show Docs", "⇧⌘D", std::nullopt, true, 1, Command::ShowDocs},
    {"Window", "Show Outline", "⇧⌘L", std::nullopt, true, 1, Command::ShowOutline},
    {"Window", "Search in Files…", "⇧⌘F", std::nullopt, true, 1, Command::SearchInFiles},
    {"Window", "Show Terminal", "⌘J", std::nullopt, true, 1, Command::ShowTerminal},
    {"Window", "Show Bottom Panel", "⇧⌘J", "Ctrl+J"sv, true, 1, Command::ShowBottomPanel},
    {"Window", "Focus Editor", "⌘1", std::nullopt, true, 1, Command::FocusEditor},
    {"Window", "Focus Terminal", "⌘2", std::nullopt, true, 1, Command::FocusTerminal},
    {"Window", "Cycle Theme", "⌃⌘T", std::nullopt, true, 2, Command::CycleTheme},
    {"Machine", "Reset", "⌃⌘R", std::nullopt, true, 2, Command::Machine},
    {"Machine", "Reboot", "⌃⌘B", std::nullopt, true, 2, Command::Machine},
    {"Machine", "Menu Button", "⌃⌘U", std::nullopt, true, 2, Command::Machine},
    {"Machine", "Pause", "⌃⌘P", std::nullopt, true, 2, Command::Machine},
    {"Machine", "Clean Start", "⌃⌘C", std::nullopt, true, 2, Command::Machine},
    {"Machine", "Power Off…", "⌃⌘O", std::nullopt, true, 2, Command::Machine},
    {"Machine", "Reset → C64 Mode", "⌃⌘4", std::nullopt, true, 2, Command::Machine},
    {"Explorer", "Rename…", "F2", std::nullopt, false, 1, Command::ExplorerRename},
    {"Explorer", "Delete…", "Del", std::nullopt, false, 1, Command::ExplorerDelete},
    {"Help", "Keyboard Shortcuts…", "⇧⌘H", std::nullopt, true, 1, Command::KeyboardShortcuts},
}};

// `find_chord` and `find_action` do not see these rows: looking up "⌘Q" there gives null.
constexpr std::array<Shortcut, 11> unlisted_rows{{
    {"Window", "Narrower Sidebar", "⌃⌘←", std::nullopt, true, 2, Command::SidebarNarrower},
    {"Window", "Wider Sidebar", "⌃⌘→", std::nullopt, true, 2, Command::SidebarWider},
    {"Window", "Shorter Terminal", "⌃⌘↓", std::nullopt, true, 2, Command::TerminalShorter},
    {"Window", "Taller Terminal", "⌃⌘↑", std::nullopt, true, 2, Command::TerminalTaller},
    {"Window", "Shorter Bottom Panel", "⇧⌃⌘↓", std::nullopt, true, 2, Command::BottomPanelShorter},
    {"Window", "Taller Bottom Panel", "⇧⌃⌘↑", std::nullopt, true, 2, Command::BottomPanelTaller},
    {"Project", "Quit", "⌘Q", std::nullopt, true, 1, Command::Quit},
    {"Window", "Zoom In", "⌘=", std::nullopt, true, 1, Command::ZoomIn},
    // On a US keyboard ⌘+ is ⌘= with Shift, which is bound already by where the key sits.
    {"Window", "Zoom In", "⌘+", std::nullopt, true, 1, Command::ZoomIn, true},
    {"Window", "Zoom Out", "⌘-", std::nullopt, true, 1, Command::ZoomOut},
    {"Window", "Actual Size", "⌘0", std::nullopt, true, 1, Command::ZoomReset},
}};

} // namespace

// A PC label written in the row wins over a derived one: Build, "⌘B", reads "Ctrl+Shift+B" in the
// Pc style, while the Words style derives its label from the chord.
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
        // For the Pc style a label kind of 1 is passed on as 0; other kinds go through unchanged.
        return core::keys::chord_label(true, label_kind == 1 ? 0 : label_kind, chord);
    }
    // Reached only by a style value outside the three cases.
    return std::nullopt;
}

std::span<const Shortcut> registry() {
    return rows;
}

std::span<const Shortcut> unlisted() {
    return unlisted_rows;
}

// Keeps the order of first appearance, giving Project, Build, Window, Machine, Explorer, Help.
std::vector<std::string_view> groups() {
    std::vector<std::string_view> names;
    for (const Shortcut& row : rows) {
        if (std::find(names.begin(), names.end(), row.group) == names.end()) {
            names.push_back(row.group);
        }
    }
    return names;
}

// The comparison is byte for byte, so the order of the modifier symbols counts: "⇧⌘N" is found,
// "⌘⇧N" is not.
const Shortcut* find_chord(std::string_view chord) {
    auto found = std::find_if(rows.begin(), rows.end(), [&](const Shortcut& row) { return row.chord == chord; });
    return found == rows.end() ? nullptr : &*found;
}

// The text must match in full, with its ellipsis: "New Project…" is found, "New Project" gives
// null.
const Shortcut* find_action(std::string_view action) {
    auto found = std::find_if(rows.begin(), rows.end(), [&](const Shortcut& row) { return row.action == action; });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace studio::shortcuts
