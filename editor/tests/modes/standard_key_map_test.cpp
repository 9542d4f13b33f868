/*
 * Feeds simulated key presses to an editor and checks the text, caret, selection, undo steps and
 * clipboard traffic they leave behind. Tests build an editor from a string, place the caret with
 * keys or through an EditContext, then send input with type_text and press; each key acts on the
 * state the previous one left, so the order of calls matters. A paste takes two steps: the chord
 * only asks for the clipboard, and the text goes in when the test sends a ClipboardText message.
 * The last test swaps the document's content for raw bytes and runs one table of keys under both
 * key map profiles.
 */
#include "key_fixture.hpp"

#include <editor/modes/find_bar.hpp>

#include <fmt/format.h>

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using app::KeymapProfile;
using gui::NamedKey;

app::EditorApp standard(std::string_view text) {
    return editor_with(text, KeymapProfile::Standard);
}

TEST(StandardKeyMap, TypedTextIsOneUndoStepUntilANamedKey) {
    auto editor = standard("");
    type_text(editor, "ab c");
    EXPECT_EQ(text_of(editor), "ab c");
    // The arrow key ends the first typing run, so "X" becomes an undo step of its own. The first
    // Ctrl+Z therefore takes back only "X" and the second the whole of "ab c".
    press(editor, named_press(NamedKey::ArrowLeft));
    type_text(editor, "X");
    EXPECT_EQ(text_of(editor), "ab Xc");
    press(editor, char_press("z", ctrl()));
    EXPECT_EQ(text_of(editor), "ab c");
    press(editor, char_press("z", ctrl()));
    EXPECT_EQ(text_of(editor), "");
    // The shifted chord redoes one step, which brings back all of "ab c" at once.
    press(editor, char_press("z", ctrl(true)));
    EXPECT_EQ(text_of(editor), "ab c");
}

// The two backslash cases show that escaping depends on the run before the caret: after one
// backslash "(" stays single, while in a run of two the second is itself escaped, so "(" is paired
// again and the caret lands at 3, between the brackets.
TEST(StandardKeyMap, AutoPairingAndPairBackspace) {
    struct Case {
        std::string before;
        std::size_t caret;
        std::string typed;
        std::string after;
        std::size_t caret_after;
    } cases[] = {
        {"", 0, "(", "()", 1},         {"x", 0, "(", "(x", 1}, // before a word character only the opener
        {"a", 1, "\"", "a\"", 2},                              // a quote after a word character stays single
        {"()", 1, ")", "()", 2},                               // the closer steps over
        {"\\", 1, "(", "\\(", 2},                              // escaped
        {"\\\\", 2, "(", "\\\\()", 3},
    };
    for (const auto& c : cases) {
        auto editor = standard(c.before);
        modes::EditContext ctx = editor.context();
        ctx.select(text::CharOffset(c.caret), text::CharOffset(c.caret));
        type_text(editor, c.typed);
        EXPECT_EQ(text_of(editor), c.after) << c.before << " + " << c.typed;
        EXPECT_EQ(caret_of(editor), c.caret_after) << c.before << " + " << c.typed;
    }
    auto editor = standard("");
    type_text(editor, "(");
    // The caret stands between "(" and the ")" that was added for it, so one Backspace removes
    // both.
    press(editor, named_press(NamedKey::Backspace));
    EXPECT_EQ(text_of(editor), "");
    press(editor, named_press(NamedKey::Backspace)); // at offset 0 nothing happens
    EXPECT_EQ(text_of(editor), "");
}

TEST(StandardKeyMap, EnterKeepsIndentationAndSplitsBraces) {
    auto editor = standard("    x");
    press(editor, named_press(NamedKey::End));
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "    x\n    ");
    // Four spaces, "x" and the line break make 6 characters, and the copied indent of 4 puts the
    // caret at 10.
    EXPECT_EQ(caret_of(editor), 10u);

    // On a line of nothing but white space the indent moves to the new line, and the line left
    // behind ends up empty instead of keeping trailing spaces.
    auto blank = standard("   ");
    press(blank, named_press(NamedKey::End));
    press(blank, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(blank), "\n   ");
}

