/*
 * Turns the shortcut tables into two chord maps and answers lookups from them. command_of gives a
 * table row its command, build_studio_chord_maps binds it, and studio_chord_maps keeps the one
 * result for the rest of the run. Lookups of a command try by_place before as_typed, so a chord
 * found in both goes by its place.
 */
#include <studio/app/key_map.hpp>

#include <studio/shortcuts/registry.hpp>

#include <editor/modes/vim_keymap.hpp>
#include <file_manager/app/menu_bar.hpp>

#include <core/fatal.hpp>
#include <core/keys/symbols.hpp>
#include <ui/keys/control_chords.hpp>

#include <optional>
#include <string>
#include <utility>

namespace studio::app::chords {

namespace {

// What a chord of the shortcut tables does, or none for the Explorer's keys, which the sidebar answers.
std::optional<Command> command_of(const shortcuts::Shortcut& row, const ui::keys::KeyChord& chord) {
    using C = shortcuts::Command;
    // Scope tells route_key which commands may pass an owner that holds the keyboard: Quit gets
    // past the wizard and Zoom past a dialog, while a Global one stops there. Those two are
    // therefore built without this helper.
    const auto global = [](Message message) { return Command{Command::Scope::Global, std::move(message)}; };
    switch (row.command) {
    case C::NewProject:
        return global(msg::NewProject{});
    case C::OpenProject:
        return global(msg::OpenProject{});
    case C::SwitchTarget:
        return global(msg::NextTarget{});
    case C::Settings:
        return global(msg::OpenSettings{msg::remembered_settings_page});
    case C::Build:
        return global(msg::Build{});
    case C::Run:
        return global(msg::Run{});
    case C::BuildAndRun:
        return global(msg::BuildAndRun{});
    case C::UseActiveFileAsEntry:
        return global(msg::UseActiveFileAsEntry{});
    case C::NextDiagnostic:
        return global(msg::NextDiagnostic{});
    case C::ShowFiles:
        return global(msg::SidebarPanelToggled{SidebarPanel::Explorer});
    case C::ShowDocs:
        return global(msg::SidebarPanelToggled{SidebarPanel::Docs});
    case C::ShowOutline:
        return global(msg::SidebarPanelToggled{SidebarPanel::Outline});
    case C::SearchInFiles:
        return global(msg::SearchInFiles{});
    case C::ShowTerminal:
        return global(msg::TerminalToggled{});
    case C::ShowBottomPanel:
        return global(msg::DockToggled{});
    case C::FocusEditor:
        return global(msg::FocusRegion{Region::Editor});
    case C::FocusTerminal:
        return global(msg::FocusRegion{Region::Terminal});
    case C::CycleTheme:
        return global(msg::NextTheme{});
    // All machine rows share one command, so the chord's key picks the action. A key that is not
    // held as a string, or that has no action, is fatal while the maps are built, not when it is
    // pressed.
    case C::Machine:
        if (const auto* key = std::get_if<std::string>(&chord.key))
            if (auto action = build::machine::chord(*key))
                return global(msg::MachineAction{*action});
        core::fatal("no machine action for the chord \"" + std::string(row.chord) + "\"");
    case C::ExplorerRename:
    case C::ExplorerDelete:
        return std::nullopt;
    case C::KeyboardShortcuts:
        return global(msg::ShortcutsToggled{});
    // The sign is the direction of the nudge: -1 makes the region smaller, 1 makes it larger.
    case C::SidebarNarrower:
        return global(msg::DividerNudged{geometry::Divider::Sidebar, -1});
    case C::SidebarWider:
        return global(msg::DividerNudged{geometry::Divider::Sidebar, 1});
    case C::TerminalShorter:
        return global(msg::DividerNudged{geometry::Divider::Terminal, -1});
    case C::TerminalTaller:
        return global(msg::DividerNudged{geometry::Divider::Terminal, 1});
    case C::BottomPanelShorter:
        return global(msg::DividerNudged{geometry::Divider::Output, -1});
    case C::BottomPanelTaller:
        return global(msg::DividerNudged{geometry::Divider::Output, 1});
    case C::Quit:
        return Command{Command::Scope::Quit, msg::Quit{}};
    case C::ZoomIn:
        return Command{Command::Scope::Zoom, msg::Zoom{msg::ZoomStep::Larger}};
    case C::ZoomOut:
        return Command{Command::Scope::Zoom, msg::Zoom{msg::ZoomStep::Smaller}};
    case C::ZoomReset:
        return Command{Command::Scope::Zoom, msg::Zoom{msg::ZoomStep::Default}};
    }
    // A command with no case above ends here and its row stays unbound.
    return std::nullopt;
}

// A row's as_typed flag puts its command in one of these maps only, and a press is turned into a
// separate chord for each.
struct StudioChordMaps {
    ui::keys::KeyMap<Command> by_place;
    // The few chords named by what their key types.
    ui::keys::KeyMap<Command> as_typed;
};

// Each chord's label is parsed here, once; a press is then one lookup.
StudioChordMaps build_studio_chord_maps() {
    StudioChordMaps maps;
    for (const auto& table : {shortcuts::registry(), shortcuts::unlisted()})
        for (const shortcuts::Shortcut& row : table) {
            ui::keys::KeyChord chord = ui::keys::chord_of_label(row.label_kind, row.chord);
            // command_of reads the chord, so it has to run before the chord is moved into the map.
            if (auto command = command_of(row, chord))
                (row.as_typed ? maps.as_typed : maps.by_place).bind(std::move(chord), std::move(*command));
        }
    return maps;
}

// The static is built on the first call, once even if threads race for it, and is const
// afterwards. Pointers that find returns into it therefore stay good until the program exits.
const StudioChordMaps& studio_chord_maps() {
    static const StudioChordMaps built = build_studio_chord_maps();
    return built;
}

} // namespace

// Leaves out the chords bound as typed; find covers both maps.
const ui::keys::KeyMap<Command>& key_map() {
    return studio_chord_maps().by_place;
}

// Builds the studio's, the editor's and the file manager's tables ahead of use, so the first key
// press does not have to wait for the studio's labels to be parsed.
void build_key_maps() {
    (void)studio_chord_maps();
    editor::modes::vim::build_tables();
    file_manager::app::menu::build_key_map();
}

// Works out both chords of a press up front, one for each map that find may ask.
Pressed pressed(const gui::keyboard::KeyPressed& press) {
    return {ui::keys::chord_by_place(press), ui::keys::chord_as_typed(press)};
}

// Null means the studio has no command for the press.
const Command* find(const Pressed& press) {
    if (const Command* command = studio_chord_maps().by_place.find(press.by_place))
        return command;
    return studio_chord_maps().as_typed.find(press.as_typed);
}

bool takes(std::string_view label) {
    // A ⌃⌘ chord takes Ctrl+Alt as its base, every other ⌘ chord Ctrl+Shift, as the tools' labels show them.
    const std::uint8_t base = core::keys::split_symbols(label).control ? 2 : 1;
    const ui::keys::KeyChord chord = ui::keys::chord_of_label(base, label);
    // A label does not say which map its row went to, so the same chord is tried in both.
    return studio_chord_maps().by_place.find(chord) != nullptr || studio_chord_maps().as_typed.find(chord) != nullptr;
}

// True only for a Global command: the chord of Build gives true, while those of Quit and ZoomIn
// give false, as does an unbound chord.
bool answers_otherwise(const ui::keys::KeyChord& chord) {
    const Command* command = studio_chord_maps().by_place.find(chord);
    if (command == nullptr)
        command = studio_chord_maps().as_typed.find(chord);
    return command != nullptr && command->scope == Command::Scope::Global;
}

// Looks at the key alone, so the caller has to check the modifiers. Named keys and text longer
// than one byte give None, and both cases of the letter count because Shift or Caps Lock may
// change it.
ClipboardOp clipboard_op(const gui::Key& key) {
    const std::string* text = key.as_character();
    if (text == nullptr || text->size() != 1)
        return ClipboardOp::None;
    if (*text == "c" || *text == "C")
        return ClipboardOp::Copy;
    if (*text == "v" || *text == "V")
        return ClipboardOp::Paste;
    return ClipboardOp::None;
}

} // namespace studio::app::chords
