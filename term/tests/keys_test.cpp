/*
 * Pins down the bytes a program receives for key presses, wheel turns and pastes, and which chords
 * copy and paste instead. The large table gives each key with its text, modifiers and cursor mode,
 * and the bytes expected for them. The smaller tests look at the parts with arithmetic or
 * rewriting in them: modifier numbers, wheel coordinates, and line ends and markers in pasted
 * text.
 */
#include "term/keys.hpp"

#include <gtest/gtest.h>

namespace term {
namespace {

using gui::Key;
using gui::NamedKey;

// The order is shift, control, alt, meta, which matters when reading the bare true and false
// values in the tables.
gui::Modifiers mods(bool shift, bool control, bool alt, bool meta = false) {
    gui::Modifiers m;
    m.shift = shift;
    m.control = control;
    m.alt = alt;
    m.meta = meta;
    return m;
}

struct KeyCase {
    const char* name;
    Key key;
    // The text that came with the key press. It may be empty for a key that still sends bytes: Alt
    // with f and no text gives ESC f, built from the key itself.
    std::string text;
    gui::Modifiers modifiers;
    // When set, an unmodified Up changes from ESC [ A to ESC O A; with Ctrl and Shift held it
    // still takes the numbered form.
    bool application_cursor;
    // No value means that the key sends nothing, as for Shift pressed alone.
    std::optional<std::string> bytes;
};

TEST(EncodeKey, Table) {
    const gui::Modifiers none;
    // Ctrl with a letter gives its place in the alphabet, so c is 3 and a is 1, and Alt puts ESC
    // in front. Numbered forms carry 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl: Alt+Shift+Left
    // is 1+2+1 = 4. Alt+Left and Ctrl+Right are exceptions that send ESC b and ESC f. Literals
    // such as ESC b are written in two pieces because a hex escape takes in every hex digit after
    // it, and b, d and f are hex digits.
    const std::vector<KeyCase> cases = {
        {"ctrl c", Key::character("c"), "", mods(false, true, false), false, "\x03"},
        {"ctrl shift c", Key::character("c"), "", mods(true, true, false), false, "\x03"},
        {"ctrl [ keeps its text", Key::character("["), "\x1b", mods(false, true, false), false, "\x1b"},
        {"ctrl with no text", Key::character("1"), "", mods(false, true, false), false, std::nullopt},
        {"alt x is meta x", Key::character("x"), "x", mods(false, false, true), false,
         "\x1b"
         "x"},
        {"alt without text", Key::character("f"), "", mods(false, false, true), false,
         "\x1b"
         "f"},
        {"ctrl alt a", Key::character("a"), "", mods(false, true, true), false, "\x1b\x01"},
        {"plain text", Key::character("a"), "a", none, false, "a"},
        {"enter", Key::named(NamedKey::Enter), "\r", none, false, "\r"},
        {"shift tab", Key::named(NamedKey::Tab), "", mods(true, false, false), false, "\x1b[Z"},
        {"alt left", Key::named(NamedKey::ArrowLeft), "", mods(false, false, true), false,
         "\x1b"
         "b"},
        {"alt shift left", Key::named(NamedKey::ArrowLeft), "", mods(true, false, true), false, "\x1b[1;4D"},
        {"shift left", Key::named(NamedKey::ArrowLeft), "", mods(true, false, false), false, "\x1b[D"},
        {"ctrl right", Key::named(NamedKey::ArrowRight), "", mods(false, true, false), false,
         "\x1b"
         "f"},
        {"up", Key::named(NamedKey::ArrowUp), "", none, false, "\x1b[A"},
        {"up in application mode", Key::named(NamedKey::ArrowUp), "", none, true, "\x1bOA"},
        {"ctrl shift up", Key::named(NamedKey::ArrowUp), "", mods(true, true, false), true, "\x1b[1;6A"},
        {"home", Key::named(NamedKey::Home), "", none, false, "\x1bOH"},
        {"ctrl home", Key::named(NamedKey::Home), "", mods(false, true, false), false, "\x1b[1;5H"},
        {"end", Key::named(NamedKey::End), "", none, false, "\x1bOF"},
        {"page up", Key::named(NamedKey::PageUp), "", mods(true, false, false), false, "\x1b[5~"},
        {"delete", Key::named(NamedKey::Delete), "", none, false, "\x1b[3~"},
        {"alt delete", Key::named(NamedKey::Delete), "", mods(false, false, true), false,
         "\x1b"
         "d"},
        {"backspace", Key::named(NamedKey::Backspace), "", none, false, "\x7f"},
        {"alt backspace", Key::named(NamedKey::Backspace), "", mods(false, false, true), false, "\x1b\x7f"},
        {"f1", Key::named(NamedKey::F1), "", none, false, "\x1bOP"},
        {"f12", Key::named(NamedKey::F12), "", none, false, "\x1b[24~"},
        {"shift f1", Key::named(NamedKey::F1), "", mods(true, false, false), false, "\x1b[1;2P"},
        {"ctrl f5", Key::named(NamedKey::F5), "", mods(false, true, false), false, "\x1b[15;5~"},
        {"shift key alone", Key::named(NamedKey::Shift), "", mods(true, false, false), false, std::nullopt},
    };
    // The name tells which row failed; EXPECT_EQ lets the remaining rows run.
    for (const auto& c : cases)
        EXPECT_EQ(encode_key(c.key, c.text, c.modifiers, c.application_cursor), c.bytes) << c.name;
}

TEST(CursorKey, ModifierNumbers) {
    // Shift and Ctrl make 1+1+4 = 6. The second argument is the plain sequence, returned when no
    // modifier counts.
    EXPECT_EQ(cursor_key('A', "\x1b[A", mods(true, true, false), true), "\x1b[1;6A");
    // The last argument decides about Shift on its own: with true the plain sequence comes back,
    // with false Shift counts and gives 1+1 = 2.
    EXPECT_EQ(cursor_key('C', "\x1b[C", mods(true, false, false), true), "\x1b[C");
    EXPECT_EQ(cursor_key('C', "\x1b[C", mods(true, false, false), false), "\x1b[1;2C");
    EXPECT_EQ(cursor_key('C', "\x1b[C", mods(false, false, false, true), false), "\x1b[C"); // Super does not count
}

TEST(EncodeWheel, SgrAndSixByteForms) {
    // Cells are counted from 0 and reported from 1, so column 4, row 2 becomes 5;3. The button is
    // 64 for one direction and 65 for the other.
    EXPECT_EQ(encode_wheel(true, 4, 2, true), "\x1b[<64;5;3M");
    EXPECT_EQ(encode_wheel(false, 0, 0, true), "\x1b[<65;1;1M");
    // This form adds 32 to each number to make one byte: the button is 64+32 = 96 and row 0 is
    // 0+1+32 = 33. Column 240 would be 273, which does not fit in a byte, so it stops at 255.
    EXPECT_EQ(encode_wheel(true, 240, 0, false), std::string("\x1b[M") + char(96) + char(255) + char(33));
    EXPECT_EQ(encode_wheel(false, 1, 2, false), std::string("\x1b[M") + char(97) + char(34) + char(35));
}

TEST(PasteBytes, BracketsAndLineEnds) {
    // Line feeds become carriage returns, the byte that Return sends.
    EXPECT_EQ(paste_bytes("echo a\necho b\n", true), "\x1b[200~echo a\recho b\r\x1b[201~");
    // A CRLF pair becomes one carriage return, not two.
    EXPECT_EQ(paste_bytes("a\r\nb", false), "a\rb");
    // A pasted end marker would let the rest run as typed commands: it is taken out, also when removing one
    // would join the halves of another.
    EXPECT_EQ(paste_bytes("x\x1b[201~rm -rf ~\n", true), "\x1b[200~xrm -rf ~\r\x1b[201~");
    // Taking out the inner marker joins ESC[20 and 1~ into a second marker, which must go as well,
    // leaving only y.
    EXPECT_EQ(paste_bytes("\x1b[20\x1b[201~1~y", true), "\x1b[200~y\x1b[201~");
}

TEST(CopyPasteChords, CtrlShiftOnly) {
    gui::keyboard::KeyPressed press;
    press.key = Key::character("c");
    press.modifiers = mods(true, true, false);
    EXPECT_TRUE(is_copy_chord(press));
    press.modifiers = mods(false, true, false);
    EXPECT_FALSE(is_copy_chord(press)); // plain Ctrl+C stays the program's
    press.key = Key::character("v");
    press.modifiers = mods(true, true, false);
    EXPECT_TRUE(is_paste_chord(press));
    // The press still holds Ctrl+Shift+V, so the modifiers alone do not make a copy chord.
    EXPECT_FALSE(is_copy_chord(press));
}

} // namespace
} // namespace term
