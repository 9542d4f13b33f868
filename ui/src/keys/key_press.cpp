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

std::string KeyPress::character() const {
    if (!text.empty() && !has_control_character(text))
        return text;
    if (!shifted.empty() && !has_control_character(shifted))
        return shifted;
    return {};
}

char KeyPress::chord_letter() const {
    const std::string* c = key.as_character();
    if (c == nullptr || c->size() != 1)
        return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>((*c)[0])));
}

KeyPress KeyPress::named_key(gui::NamedKey named, KeyMods mods) {
    KeyPress press;
    press.key = gui::Key::named(named);
    press.mods = mods;
    if (named == gui::NamedKey::Space)
        press.text = " ";
    return press;
}

KeyPress KeyPress::typed(std::string text, KeyMods mods) {
    KeyPress press;
    std::string lowered = text;
    if (lowered.size() == 1)
        lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    press.key = gui::Key::character(lowered);
    press.shifted = text;
    press.mods = mods;
    if (!mods.control && !mods.command)
        press.text = std::move(text);
    return press;
}

KeyPress key_press(const gui::keyboard::KeyPressed& pressed) {
    KeyPress press;
    press.key = pressed.key;
    press.held = pressed.modifiers;
    press.physical = pressed.physical;
    if (const std::string* shifted = pressed.modified_key.as_character())
        press.shifted = *shifted;
    else if (const std::string* own = pressed.key.as_character())
        press.shifted = *own;
    press.text = pressed.text;
    const gui::Modifiers& raw = pressed.modifiers;
    press.mods = KeyMods{raw.shift, raw.control, raw.alt, raw.command()};
    return press;
}

} // namespace ui::keys