TEST(StandardKeyMap, ShiftArrowsSelectAndTypingReplacesTheSelection) {
    auto editor = standard("hello world");
    press(editor, named_press(NamedKey::End, with_shift()));
    EXPECT_EQ(editor.active_pane().selection.anchor.value, 0u);
    EXPECT_EQ(caret_of(editor), 11u);
    type_text(editor, "é日本");
    EXPECT_EQ(text_of(editor), "é日本");
    // Offsets count characters, not bytes: the three typed characters take 8 bytes in UTF-8, yet
    // the caret is at 3.
    EXPECT_EQ(caret_of(editor), 3u);
}

TEST(StandardKeyMap, ClipboardChordsCutCopyAndPasteCrLfText) {
    auto editor = standard("one\ntwo\n");
    // Copy with nothing selected takes the caret line with its break.
    auto copied = press(editor, char_press("c", ctrl()));
    EXPECT_EQ(clipboard_written(copied), "one\n");
    // The copy left the caret on the first line, so the cut takes that same line, this time
    // removing it from the text.
    auto cut = press(editor, char_press("x", ctrl()));
    EXPECT_EQ(clipboard_written(cut), "one\n");
    EXPECT_EQ(text_of(editor), "two\n");
    auto pasted = press(editor, char_press("v", ctrl()));
    EXPECT_TRUE(reads_clipboard(pasted));
    // Both CR LF and a lone CR become LF. The text goes in at the caret, offset 0, so its
    // unterminated last line "c" runs into "two".
    app::update(editor, app::msg::ClipboardText{std::string("a\r\nb\rc")});
    EXPECT_EQ(text_of(editor), "a\nb\nctwo\n");
    press(editor, char_press("z", ctrl()));
    EXPECT_EQ(text_of(editor), "two\n");
}

// Control characters in a key's text type nothing; a 50 MB paste (CR LF lines) arrives whole as one undo
// step; a 1 MB find query is searched and finds nothing, the text untouched.
TEST(StandardKeyMap, ControlCharactersHugePastesAndHugeQueries) {
    auto editor = standard("keep\n");
    for (const char* control : {"\x01", "\x07", "\x1b", "\x7f", "\x08\x0c"}) {
        press(editor, char_press(control));
        // The character is printed as a number because it would be invisible in a failure message.
        EXPECT_EQ(text_of(editor), "keep\n") << static_cast<int>(control[0]);
    }

    std::string line = "0123456789abcdef0123456789abcdef0123456789abcde\r\n"; // 49 bytes and CR LF
    std::string pasted;
    pasted.reserve(50u << 20);
    while (pasted.size() + line.size() <= (50u << 20))
        pasted += line;
    // Counted before the string is moved into the message below, after which its size can no
    // longer be relied on.
    const std::size_t lines = pasted.size() / line.size();
    press(editor, char_press("v", ctrl()));
    app::update(editor, app::msg::ClipboardText{std::move(pasted)});
    // Each pasted line loses its CR, hence the size less one; the 5 is the original "keep\n".
    EXPECT_EQ(text_of(editor).size(), lines * (line.size() - 1) + 5);
    // One line for each pasted break, plus the "keep" line and the empty line after its break.
    EXPECT_EQ(editor.active_document().text()->buffer().len_lines(), lines + 2);
    press(editor, char_press("z", ctrl()));
    EXPECT_EQ(text_of(editor), "keep\n");

    modes::find_bar::open(editor, false);
    editor.find_bar->query = std::string(1 << 20, 'k');
    // The query was written straight into the field, not typed, so the matches have to be
    // recomputed by hand.
    modes::find_bar::refresh(editor);
    EXPECT_TRUE(editor.find_bar->matches.empty());
    EXPECT_EQ(editor.find_bar->status(), "no matches");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "keep\n");
}

TEST(StandardKeyMap, CutOnTheLastEmptyLineCopiesNothing) {
    auto editor = standard("a\n");
    modes::EditContext ctx = editor.context();
    // Offset 2 is past the final break, on a line with neither text nor a break of its own to cut.
    ctx.select(text::CharOffset(2), text::CharOffset(2));
    auto cut = press(editor, char_press("x", ctrl()));
    // Nothing is written at all, as opposed to an empty string being written over what the
    // clipboard holds.
    EXPECT_EQ(clipboard_written(cut), std::nullopt);
    EXPECT_EQ(text_of(editor), "a\n");
}

