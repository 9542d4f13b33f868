/*
 * Turns key presses, wheel steps and pasted text into the bytes a terminal program reads.
 * encode_key sends named keys through named_key, which uses arrow, cursor_key and function_key for
 * their escape sequences; character keys become text or control bytes, with ESC in front for Alt.
 * Nothing is kept between calls: the terminal's modes come in as arguments.
 */
#include "term/keys.hpp"

#include <ui/keys/control_chords.hpp>
#include <ui/keys/key_chord.hpp>

#include <algorithm>

namespace term {
namespace {

constexpr std::string_view KEY_ESC = "\x1b";

// The modifier parameter of xterm's sequences: 1 for none, plus 1 for Shift, 2 for Alt and 4 for
// Control, so Ctrl+Shift is 6. Command (meta) isn't counted; named_key handles it separately.
int modifier_number(const gui::Modifiers& m) {
    return 1 + (m.shift ? 1 : 0) + (m.alt ? 2 : 0) + (m.control ? 4 : 0);
}

// Ctrl with a letter is its control byte; any other character keeps its text.
std::optional<std::string> control_character(const std::string& character, std::string_view text) {
    if (character.empty())
        return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(character.front());
    const unsigned char upper = (first >= 'a' && first <= 'z') ? static_cast<unsigned char>(first - 32) : first;
    // Both cases give the same byte: 'c' becomes 'C', and 67 - 65 + 1 is 3, the interrupt
    // character.
    if (upper >= 'A' && upper <= 'Z')
        return std::string(1, static_cast<char>(upper - 'A' + 1));
    if (!text.empty())
        return std::string(text);
    return std::nullopt;
}

std::string arrow(char final_char, const gui::Modifiers& m, bool application_cursor) {
    // Only an unmodified arrow takes the ESC O form. With Shift alone cursor_key gives the plain
    // ESC [ A even in application mode, and Ctrl+Up gives ESC [1;5A.
    if (application_cursor && modifier_number(m) == 1)
        return std::string(KEY_ESC) + "O" + final_char;
    return cursor_key(final_char, std::string(KEY_ESC) + "[" + final_char, m, true);
}

// F1 to F4 as SS3 P…S, the rest as ESC [ n ~; with modifiers ESC [1;m P…S and ESC [ n ; m ~, as the terminal
// description lists them (kf13 and up).
std::optional<std::string> function_key(gui::NamedKey key, int m) {
    // The numbers for F5 to F12, which skip 16 and 22. F5 has index 4 and takes the first entry,
    // so Shift+F5 is ESC [15;2~. The index relies on F1 to F12 being consecutive in NamedKey.
    static constexpr int NUMBERS[] = {15, 17, 18, 19, 20, 21, 23, 24};
    const int index = static_cast<int>(key) - static_cast<int>(gui::NamedKey::F1);
    if (index < 0 || index >= 12)
        return std::nullopt;
    const std::string modifier = m == 1 ? std::string() : ";" + std::to_string(m);
    if (index < 4) {
        const char final_char = static_cast<char>('P' + index);
        return m == 1 ? std::string(KEY_ESC) + "O" + final_char : std::string(KEY_ESC) + "[1" + modifier + final_char;
    }
    return std::string(KEY_ESC) + "[" + std::to_string(NUMBERS[index - 4]) + modifier + "~";
}

std::optional<std::string> named_key(gui::NamedKey key, std::string_view text, const gui::Modifiers& m,
                                     bool application_cursor) {
    using gui::NamedKey;
    const bool command = m.meta;
    const int n = modifier_number(m);
    const std::string csi = std::string(KEY_ESC) + "[";
    switch (key) {
    case NamedKey::Enter:
        return std::string("\r");
    case NamedKey::Tab:
        return (!m.control && m.shift) ? csi + "Z" : std::string("\t");
    case NamedKey::Space:
        return std::string(" ");
    case NamedKey::Escape:
        return std::string(KEY_ESC);
    case NamedKey::ArrowUp:
        return arrow('A', m, application_cursor);
    case NamedKey::ArrowDown:
        return arrow('B', m, application_cursor);
    case NamedKey::ArrowRight:
        // Command with a sideways arrow sends the same bytes as End or Home. Control or Alt
        // without Shift sends ESC f or ESC b, which line editors read as a move by one word; with
        // Shift held the arrow keeps its numbered form, ESC [1;6C for Ctrl+Shift+Right.
        if (command)
            return std::string(KEY_ESC) + "OF";
        if ((m.control || m.alt) && !m.shift)
            return std::string(KEY_ESC) + "f";
        return arrow('C', m, application_cursor);
    case NamedKey::ArrowLeft:
        if (command)
            return std::string(KEY_ESC) + "OH";
        if ((m.control || m.alt) && !m.shift)
            return std::string(KEY_ESC) + "b";
        return arrow('D', m, application_cursor);
    case NamedKey::Home:
        return n == 1 ? std::string(KEY_ESC) + "OH" : csi + "1;" + std::to_string(n) + "H";
    case NamedKey::End:
        return n == 1 ? std::string(KEY_ESC) + "OF" : csi + "1;" + std::to_string(n) + "F";
    case NamedKey::PageUp:
        return csi + "5~";
    case NamedKey::PageDown:
        return csi + "6~";
    case NamedKey::Insert:
        return csi + "2~";
    case NamedKey::Delete:
        return m.alt ? std::string(KEY_ESC) + "d" : csi + "3~";
    case NamedKey::Backspace:
        // Byte 0x15 is Ctrl+U, which shells commonly read as erasing the line back from the
        // cursor.
        if (command)
            return std::string("\x15");
        return m.alt ? std::string(KEY_ESC) + "\x7f" : std::string("\x7f");
    default:
        break;
    }
    // The function keys come before the text, so text that arrives with F1 to F12 is ignored. A
    // key with neither a sequence nor text gives none, and nothing is sent.
    if (auto f = function_key(key, n))
        return f;
    if (!text.empty())
        return std::string(text);
    return std::nullopt;
}

} // namespace

std::string cursor_key(char final_char, std::string_view plain, const gui::Modifiers& modifiers,
                       bool shift_keeps_plain) {
    const int m = modifier_number(modifiers);
    // With shift_keeps_plain, Shift alone doesn't change the sequence; together with Alt or
    // Control it still counts in the number.
    if (shift_keeps_plain && modifiers.shift && !modifiers.alt && !modifiers.control)
        return std::string(plain);
    if (m == 1)
        return std::string(plain);
    return std::string(KEY_ESC) + "[1;" + std::to_string(m) + final_char;
}

std::optional<std::string> encode_key(const gui::Key& key, std::string_view text, const gui::Modifiers& modifiers,
                                      bool application_cursor) {
    if (const auto* named = std::get_if<gui::NamedKey>(&key.value))
        return named_key(*named, text, modifiers, application_cursor);
    // A key that isn't a NamedKey must hold a string here, as std::get throws otherwise.
    const std::string& character = std::get<std::string>(key.value);
    std::optional<std::string> bytes;
    if (modifiers.control)
        bytes = control_character(character, text);
    else if (!text.empty())
        bytes = std::string(text);
    else if (modifiers.alt && !character.empty())
        bytes = character; // Alt chords type no text of their own
    // Alt is the terminal's Meta: ESC before the character, which shells and editors read as a word command.
    if (bytes && modifiers.alt)
        bytes->insert(0, KEY_ESC);
    return bytes;
}

// Column and row count from 0 and are sent counting from 1: wheel up at column 4, row 9 is ESC
// [<64;5;10M in the SGR form.
std::string encode_wheel(bool up, std::uint32_t col, std::uint32_t row, bool sgr) {
    if (sgr)
        return std::string(KEY_ESC) + "[<" + (up ? "64" : "65") + ";" + std::to_string(col + 1) + ";" +
               std::to_string(row + 1) + "M";
    std::string out = std::string(KEY_ESC) + "[M";
    // The older form has one byte per value, each raised by 32: button 64 becomes 96, and column 4
    // becomes 4 + 1 + 32 = 37. Positions from 222 on all send 255, the largest a byte can hold.
    out += static_cast<char>(up ? 96 : 97);
    out += static_cast<char>(std::min<std::uint32_t>(col + 33, 255));
    out += static_cast<char>(std::min<std::uint32_t>(row + 33, 255));
    return out;
}

std::string paste_bytes(std::string_view text, bool bracketed) {
    static constexpr std::string_view END = "\x1b[201~";
    std::string body;
    body.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each line break becomes the one carriage return that Enter sends, with CR LF taken as a
        // single break: "a\r\nb\nc" becomes "a\rb\rc".
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            body += '\r';
        } else if (text[i] == '\n') {
            body += '\r';
        } else {
            body += text[i];
        }
    }
    if (!bracketed)
        return body;
    // Removing one marker may join the pieces of another, so repeat until none is left.
    for (auto at = body.find(END); at != std::string::npos; at = body.find(END, at > 5 ? at - 5 : 0))
        body.erase(at, END.size());
    return "\x1b[200~" + body + std::string(END);
}

bool is_copy_chord(const gui::keyboard::KeyPressed& press) {
    // Being static, the chord is made from its label on the first call only.
    static const ui::keys::KeyChord copy = ui::keys::chord_of_label(1, "⌘C");
    return ui::keys::pressed_as_typed(press, copy);
}
bool is_paste_chord(const gui::keyboard::KeyPressed& press) {
    static const ui::keys::KeyChord paste = ui::keys::chord_of_label(1, "⌘V");
    return ui::keys::pressed_as_typed(press, paste);
}

} // namespace term
