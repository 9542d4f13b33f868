/*
 * Drives word completion through key presses and checks the resulting text and status line. Each
 * test puts the caret at the end, so the word being completed is the last one in the text.
 * Repeated presses step through the candidates in a ring that also holds what was typed.
 */
#include "key_fixture.hpp"

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using gui::NamedKey;

// Anchor and caret are both put at the end, so nothing is selected.
void at_end(app::EditorApp& editor) {
    modes::EditContext ctx = editor.context();
    ctx.select(text::CharOffset(ctx.length()), text::CharOffset(ctx.length()));
}

TEST(WordCompletion, PreviousWalksBackThenShowsWhatWasTyped) {
    auto editor = editor_with("alpha alphabet al", app::KeymapProfile::Standard);
    at_end(editor);
    press(editor, char_press("p", ctrl()));
    EXPECT_EQ(text_of(editor), "alpha alphabet alphabet");
    press(editor, char_press("p", ctrl()));
    EXPECT_EQ(text_of(editor), "alpha alphabet alpha");
    // Both candidates have been shown, so the third step returns to the typed "al", counted as 0
    // of 2.
    press(editor, char_press("p", ctrl()));
    EXPECT_EQ(text_of(editor), "alpha alphabet al");
    EXPECT_EQ(editor.status->text, "Completion 0 of 2 \u2014 what you typed (al)");
}

TEST(WordCompletion, NextStartsWithTheLastCandidateAndTypingStartsAgain) {
    auto editor = editor_with("alpha alphabet al", app::KeymapProfile::Standard);
    at_end(editor);
    press(editor, char_press("n", ctrl()));
    EXPECT_EQ(text_of(editor), "alpha alphabet alpha");
    // Typing ends the running completion: the word is now "alphab", which only "alphabet"
    // continues.
    type_text(editor, "b");
    press(editor, char_press("n", ctrl()));
    EXPECT_EQ(text_of(editor), "alpha alphabet alphabet");
}

TEST(WordCompletion, VimCompletesOnlyInInsertAndRefusesInAColumnInsert) {
    auto editor = editor_with("word wo", app::KeymapProfile::Vim);
    at_end(editor);
    press(editor, char_press("n", ctrl()));
    EXPECT_EQ(text_of(editor), "word wo");
    press(editor, char_press("a"));
    press(editor, char_press("n", ctrl()));
    EXPECT_EQ(text_of(editor), "word word");
    press(editor, named_press(NamedKey::Escape));
    // The column insert is set up by hand, without the keys that would open one.
    editor.active_pane_mut().block_insert = modes::BlockInsert{};
    editor.active_pane_mut().vim_mode = app::VimMode::Insert;
    press(editor, char_press("n", ctrl()));
    EXPECT_EQ(editor.status->text, "Completion: not while a column insert is open");
}

TEST(WordCompletion, NoCandidates) {
    auto editor = editor_with("x ", app::KeymapProfile::Standard);
    at_end(editor);
    // The only other word, "x", does not start with "Q".
    type_text(editor, "Q");
    press(editor, char_press("n", ctrl()));
    EXPECT_EQ(editor.status->text, "No completion for \"Q\"");
}

} // namespace
} // namespace editor::testing
