/*
 * Diffs two buffers from scratch; both `SideLines` are kept in locals because their lines are
 * views into the bytes they store.
 */
#include <editor/comparison/diff/line_diff.hpp>
#include <editor/comparison/diff/side_lines.hpp>

#include <text/text_buffer.hpp>

namespace editor::compare {

diff::Diff line_diff(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    const SideLines old_lines = SideLines::read(old_text.text());
    const SideLines new_lines = SideLines::read(new_text.text());
    return diff::diff(old_lines.lines(), new_lines.lines());
}

} // namespace editor::compare
