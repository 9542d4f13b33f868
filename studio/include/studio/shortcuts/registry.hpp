#pragma once

// The studio's one table of its own keyboard shortcuts: every chord it handles itself, by area, with the
// texts that menus, the Keyboard Shortcuts dialog and the manual show for it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace studio::shortcuts {

enum class LabelStyle { Symbols = 0, Words = 1, Pc = 2 };

// What a chord does; the studio's key map gives each its message. The machine rows take the machine's own
// action for their key.
enum class Command : std::uint8_t {
    NewProject,
    OpenProject,
    SwitchTarget,
    Settings,
    Build,
    Run,
    BuildAndRun,
    UseActiveFileAsEntry,
    NextDiagnostic,
    ShowFiles,
    ShowDocs,
    ShowOutline,
    SearchInFiles,
    ShowTerminal,
    ShowBottomPanel,
    FocusEditor,
    FocusTerminal,
    CycleTheme,
    Machine,
    ExplorerRename,
    ExplorerDelete,
    KeyboardShortcuts,
    // The chords the Keyboard Shortcuts dialog does not list.
    SidebarNarrower,
    SidebarWider,
    TerminalShorter,
    TerminalTaller,
    BottomPanelShorter,
    BottomPanelTaller,
    Quit,
    ZoomIn,
    ZoomOut,
    ZoomReset,
};

struct Shortcut {
    std::string_view group;
    std::string_view action;
    std::string_view chord; // ⇧ ⌃ ⌥ ⌘ symbols, then the key
    std::optional<std::string_view> pc_label;
    bool works_everywhere = true; // clear for the Explorer keys, which need the file tree's focus
    std::uint8_t label_kind = 1;  // 2 for the ⌃⌘ chords
    Command command = Command::NewProject;
    // Set for a chord named by what its key types rather than where the key sits (⌘+).
    bool as_typed = false;

    std::optional<std::string> label_for(LabelStyle style) const;
};

std::span<const Shortcut> registry();

// The chords the studio answers that the Keyboard Shortcuts dialog does not list: the divider nudges, quit
// and zoom. No lookup by chord or action finds them.
std::span<const Shortcut> unlisted();

// Distinct group names in the order of their first row.
std::vector<std::string_view> groups();

// The first row with exactly this chord text, or with exactly this action.
const Shortcut* find_chord(std::string_view chord);
const Shortcut* find_action(std::string_view action);

} // namespace studio::shortcuts
