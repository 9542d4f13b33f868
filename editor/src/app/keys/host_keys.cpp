// Keys while a host page is active or the File Manager writes the focused document: the document
// gets none of them; a few application chords, tab navigation and the vim ":" tab commands work.

#include "input.hpp"

#include <editor/app/editor_app.hpp>

#include <core/utf8_edit.hpp>

#include <array>
#include <string_view>
#include <utility>

namespace editor::app {

namespace {

using gui::NamedKey;

// Turns key presses into application commands when no document may receive them. An open
// host_command_line takes each press first and lives in the application between presses, until
// Enter or Escape closes it. Without one, a press is tried as F10, Control+Tab, a command chord
// and finally the ":" that opens the line. Two fixed tables translate the typed text, and
// run_menu_command carries out the match.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The whole text must match, including case, so "tabe name" finds nothing.
std::optional<Command> tab_command(std::string_view typed) {
    static constexpr std::array<std::pair<std::string_view, Command>, 9> commands{{
        {"q", Command::CloseTab},
        {"q!", Command::CloseTab},
        {"tabc", Command::CloseTab},
        {"tabn", Command::NextTab},
        {"tabnext", Command::NextTab},
        {"tabp", Command::PreviousTab},
        {"tabprevious", Command::PreviousTab},
        {"tabe", Command::NewTab},
        {"tabnew", Command::NewTab},
    }};
    for (const auto& [name, id] : commands)
        if (name == typed)
            return id;
    return std::nullopt;
}

// The lookup is case-sensitive, so letters are listed in both cases to work with Shift or Caps
// Lock as well.
std::optional<Command> application_chord(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, Command>, 16> chords{{
        {"+", Command::ZoomIn},
        {"=", Command::ZoomIn},
        {"-", Command::ZoomOut},
        {"0", Command::ResetZoom},
        {",", Command::Settings},
        {"/", Command::Help},
        {"o", Command::Open},
        {"O", Command::Open},
        {"q", Command::Quit},
        {"Q", Command::Quit},
        {"t", Command::NewTab},
        {"T", Command::NewTab},
        {"w", Command::ClosePane},
        {"W", Command::ClosePane},
        {"[", Command::PreviousTab},
        {"]", Command::NextTab},
    }};
    for (const auto& [key, id] : chords)
        if (key == text)
            return id;
    return std::nullopt;
}

// Printable characters of a key's text; control characters type nothing.
std::string printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fall under the "<
        // 32" test, losing accented letters.
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 32 || byte == 127)
            continue;
        // C1 controls are U+0080..U+009F: C2 80..C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

Task host_or_locked_key(EditorApp& app, const ui::keys::KeyPress& key) {
    if (app.host_command_line) {
        // The line is taken out and closed up front, so Enter and Escape just return and a command
        // runs with the line already closed. Other keys store the changed line again below.
        std::string line = std::move(*app.host_command_line);
        app.host_command_line.reset();
        if (key.is(NamedKey::Enter)) {
            if (auto command = tab_command(trimmed(line)))
                return run_menu_command(app, *command);
            return Task::none();
        }
        if (key.is(NamedKey::Escape))
            return Task::none();
        if (key.is(NamedKey::Backspace)) {
            core::utf8::drop_last_char(line);
        } else {
            line += printable(key.text);
        }
        app.host_command_line = std::move(line);
        return Task::none();
    }
    if (key.is(NamedKey::F10)) {
        if (app.menu_bar_shown)
            app.menu_state = ui::menu::bar_state::Open{0, std::nullopt};
        return Task::none();
    }
    // Must precede the named-key return below, which would swallow Tab.
    if (key.held.control && key.is(NamedKey::Tab))
        return run_menu_command(app, key.held.shift ? Command::PreviousTab : Command::NextTab);
    if (key.named())
        return Task::none();
    const std::string typed = key.character();
    if (key.mods.command) {
        // With Control held, a key's text can be a control character, which matches no table
        // entry; the shifted form is used then.
        std::string chord = key.text.empty() || ui::keys::has_control_character(key.text) ? key.shifted : key.text;
        if (chord.empty())
            chord = std::string(1, key.chord_letter());
        if (auto command = application_chord(chord))
            return run_menu_command(app, *command);
        // A second lookup by chord letter serves keys whose text is not in the table.
        if (auto command = application_chord(std::string(1, key.chord_letter())))
            return run_menu_command(app, *command);
        return Task::none();
    }
    // The ":" itself is not stored, which is why the command table has none. A locked document
    // does not open the line.
    if (app.keymap_profile == KeymapProfile::Vim && app.active_is_host_tab() && typed == ":")
        app.host_command_line = std::string();
    return Task::none();
}

} // namespace editor::app
