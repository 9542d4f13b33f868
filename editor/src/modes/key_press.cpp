#include <editor/modes/key_press.hpp>

#include <ui/keys/control_chords.hpp>

#include <cctype>

namespace editor::modes {

namespace {

bool is_ascii_letter_or_digit(const std::string& key) {
    return key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])) != 0;
}

} // namespace

ui::keys::KeyPress key_press(const gui::keyboard::KeyPressed& pressed, app::KeymapProfile profile) {
    ui::keys::KeyPress press = ui::keys::key_press(pressed);
    const gui::Modifiers& raw = pressed.modifiers;
    bool character = pressed.key.as_character() != nullptr;
    if (profile == app::KeymapProfile::Standard) {
        press.mods = ui::keys::KeyMods{raw.shift, raw.control, raw.alt, raw.control};
    } else if (raw.control && raw.shift && character) {
        // ⌘ is Control+Shift here; Alt stands for the chord's own ⇧ or ⌥.
        press.mods = ui::keys::KeyMods{raw.alt, false, raw.alt, true};
    } else {
        press.mods = ui::keys::KeyMods{raw.shift, raw.control, raw.alt, false};
    }
    // A chord names a letter or digit as the layout types it and any other key where it sits:
    // Control+Shift+/ is ⌘/ although the layout reports "?".
    if (press.mods.command && character && !is_ascii_letter_or_digit(*pressed.key.as_character()))
        if (auto us = ui::keys::us_key_text(pressed.physical.code))
            press.key = gui::Key::character(std::string(*us));
    return press;
}

} // namespace editor::modes
