/*
 * Gives editing commands a forgiving view of a pane and its text document. Offsets handed to the
 * lookups, selections and edits are first clamped to the buffer, so a stale offset lands at a
 * valid place instead of failing. Edits go through the document, while selections are written
 * straight to the pane.
 */
#include <editor/modes/edit_context.hpp>

#include <core/fatal.hpp>

#include <algorithm>

namespace editor::modes {

text::TextDocument& EditContext::doc() const {
    text::TextDocument* text = document.text();
    if (text == nullptr)
        core::fatal("text-only path reached for a byte document");
    return *text;
}

void EditContext::select(text::CharOffset anchor_at, text::CharOffset caret_at) {
    const text::TextBuffer& buf = buffer();
    auto selection = buf.selection(clamp_to(buf, anchor_at), clamp_to(buf, caret_at));
    if (selection)
        pane.selection = *selection;
}

void EditContext::set_caret(text::CharOffset caret_at) {
    // With extend on or in a visual mode the anchor stays and only the caret moves; otherwise both
    // meet at one offset, which clears the selection.
    if (extend || visual())
        select(anchor(), caret_at);
    else
        select(caret_at, caret_at);
}

std::size_t EditContext::line_of(text::CharOffset offset) const {
    auto position = buffer().position_at(clamp_to(buffer(), offset));
    return position ? position->line.value : 0;
}

std::size_t EditContext::column_of(text::CharOffset offset) const {
    auto position = buffer().position_at(clamp_to(buffer(), offset));
    return position ? position->column : 0;
}

// Needs at least one line: with a count of 0 the subtraction would wrap and let any line number
// through.
text::LineExtent EditContext::extent(std::size_t line) const {
    return buffer().line_extent(text::LineNo(std::min(line, line_count() - 1)));
}

// Stops at the line's end: a line spanning 10 to 14 gives 14 for column 9.
text::CharOffset EditContext::at_column(std::size_t line, std::size_t column) const {
    text::LineExtent e = extent(line);
    return text::CharOffset(std::min(e.start.value + column, e.end.value));
}

std::string EditContext::slice(text::CharOffset start, text::CharOffset end) const {
    const text::Rope& rope = buffer().text();
    start = clamp_to(buffer(), start);
    end = clamp_to(buffer(), end);
    if (end <= start)
        return {};
    return rope.slice(start, end);
}

bool EditContext::edit(text::CharOffset start, text::CharOffset end, std::string_view replacement) {
    auto range = text::CharRange::make(clamp_to(buffer(), start), clamp_to(buffer(), end));
    if (!range)
        return false;
    return doc().replace(*range, replacement).has_value();
}

} // namespace editor::modes
