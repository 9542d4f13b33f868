/*
 * Maps key presses to the studio's commands. The shortcut registry and a short table of unlisted
 * chords are bound into one map by key place, and a second map by typed character holds the one
 * chord that needs it. The maps are built once, on the first lookup. find is the base of the other
 * lookups, which each accept a single scope: global, quit or zoom. clipboard_op stands apart and
 * looks at the key alone.
 */
#include <studio/app/chords.hpp>

#include <studio/shortcuts/registry.hpp>

#include <core/fatal.hpp>
#include <core/keys/symbols.hpp>
#include <ui/keys/control_chords.hpp>

#include <array>
#include <string>
#include <utility>

namespace studio::app::chords {

namespace {

using namespace std::string_view_literals;

// What each registry row does, by its action; the machine rows take the machine's action for their key.
std::optional<Message> registry_message(const shortcuts::Shortcut& row) {
    // Rows are matched by the exact action text, including the ellipsis character, so renaming one
    // in the registry means renaming it here. The size must grow with the table: a nineteenth row
    // does not compile until it does.
    static const std::array<std::pair<std::string_view, Message>, 18> actions{{
        {"New Project…"sv, msg::NewProject{}},
        {"Open Project…"sv, msg::OpenProject{}},
        {"Switch Target"sv, msg::NextTarget{}},
        {"Settings…"sv, msg::OpenSettings{255}},
        {"Build"sv, msg::Build{}},
        {"Run"sv, msg::Run{}},
        {"Build and Run"sv, msg::BuildAndRun{}},
        {"Use Active File as Entry"sv, msg::UseActiveFileAsEntry{}},
        {"Next Diagnostic"sv, msg::NextDiagnostic{}},
        {"Show Files"sv, msg::SidebarPanelToggled{SidebarPanel::Explorer}},
        {"Show Docs"sv, msg::SidebarPanelToggled{SidebarPanel::Docs}},
        {"Show Outline"sv, msg::SidebarPanelToggled{SidebarPanel::Outline}},
        {"Search in Files…"sv, msg::SearchInFiles{}},
        {"Show Terminal"sv, msg::TerminalToggled{}},
        {"Show Bottom Panel"sv, msg::DockToggled{}},
        {"Focus Editor"sv, msg::FocusRegion{Region::Editor}},
        {"Focus Terminal"sv, msg::FocusRegion{Region::Terminal}},
        {"Keyboard Shortcuts…"sv, msg::ShortcutsToggled{}},
    }};
    if (row.action == "Cycle Theme")
        return msg::NextTheme{};
    // Machine rows are told apart by their key without the modifiers. An unknown key gives
    // nothing, which build_studio_chord_maps treats as fatal.
    if (row.group == "Machine") {
        if (auto action = build::machine::chord(core::keys::split_symbols(row.chord).key))
            return msg::MachineAction{*action};
        return std::nullopt;
    }
    for (const auto& [action, message] : actions)
        if (action == row.action)
            return message;
    return std::nullopt;
}

// Chords the studio answers that the Keyboard Shortcuts dialog does not list.
struct UnlistedChord {
    std::string_view chord;
    std::uint8_t base;
    Command command;
};

const std::vector<UnlistedChord>& unlisted_chords() {
    static const std::vector<UnlistedChord> table{
        {"⌃⌘↓", 2, {Command::Scope::Global, msg::DividerNudged{1, -1}}},
        {"⇧⌃⌘↓", 2, {Command::Scope::Global, msg::DividerNudged{2, -1}}},
        {"⌃⌘←", 2, {Command::Scope::Global, msg::DividerNudged{0, -1}}},
        {"⌃⌘→", 2, {Command::Scope::Global, msg::DividerNudged{0, 1}}},
        {"⌃⌘↑", 2, {Command::Scope::Global, msg::DividerNudged{1, 1}}},
        {"⇧⌃⌘↑", 2, {Command::Scope::Global, msg::DividerNudged{2, 1}}},
        {"⌘Q", 1, {Command::Scope::Quit, msg::Quit{}}},
        {"⌘=", 1, {Command::Scope::Zoom, msg::Zoom{0}}},
        {"⌘-", 1, {Command::Scope::Zoom, msg::Zoom{1}}},
        {"⌘0", 1, {Command::Scope::Zoom, msg::Zoom{2}}},
    };
    return table;
}

struct StudioChordMaps {
    ui::keys::KeyMap<Command> by_place;
    // ⌘+ is named by what it types: on a US keyboard it is ⌘= with Shift, which the place map has already.
    ui::keys::KeyMap<Command> as_typed;
};

StudioChordMaps build_studio_chord_maps() {
    StudioChordMaps maps;
    for (const shortcuts::Shortcut& row : shortcuts::registry()) {
        // The Explorer's keys need the file tree's focus: the sidebar answers them.
        if (!row.works_everywhere)
            continue;
        auto message = registry_message(row);
        // A registry row that works everywhere but has no command stops the program at the first
        // lookup, so a new shortcut cannot be listed and do nothing.
        if (!message)
            core::fatal("no command for the shortcut \"" + std::string(row.action) + "\"");
        maps.by_place.bind(ui::keys::chord_of_label(row.label_kind, row.chord), {Command::Scope::Global, *message});
    }
    for (const UnlistedChord& chord : unlisted_chords())
        maps.by_place.bind(ui::keys::chord_of_label(chord.base, chord.chord), chord.command);
    // This carries the same step, 0, as ⌘= in the table above, so both chords zoom alike.
    maps.as_typed.bind(ui::keys::chord_of_label(1, "⌘+"), {Command::Scope::Zoom, msg::Zoom{0}});
    return maps;
}

const StudioChordMaps& studio_chord_maps() {
    // A function's static is initialised once, even with several threads calling, and lives until
    // the program ends. The pointers that find returns into the maps therefore stay valid.
    static const StudioChordMaps built = build_studio_chord_maps();
    return built;
}

} // namespace

const ui::keys::KeyMap<Command>& key_map() {
    return studio_chord_maps().by_place;
}

const Command* find(const gui::keyboard::KeyPressed& press) {
    // Place is tried first, so a press found in both maps is answered by its place. The result is
    // null when neither map has it.
    if (const Command* command = studio_chord_maps().by_place.find(ui::keys::chord_by_place(press)))
        return command;
    return studio_chord_maps().as_typed.find(ui::keys::chord_as_typed(press));
}

std::optional<Message> reserved_global(const gui::keyboard::KeyPressed& press) {
    const Command* command = find(press);
    // Quit and zoom chords give nothing here although find knows them; quit_chord and zoom_step
    // answer those.
    if (command == nullptr || command->scope != Command::Scope::Global)
        return std::nullopt;
    return command->message;
}

bool quit_chord(const gui::keyboard::KeyPressed& press) {
    const Command* command = find(press);
    return command != nullptr && command->scope == Command::Scope::Quit;
}

std::optional<std::uint8_t> zoom_step(const gui::keyboard::KeyPressed& press) {
    const Command* command = find(press);
    if (command == nullptr || command->scope != Command::Scope::Zoom)
        return std::nullopt;
    // std::get throws on any other message, so every command bound with the Zoom scope must carry
    // msg::Zoom, as the four bound above do.
    return std::get<msg::Zoom>(command->message).step;
}

ClipboardOp clipboard_op(const gui::Key& key) {
    const std::string* text = key.as_character();
    // The size counts bytes, so a character that takes several, such as é in UTF-8, is turned away
    // along with longer text. Modifiers are not looked at here: a plain c gives Copy too, so the
    // caller has to check them.
    if (text == nullptr || text->size() != 1)
        return ClipboardOp::None;
    if (*text == "c" || *text == "C")
        return ClipboardOp::Copy;
    if (*text == "v" || *text == "V")
        return ClipboardOp::Paste;
    return ClipboardOp::None;
}

} // namespace studio::app::chords
