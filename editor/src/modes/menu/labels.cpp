// Shortcut labels, the menu bar's menus, the key-binding list and the clipboard chords.

#include <editor/app/editor_app.hpp>
#include <editor/modes/menu.hpp>

#include <core/keys/chord_label.hpp>
#include <ui/keys/key_chord.hpp>

namespace editor::modes::menu {

namespace {

using app::Command;

bool vim_clipboard(Command command) {
    return command == Command::Cut || command == Command::Copy || command == Command::Paste ||
           command == Command::SelectAll;
}

// Git Diff takes base 1 as well: ⇧⌘D then reads Ctrl+Shift+Alt+D, the chord the editor answers. In the vim
// profile plain Control keeps vim's meaning and every ⌘ chord is pressed with Control+Shift.
std::uint8_t label_mode(Command command, bool vim, std::string_view label) {
    // Mode 1 is the Control+Shift form. Vim labels without ⌘, such as ":w" or "u", stay in mode 0
    // and keep their own reading.
    if (vim && (vim_clipboard(command) || label.find("\u2318") != std::string_view::npos))
        return 1;
    return command == Command::NewWindow || command == Command::GitDiff ? 1 : 0;
}

} // namespace

bool standalone(const app::EditorApp& app) {
    return !app.host_owns_quit;
}

// Gives the shortcut text shown beside an entry, or nothing when the profile has no label for it.
// With words set, the two tab commands show Ctrl+Tab and Ctrl+Shift+Tab in place of the bracket
// chords in the table.
std::optional<std::string> accelerator_for(const MenuEntry& entry, bool vim, bool words) {
    std::string_view label = vim ? entry.vim : entry.standard;
    if (label.empty())
        return std::nullopt;
    if (words && entry.command == Command::NextTab)
        return "Ctrl+Tab";
    if (words && entry.command == Command::PreviousTab)
        return "Ctrl+Shift+Tab";
    return core::keys::chord_label(words, label_mode(entry.command, vim, label), label);
}

// Only labels with ⌘ become chords to match keys against. Others, such as ":q", "u" or "F7", give
// nothing here and are display text only. The mode comes from label_mode as in accelerator_for, so
// the chord answered agrees with the one shown.
std::optional<ui::keys::KeyChord> accelerator_chord(const MenuEntry& entry, bool vim) {
    std::string_view label = vim ? entry.vim : entry.standard;
    if (label.find("\u2318") == std::string_view::npos)
        return std::nullopt;
    return ui::keys::chord_of_label(label_mode(entry.command, vim, label), label);
}

// Lists both profiles side by side for each entry, the standard shortcut first and vim's second,
// whatever profile is active.
std::vector<KeyBinding> key_bindings(bool words) {
    std::vector<KeyBinding> out;
    for (const Menu& m : table())
        for (const MenuEntry& e : m.entries)
            if (!e.separator())
                out.push_back({std::string(m.title), std::string(e.label), accelerator_for(e, false, words),
                               accelerator_for(e, true, words)});
    return out;
}

// Builds the menus from the app's present state, so the enabled flags are true only for the moment
// of the call.
std::vector<ui::menu::Menu<app::Message>> menu_specs(const app::EditorApp& app) {
    bool vim = app.keymap_profile == app::KeymapProfile::Vim;
    bool shown_alone = standalone(app);
    std::vector<ui::menu::Menu<app::Message>> out;
    for (const Menu& m : table()) {
        ui::menu::Menu<app::Message> spec;
        spec.title = std::string(m.title);
        for (const MenuEntry& e : m.entries) {
            if (e.separator()) {
                spec.entries.push_back(ui::menu::Separator{});
                continue;
            }
            // Under a host these two are left out altogether, while other entries that do not
            // apply stay in the menu, disabled.
            if ((e.command == Command::Licences || e.command == Command::About) && !shown_alone)
                continue;
            spec.entries.push_back(ui::menu::Item<app::Message>{std::string(e.label), accelerator_for(e, vim, true),
                                                                app::msg::MenuCommand{e.command},
                                                                is_enabled(app, e.command)});
        }
        out.push_back(std::move(spec));
    }
    return out;
}

// Maps a key to a clipboard command, or to nothing so that the caller can treat it as an ordinary
// key.
std::optional<Command> clipboard_chord(bool vim, app::VimMode mode, const ui::keys::KeyPress& key) {
    char letter = key.chord_letter();
    if (letter == 0)
        return std::nullopt;
    const gui::Modifiers& held = key.held;
    if (held.control && !held.shift) {
        // Plain Control chords are answered here for vim only; the standard profile gets nothing
        // from this branch.
        if (!vim || held.alt)
            return std::nullopt;
        // Relies on the order of VimMode: Visual and every mode declared after it count as visual.
        bool visual = mode >= app::VimMode::Visual;
        if (letter == 'x' && visual)
            return Command::Cut;
        if (letter == 'c' && visual)
            return Command::Copy;
        // Outside Insert mode Control+V is not claimed, which leaves it to vim's own meaning.
        if (letter == 'v' && mode == app::VimMode::Insert)
            return Command::Paste;
        return std::nullopt;
    }
    // With Shift held the profile and the mode play no part, so these four work everywhere.
    if (held.control && held.shift) {
        switch (letter) {
        case 'a':
            return Command::SelectAll;
        case 'c':
            return Command::Copy;
        case 'v':
            return Command::Paste;
        case 'x':
            return Command::Cut;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Lets the menu code move through or activate entries, and returns a command only when one was
// activated. The caller has to run it.
std::optional<Command> handle_key(app::EditorApp& app, const ui::keys::KeyPress& key) {
    auto menus = menu_specs(app);
    auto activated = ui::menu::handle_key(app.menu_state, menus, key.key);
    if (!activated)
        return std::nullopt;
    if (const auto* command = std::get_if<app::msg::MenuCommand>(&*activated))
        return command->command;
    return std::nullopt;
}

} // namespace editor::modes::menu
