/*
 * Converts toolkit key events into KeyPress values and works out which text or letter a press
 * stands for. Both key_press overloads fill the same fields; the one without an event has no typed
 * text and uses the key's own character as the shifted text.
 */
#include <ui/keys/key_press.hpp>

#include <cctype>

namespace ui::keys {

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// Typed text wins unless it is empty or holds a control character: with text "\x01" and shifted
// "a" the result is "a".
std::string KeyPress::character() const {
    if (!text.empty() && !has_control_character(text))
        return text;
    if (!shifted.empty() && !has_control_character(shifted))
        return shifted;
    return {};
}

// Returns 0 for named keys and for characters longer than one byte.
char KeyPress::chord_letter() const {
    const std::string* c = key.as_character();
    if (c == nullptr || c->size() != 1)
        return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>((*c)[0])));
}

// Being static, this string can be returned by reference.
const std::string& no_text() {
    static const std::string empty;
    return empty;
}

// The reference may point into the event, so it must not outlive it.
const std::string& shifted_text(const gui::keyboard::KeyPressed& pressed) {
    if (const std::string* shifted = pressed.modified_key.as_character())
        return *shifted;
    if (const std::string* own = pressed.key.as_character())
        return *own;
    return no_text();
}

namespace {

KeyMods command_reading(const gui::Modifiers& raw) {
    return KeyMods{raw.shift, raw.control, raw.alt, raw.command()};
}

} // namespace

KeyPress key_press(const gui::keyboard::KeyPressed& pressed) {
    return KeyPress{pressed.key,       shifted_text(pressed), pressed.text, command_reading(pressed.modifiers),
                    pressed.modifiers, pressed.physical};
}

KeyPress key_press(const gui::Key& key, gui::Modifiers held, gui::PhysicalKey physical) {
    const std::string* own = key.as_character();
    return KeyPress{key, own != nullptr ? *own : no_text(), no_text(), command_reading(held), held, physical};
}

} // namespace ui::keys
