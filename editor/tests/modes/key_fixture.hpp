/*
 * Builds key events and feeds them to the editor's update function, so tests cover the path from a
 * key press to the changed document. The builders fill in the logical key, the modified key, the
 * modifiers and the text; press hands one to the editor and returns the resulting task, which the
 * clipboard helpers can search. Physical key codes are left at their default, so a test that
 * depends on key position sets them itself.
 */
#pragma once

// Drives an editor with key presses as the window would send them.

#include "../app/app_fixtures.hpp"

#include <editor/app/editor_app.hpp>

#include <gui/event.hpp>

#include <cctype>
#include <string>
#include <string_view>

namespace editor::testing {

inline gui::keyboard::KeyPressed named_press(gui::NamedKey key, gui::Modifiers mods = {}) {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::named(key);
    press.modified_key = press.key;
    press.modifiers = mods;
    // Space is the one named key given text here, and with Control it carries none.
    if (key == gui::NamedKey::Space && !mods.control)
        press.text = " ";
    return press;
}

// A character key; upper-case ASCII letters are typed with Shift. With Control the text is what X11
// delivers: a control character for letters, nothing else.
inline gui::keyboard::KeyPressed char_press(std::string text, gui::Modifiers mods = {}) {
    gui::keyboard::KeyPressed press;
    std::string base = text;
    // For "S" this gives key "s", modified key "S" and Shift, so callers need not pass Shift for
    // capitals. Only single bytes are tested, so É keeps its case and gets no Shift.
    if (text.size() == 1 && std::isupper(static_cast<unsigned char>(text[0]))) {
        mods.shift = true;
        base[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    press.key = gui::Key::character(base);
    press.modified_key = gui::Key::character(text);
    press.modifiers = mods;
    // With Control, s becomes 's' - 'a' + 1 = 19, while ? and multi-byte characters leave the text
    // unset.
    if (!mods.control)
        press.text = text;
    else if (base.size() == 1 && std::isalpha(static_cast<unsigned char>(base[0])))
        press.text = std::string(1, static_cast<char>(base[0] - 'a' + 1));
    return press;
}

inline gui::Modifiers ctrl(bool shift = false, bool alt = false) {
    gui::Modifiers m;
    m.control = true;
    m.shift = shift;
    m.alt = alt;
    return m;
}

inline gui::Modifiers with_shift(bool alt = false) {
    gui::Modifiers m;
    m.shift = true;
    m.alt = alt;
    return m;
}

inline app::Task press(app::EditorApp& editor, gui::keyboard::KeyPressed key) {
    return app::update(editor, app::msg::KeyEvent{gui::keyboard::Event(std::move(key))});
}

// Types every character of a UTF-8 text as its own key.
inline void type_text(app::EditorApp& editor, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xC3 of é means 2 bytes, 0xE6 of 日 means 3. The
        // text must be valid UTF-8, since a stray continuation byte would be taken for a 2-byte
        // lead.
        std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string one(text.substr(i, n));
        i += n;
        if (one == "\n")
            press(editor, named_press(gui::NamedKey::Enter));
        else
            press(editor, char_press(one));
    }
}

inline app::EditorApp editor_with(std::string_view content, app::KeymapProfile profile) {
    auto doc = text::TextDocument::from_text(content);
    EXPECT_TRUE(doc.has_value());
    app::EditorApp editor = app::EditorApp::with_document(std::move(*doc), std::nullopt);
    editor.keymap_profile = profile;
    return editor;
}

inline std::string text_of(const app::EditorApp& editor) {
    return editor.active_document().text()->buffer().text().to_string();
}

inline std::size_t caret_of(const app::EditorApp& editor) {
    return editor.active_pane().caret().value;
}

// The clipboard text a task writes, if it writes one.
inline std::optional<std::string> clipboard_written(const app::Task& task) {
    // The first write wins if a task holds several.
    for (const auto& action : task.actions())
        if (const auto* write = std::get_if<gui::TaskAction::ClipboardWrite>(&action.kind))
            return write->text;
    return std::nullopt;
}

inline bool reads_clipboard(const app::Task& task) {
    for (const auto& action : task.actions())
        if (std::holds_alternative<gui::TaskAction::ClipboardRead>(action.kind))
            return true;
    return false;
}

} // namespace editor::testing
