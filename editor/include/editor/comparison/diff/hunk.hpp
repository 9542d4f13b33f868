#pragma once

// Moving through the changes of a diff pane pair and reverting one: the parts that need no editor state.

#include <editor/comparison/diff/diff_link.hpp>

#include <diff/diff.hpp>

#include <text/position.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace text {
class TextBuffer;
}

namespace editor::compare {

// The first hunk whose range on `side` holds `line` (an empty range holds its start).
const diff::Hunk* hunk_at(const std::vector<diff::Hunk>& hunks, DiffSide side, std::size_t line);

// The start line on `side` of the nearest change after (forward) or before the caret's line.
std::optional<std::size_t> jump_target(const diff::Diff& diff, DiffSide side, std::size_t caret_line, bool forward);

// The first visible line of the partner that matches `line` on the focused `side`.
std::size_t partner_line(const diff::Diff& diff, DiffSide side, std::size_t line);

struct CharSpan {
    text::CharOffset start;
    text::CharOffset end;
};

// Whole lines [first, first + count) with their line breaks; an empty range is an empty span where it
// would stand.
CharSpan span_chars(const text::TextBuffer& buffer, std::size_t first, std::size_t count);
// The characters of a span as text.
std::string span_text(const text::TextBuffer& buffer, CharSpan span);
// The new text with the hunk's new lines replaced by its old lines.
std::string reverted_text(const diff::Hunk& hunk, const text::TextBuffer& old_text, const text::TextBuffer& new_text);
// The line count a revert reports: the larger side of the hunk.
std::size_t revert_lines(const diff::Hunk& hunk);

} // namespace editor::compare
