#include "key_fixture.hpp"

#include <editor/modes/find_bar.hpp>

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
    press(editor, named_press(NamedKey::ArrowLeft));
    type_text(editor, "X");
    EXPECT_EQ(text_of(editor), "ab Xc");
    press(editor, char_press("z", ctrl()));
    EXPECT_EQ(text_of(editor), "ab c");
    press(editor, char_press("z", ctrl()));
    EXPECT_EQ(text_of(editor), "");
    press(editor, char_press("z", ctrl(true)));
    EXPECT_EQ(text_of(editor), "ab c");
}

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
    EXPECT_EQ(caret_of(editor), 10u);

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
    EXPECT_EQ(caret_of(editor), 3u);
}

TEST(StandardKeyMap, ClipboardChordsCutCopyAndPasteCrLfText) {
    auto editor = standard("one\ntwo\n");
    // Copy with nothing selected takes the caret line with its break.
    auto copied = press(editor, char_press("c", ctrl()));
    EXPECT_EQ(clipboard_written(copied), "one\n");
    auto cut = press(editor, char_press("x", ctrl()));
    EXPECT_EQ(clipboard_written(cut), "one\n");
    EXPECT_EQ(text_of(editor), "two\n");
    auto pasted = press(editor, char_press("v", ctrl()));
    EXPECT_TRUE(reads_clipboard(pasted));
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
        EXPECT_EQ(text_of(editor), "keep\n") << static_cast<int>(control[0]);
    }

    std::string line = "0123456789abcdef0123456789abcdef0123456789abcde\r\n"; // 49 bytes and CR LF
    std::string pasted;
    pasted.reserve(50u << 20);
    while (pasted.size() + line.size() <= (50u << 20))
        pasted += line;
    const std::size_t lines = pasted.size() / line.size();
    press(editor, char_press("v", ctrl()));
    app::update(editor, app::msg::ClipboardText{std::move(pasted)});
    EXPECT_EQ(text_of(editor).size(), lines * (line.size() - 1) + 5);
    EXPECT_EQ(editor.active_document().text()->buffer().len_lines(), lines + 2);
    press(editor, char_press("z", ctrl()));
    EXPECT_EQ(text_of(editor), "keep\n");

    modes::find_bar::open(editor, false);
    editor.find_bar->query = std::string(1 << 20, 'k');
    modes::find_bar::refresh(editor);
    EXPECT_TRUE(editor.find_bar->matches.empty());
    EXPECT_EQ(editor.find_bar->status(), "no matches");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "keep\n");
}

TEST(StandardKeyMap, CutOnTheLastEmptyLineCopiesNothing) {
    auto editor = standard("a\n");
    modes::EditContext ctx = editor.context();
    ctx.select(text::CharOffset(2), text::CharOffset(2));
    auto cut = press(editor, char_press("x", ctrl()));
    EXPECT_EQ(clipboard_written(cut), std::nullopt);
    EXPECT_EQ(text_of(editor), "a\n");
}

TEST(StandardKeyMap, BlockSelectionTypesOnEveryLine) {
    auto editor = standard("abc\nabc\nabc\nx");
    press(editor, named_press(NamedKey::ArrowRight));
    press(editor, named_press(NamedKey::ArrowDown, with_shift(true)));
    press(editor, named_press(NamedKey::ArrowDown, with_shift(true)));
    press(editor, named_press(NamedKey::ArrowDown, with_shift(true)));
    type_text(editor, "-");
    // The last line is shorter than the column and is left alone.
    EXPECT_EQ(text_of(editor), "a-bc\na-bc\na-bc\nx-");
    EXPECT_EQ(editor.active_pane().vim_mode, app::VimMode::VisualBlock);
}

TEST(StandardKeyMap, ReadOnlyDocumentsMoveButNeverChange) {
    auto editor = standard("abc");
    editor.active_document_mut().read_only = true;
    type_text(editor, "x");
    press(editor, named_press(NamedKey::Delete));
    press(editor, char_press("z", ctrl()));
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
        ctx.select(text::CharOffset(0), text::CharOffset(0));
        press(editor, char_press("l", ctrl()));
        ASSERT_TRUE(editor.standard_prompt.has_value());
        type_text(editor, c.typed);
        press(editor, named_press(NamedKey::Enter));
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
    press(editor, char_press("a", ctrl()));
    press(editor, named_press(NamedKey::Tab, with_shift()));
    EXPECT_EQ(text_of(editor), "x\n\ty\n");
}

} // namespace
} // namespace editor::testing