TEST(StandardKeyMap, BlockSelectionTypesOnEveryLine) {
    auto editor = standard("abc\nabc\nabc\nx");
    // Moves the caret to column 1. The three extended moves down then reach the line "x", whose
    // end is also column 1, so the dash is appended there just as it is inserted in the lines
    // above.
    press(editor, named_press(NamedKey::ArrowRight));
    press(editor, named_press(NamedKey::ArrowDown, with_shift(true)));
    press(editor, named_press(NamedKey::ArrowDown, with_shift(true)));
    press(editor, named_press(NamedKey::ArrowDown, with_shift(true)));
    type_text(editor, "-");
    // The last line is shorter than the column and is left alone.
    EXPECT_EQ(text_of(editor), "a-bc\na-bc\na-bc\nx-");
    // The Standard profile keeps its block selection in the same mode field as the vim one, and
    // typing leaves the block active.
    EXPECT_EQ(editor.active_pane().vim_mode, app::VimMode::VisualBlock);
}

TEST(StandardKeyMap, ReadOnlyDocumentsMoveButNeverChange) {
    auto editor = standard("abc");
    editor.active_document_mut().read_only = true;
    type_text(editor, "x");
    press(editor, named_press(NamedKey::Delete));
    press(editor, char_press("z", ctrl()));
    // Movement still works: End takes the caret to 3 while the three editing attempts before it
    // changed nothing.
    press(editor, named_press(NamedKey::End));
    EXPECT_EQ(text_of(editor), "abc");
    EXPECT_EQ(caret_of(editor), 3u);
}

TEST(StandardKeyMap, PromptsGoToLinesAndMarks) {
    auto editor = standard("a\nb\nc\nd\ne\nf\ng\nh\n");
    struct Case {
        std::string typed;
        std::size_t caret;
    } cases[] = {{"+7", 12}, {"0", 0}, {"-3", 0}, {"7a", 0}, {"", 0}, {"99", 16}};
    for (const auto& c : cases) {
        modes::EditContext ctx = editor.context();
        // The editor is shared by all cases, so the caret goes back to 0 first; a case expecting 0
        // would otherwise see where the previous one landed.
        ctx.select(text::CharOffset(0), text::CharOffset(0));
        press(editor, char_press("l", ctrl()));
        ASSERT_TRUE(editor.standard_prompt.has_value());
        type_text(editor, c.typed);
        press(editor, named_press(NamedKey::Enter));
        // Enter closes the prompt even when the input names no line.
        EXPECT_FALSE(editor.standard_prompt.has_value());
        EXPECT_EQ(caret_of(editor), c.caret) << c.typed;
    }
    press(editor, char_press("m", ctrl(false, true)));
    type_text(editor, "ab");
    press(editor, named_press(NamedKey::Enter));
    ASSERT_TRUE(editor.status.has_value());
    EXPECT_EQ(editor.status->text, "A mark must be one letter");
}

TEST(StandardKeyMap, TabIndentsByTheIndentWidthAndShiftTabSparesTabs) {
    auto editor = standard("x\n\ty\n");
    press(editor, named_press(NamedKey::Tab));
    EXPECT_EQ(text_of(editor), "    x\n\ty\n");
    // Selects everything, so that Shift+Tab acts on both lines: the first loses its four spaces
    // and the second keeps its tab.
    press(editor, char_press("a", ctrl()));
    press(editor, named_press(NamedKey::Tab, with_shift()));
    EXPECT_EQ(text_of(editor), "x\n\ty\n");
}

// The byte view's keys, in both key maps: each moves the byte caret by bytes, rows or pages, "gg" and "G"
// go to the ends, and a key the view does not name does nothing.
// Named rather than anonymous: the tests are compiled several to a unit.
namespace byte_view_keys {

// One key press, either a named key or typed text; when `named` is set, `typed` is ignored.
struct Key {
    std::optional<NamedKey> named;
    std::string typed;
};

Key named(NamedKey key) {
    return {key, {}};
}

Key typed(std::string text) {
    return {std::nullopt, std::move(text)};
}

struct Case {
    const char* what;
    std::size_t from;
    std::vector<Key> keys;
    // The caret after the keys, as rows (of `row` bytes) and bytes: caret = rows * row + bytes.
    long rows;
    // Kept apart from the rows because the row width is only known once the editor has been asked
    // for it.
    long bytes;
};

} // namespace byte_view_keys

