/*
 * Checks which columns of a line get a search tint. A call to search_match_spans gives the line's
 * start and end as offsets in the whole text, then a window of columns within the line, and the
 * spans come back counted from the line's start. They come from last_search while highlighting is
 * on, or from the find bar while one is open.
 */
#include "render_fixtures.hpp"

#include <editor/modes/find_bar.hpp>
#include <editor/render/highlight.hpp>

#include <gtest/gtest.h>

namespace editor::render {
namespace {

using testing::editor_with_text;
using Spans = std::vector<CharSpan>;

TEST(SearchTints, LastSearchIsLiteralCaseSensitiveAndOnlyWhileHighlighted) {
    auto editor = editor_with_text("ab Ab abab\nx.b ab");
    const auto& pane = editor.active_pane();
    editor.last_search = "ab";
    EXPECT_EQ(search_match_spans(editor, pane, 0, 10, 0, 10), Spans{}) << "highlight off";
    editor.search_highlight = true;
    EXPECT_EQ(search_match_spans(editor, pane, 0, 10, 0, 10), (Spans{{0, 2}, {6, 8}, {8, 10}}));
    editor.last_search = ".b";
    // The second line starts at offset 11 and its ".b" lies at 12 to 14, hence 1 to 3. Read as a
    // pattern it would also tint the "ab" at 4 to 6.
    EXPECT_EQ(search_match_spans(editor, pane, 11, 17, 0, 6), (Spans{{1, 3}})) << "literal, not a pattern";
    editor.last_search = "";
    EXPECT_EQ(search_match_spans(editor, pane, 0, 10, 0, 10), Spans{});
}

// Only the visible window of a long line is searched, but a match reaching into it still counts.
TEST(SearchTints, AWindowOfALongLineFindsMatchesCrossingItsEdges) {
    std::string line = std::string(1000, 'x') + "needle" + std::string(1000, 'y');
    auto editor = editor_with_text(line);
    editor.last_search = "needle";
    editor.search_highlight = true;
    const auto& pane = editor.active_pane();
    // The window starts inside the word, yet the span comes back whole rather than trimmed to
    // 1003.
    EXPECT_EQ(search_match_spans(editor, pane, 0, line.size(), 1003, 1100), (Spans{{1000, 1006}}));
    EXPECT_EQ(search_match_spans(editor, pane, 0, line.size(), 900, 1002), (Spans{{1000, 1006}}));
    EXPECT_EQ(search_match_spans(editor, pane, 0, line.size(), 1500, 1600), Spans{});
}

TEST(SearchTints, TheOpenFindBarsMatchesAreClippedToTheLine) {
    auto editor = editor_with_text("one two\nthree two\n");
    editor.search_highlight = true;
    editor.last_search = "one";
    editor.find_bar = modes::FindBar{};
    // last_search would tint "one" at 0 to 3, but an open bar takes its place even with no query.
    EXPECT_EQ(search_match_spans(editor, editor.active_pane(), 0, 7, 0, 7), Spans{}) << "an empty query shows nothing";
    editor.find_bar->query = "two";
    editor.find_bar->matches = {{4, 7}, {14, 17}};
    EXPECT_EQ(search_match_spans(editor, editor.active_pane(), 0, 7, 0, 7), (Spans{{4, 7}}));
    // Offsets 14 to 17 less the line start 8 give 6 to 9, and the first line's match drops out.
    EXPECT_EQ(search_match_spans(editor, editor.active_pane(), 8, 17, 0, 9), (Spans{{6, 9}}));
}

} // namespace
} // namespace editor::render
