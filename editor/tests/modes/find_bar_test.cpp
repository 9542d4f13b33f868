/*
 * Drives the find bar over small texts and checks its query, matches and current match along with
 * the text and selection. Once the bar is open, typed text and keys such as Enter, Tab and Escape
 * go to it instead of the text. Match offsets count from the start of the text, and current is an
 * index from 0, whereas the status line counts from 1.
 */
#include "key_fixture.hpp"

#include <editor/modes/find_bar.hpp>

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using gui::NamedKey;
namespace find_bar = modes::find_bar;

// An anchor equal to the caret places the caret without selecting anything.
void place(app::EditorApp& editor, std::size_t anchor, std::size_t caret) {
    modes::EditContext ctx = editor.context();
    ctx.select(text::CharOffset(anchor), text::CharOffset(caret));
}

TEST(FindBar, OpensWithTheSelectionOrAScopeOfSelectedLines) {
    auto editor = editor_with("abc x abc\nabc\nabc\nabc\n", app::KeymapProfile::Standard);
    place(editor, 0, 3);
    find_bar::open(editor, false);
    ASSERT_TRUE(editor.find_bar);
    EXPECT_EQ(editor.find_bar->query, "abc");
    EXPECT_EQ(editor.find_bar->matches.size(), 5u);
    EXPECT_EQ(editor.find_bar->status(), "2 of 5"); // the first match at or after the caret

    // Runs from inside the second line to inside the third, so it becomes a scope and the query
    // stays "abc". The matches at 10 and 14 both reach outside 11 to 16, yet count, because the
    // scope is whole lines.
    place(editor, 11, 16);
    find_bar::open(editor, false);
    EXPECT_EQ(editor.find_bar->query, "abc");
    EXPECT_TRUE(editor.find_bar->in_selection);
    EXPECT_EQ(editor.find_bar->matches.size(), 2u);
}

TEST(FindBar, StepsWrapAndTheCurrentMatchFollowsTheCaret) {
    auto editor = editor_with("a-a-a", app::KeymapProfile::Standard);
    place(editor, 5, 5);
    find_bar::open(editor, false);
    type_text(editor, "a");
    EXPECT_EQ(editor.find_bar->current, 0u); // every match is before the caret
    // Stepping back from the first match wraps to the last, which starts at 4.
    press(editor, named_press(NamedKey::Enter, with_shift()));
    EXPECT_EQ(editor.find_bar->current, 2u);
    EXPECT_EQ(editor.active_pane().selection.anchor.value, 4u);
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(editor.find_bar->current, 0u);
    EXPECT_EQ(editor.last_search, "a");
}

TEST(FindBar, ReplaceAllIsOneUndoStepAndReplaceCurrentMovesOn) {
    auto editor = editor_with("aaa", app::KeymapProfile::Standard);
    find_bar::open(editor, true);
    type_text(editor, "a");
    press(editor, named_press(NamedKey::Tab));
    type_text(editor, "b");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "baa");
    // The matches are searched again after the replacement, so index 0 now means the "a" at offset
    // 1.
    EXPECT_EQ(editor.find_bar->current, 0u);
    EXPECT_EQ(editor.active_pane().selection.anchor.value, 1u);
    press(editor, named_press(NamedKey::Enter, ctrl()));
    EXPECT_EQ(text_of(editor), "bbb");
    find_bar::close(editor);
    press(editor, char_press("z", ctrl()));
    // One undo takes back both replacements made by Ctrl+Enter and leaves the earlier single one
    // in place.
    EXPECT_EQ(text_of(editor), "baa");
}

// The b at the end keeps $ from matching after the run of a's, so (a+)+ has a huge number of ways
// to split the 30 letters before it can fail. The search has to give up with a message instead of
// trying them all.
TEST(FindBar, BadAndRunawayPatternsShowOneSentenceAndChangeNothing) {
    std::string text(30, 'a');
    text += "b";
    auto editor = editor_with(text, app::KeymapProfile::Standard);
    find_bar::open(editor, false);
    press(editor, char_press("r", gui::Modifiers{false, false, true, false}));
    EXPECT_TRUE(editor.find_bar->regex);
    // An unclosed group is an error in the pattern, which must not read as a search that found
    // nothing.
    type_text(editor, "(");
    EXPECT_NE(editor.find_bar->status(), "no matches");
    EXPECT_FALSE(editor.find_bar->status().empty());
    press(editor, named_press(NamedKey::Backspace));
    type_text(editor, "(a+)+$");
    EXPECT_EQ(editor.find_bar->status(), modes::search::kTooComplex);
    EXPECT_TRUE(editor.find_bar->matches.empty());
    press(editor, named_press(NamedKey::Enter, ctrl()));
    EXPECT_EQ(text_of(editor), text);
    // Control characters in a key's text are not typed into the field.
    press(editor, char_press("\x07"));
    EXPECT_EQ(editor.find_bar->query, "(a+)+$");
    press(editor, named_press(NamedKey::Escape));
    EXPECT_FALSE(editor.find_bar);
}

TEST(FindBar, TabDoesNothingWithoutTheReplaceRow) {
    auto editor = editor_with("x", app::KeymapProfile::Standard);
    find_bar::open(editor, false);
    press(editor, named_press(NamedKey::Tab));
    EXPECT_FALSE(editor.find_bar->replace_focused);
}

} // namespace
} // namespace editor::testing