TEST(ByteViewKeys, EachKeyMovesTheByteCaretInBothKeyMaps) {
    namespace bv = byte_view_keys;
    constexpr std::size_t kLength = 1000;
    constexpr std::size_t kShown = 4;
    for (app::KeymapProfile profile : {app::KeymapProfile::Standard, app::KeymapProfile::Vim}) {
        auto editor = editor_with("", profile);
        editor.active_document_mut().content = io::ByteContent{std::string(kLength, 'x')};
        // A page is as many rows as the pane shows, so this fixes PageDown and PageUp at four
        // rows.
        editor.active_pane_mut().visible_lines = kShown;
        const long row = static_cast<long>(editor.byte_columns_for_pane(editor.active_pane()));
        // The width is a divisor below, so zero must stop the test here.
        ASSERT_GT(row, 1);
        // Row 5, byte 3 leaves room for a step in every direction.
        const std::size_t middle = static_cast<std::size_t>(5 * row + 3);
        // Position of the last byte, offset 999. With rows of 16 bytes, for example, it would be
        // row 62, byte 7.
        const long last_rows = static_cast<long>(kLength - 1) / row;
        const long last_bytes = static_cast<long>(kLength - 1) % row;
        // PageUp starts four rows below the middle so that it lands on row 5 again.
        const bv::Case cases[] = {
            {"down", middle, {bv::named(NamedKey::ArrowDown)}, 6, 3},
            {"j", middle, {bv::typed("j")}, 6, 3},
            {"up", middle, {bv::named(NamedKey::ArrowUp)}, 4, 3},
            {"k", middle, {bv::typed("k")}, 4, 3},
            {"left", middle, {bv::named(NamedKey::ArrowLeft)}, 5, 2},
            {"h", middle, {bv::typed("h")}, 5, 2},
            {"right", middle, {bv::named(NamedKey::ArrowRight)}, 5, 4},
            {"l", middle, {bv::typed("l")}, 5, 4},
            {"Home", middle, {bv::named(NamedKey::Home)}, 5, 0},
            {"0", middle, {bv::typed("0")}, 5, 0},
            {"End", middle, {bv::named(NamedKey::End)}, 5, row - 1},
            {"$", middle, {bv::typed("$")}, 5, row - 1},
            {"PageDown", middle, {bv::named(NamedKey::PageDown)}, 5 + static_cast<long>(kShown), 3},
            {"PageUp", middle + kShown * static_cast<std::size_t>(row), {bv::named(NamedKey::PageUp)}, 5, 3},
            {"G", middle, {bv::typed("G")}, last_rows, last_bytes},
            {"gg", middle, {bv::typed("g"), bv::typed("g")}, 0, 0},
            {"one g waits", middle, {bv::typed("g")}, 5, 3},
            {"up in the first row goes to the first byte", 2, {bv::named(NamedKey::ArrowUp)}, 0, 0},
            {"down in the last row stays on the last byte",
             kLength - 1,
             {bv::named(NamedKey::ArrowDown)},
             last_rows,
             last_bytes},
            {"a key the view does not name", middle, {bv::typed("x"), bv::typed("q")}, 5, 3},
        };
        for (const bv::Case& c : cases) {
            const std::string where =
                fmt::format("{} in the {} map", c.what, profile == app::KeymapProfile::Vim ? "vim" : "standard");
            editor.active_pane_mut().byte_caret = c.from;
            // Drops a half-typed command, such as the single "g" of "one g waits", which would
            // otherwise be read together with the next case's first key.
            editor.active_pane_mut().vim_pending = {};
            for (const bv::Key& key : c.keys)
                press(editor, key.named ? named_press(*key.named) : char_press(key.typed));
            EXPECT_EQ(editor.active_pane().byte_caret, static_cast<std::size_t>(c.rows * row + c.bytes)) << where;
        }
    }
}

} // namespace
} // namespace editor::testing
