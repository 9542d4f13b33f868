#include <editor/modes/key_press.hpp>

#include <ui/keys/control_chords.hpp>

#include <cctype>

namespace editor::modes {

namespace {

bool is_ascii_letter_or_digit(const std::string& key) {
    return key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])) != 0;
}

const gui::Key& escape_key() {
    static const gui::Key escape = gui::Key::named(gui::NamedKey::Escape);
    return escape;
}

} // namespace

ui::keys::KeyPress key_press(const gui::keyboard::KeyPressed& pressed, app::KeymapProfile profile) {
    const gui::Key* key = &pressed.key;
    const std::string* shifted = &ui::keys::shifted_text(pressed);
    const std::string* text = &pressed.text;
    gui::Modifiers raw = pressed.modifiers;
    // Control+[ is Escape, as on a terminal.
    if (raw.control && key->as_character() != nullptr && *key->as_character() == "[") {
        key = &escape_key();
        shifted = &ui::keys::no_text();
        text = &ui::keys::no_text();
        raw.control = false;
    }
    const bool character = key->as_character() != nullptr;
    ui::keys::KeyMods mods;
    if (profile == app::KeymapProfile::Standard) {
        mods = ui::keys::KeyMods{raw.shift, raw.control, raw.alt, raw.control};
    } else if (raw.control && raw.shift && character) {
        // ⌘ is Control+Shift here; Alt stands for the chord's own ⇧ or ⌥.
        mods = ui::keys::KeyMods{raw.alt, false, raw.alt, true};
    } else {
        mods = ui::keys::KeyMods{raw.shift, raw.control, raw.alt, false};
    }
    // A chord names a letter or digit as the layout types it and any other key where it sits:
    // Control+Shift+/ is ⌘/ although the layout reports "?".
    if (mods.command && character && !is_ascii_letter_or_digit(*key->as_character()))
        if (const gui::Key* us = ui::keys::us_key(pressed.physical.code))
            key = us;
    return ui::keys::KeyPress{*key, *shifted, *text, mods, raw, pressed.physical};
}

} // namespace editor::modes
