/*
 * Answers questions about a finished diff from either side: which hunk covers a line, where the
 * next change starts, which line faces another, and what the new text becomes when one hunk is put
 * back. Changes and hunks carry a start and a length per side, and `DiffSide` picks the pair to
 * read. Lines become character ranges before text is cut. The buffers are only read;
 * `reverted_text` returns a whole new string.
 */
#include <editor/comparison/diff/hunk.hpp>

#include <core/fatal.hpp>

#include <text/text_buffer.hpp>

#include <algorithm>

namespace editor::compare {
namespace {

std::size_t start_on(const diff::Change& c, DiffSide side) {
    return side == DiffSide::New ? c.b_start : c.a_start;
}
std::size_t len_on(const diff::Change& c, DiffSide side) {
    return side == DiffSide::New ? c.b_len : c.a_len;
}

// A line at or past the buffer's count maps to the end of the text, so a span after the last line
// still has an offset.
text::CharOffset line_start(const text::TextBuffer& buffer, std::size_t line) {
    if (line < buffer.len_lines()) {
        return buffer.line_extent(text::LineNo(line)).start;
    }
    return text::CharOffset(buffer.len_chars());
}

} // namespace

// A hunk with no lines on this side still answers for the line at its start, so a pure deletion
// can be found from the new side.
const diff::Hunk* hunk_at(const std::vector<diff::Hunk>& hunks, DiffSide side, std::size_t line) {
    for (const diff::Hunk& h : hunks) {
        std::size_t start = side == DiffSide::New ? h.b_start : h.a_start;
        std::size_t len = side == DiffSide::New ? h.b_len : h.a_len;
        if ((start <= line && line < start + len) || (len == 0 && line == start)) {
            return &h;
        }
    }
    return nullptr;
}

// The comparisons are strict, so a caret on a change's first line moves on to another change. From
// inside a change, going back lands on its own start: with a change at 10 and the caret at 12, the
// result is 10.
std::optional<std::size_t> jump_target(const diff::Diff& diff, DiffSide side, std::size_t caret_line, bool forward) {
    std::optional<std::size_t> best;
    for (const diff::Change& c : diff.changes) {
        if (c.kind == diff::DiffOp::Equal) {
            continue;
        }
        std::size_t start = start_on(c, side);
        if (forward && start > caret_line && (!best || start < *best)) {
            best = start;
        }
        if (!forward && start < caret_line && (!best || start > *best)) {
            best = start;
        }
    }
    return best;
}

std::size_t partner_line(const diff::Diff& diff, DiffSide side, std::size_t line) {
    const DiffSide other = side == DiffSide::New ? DiffSide::Old : DiffSide::New;
    const auto& changes = diff.changes;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const diff::Change& c = changes[i];
        std::size_t start = start_on(c, side);
        if (!(start <= line && line < start + len_on(c, side))) {
            continue;
        }
        std::size_t k = line - start;
        if (len_on(c, other) > 0) {
            return start_on(c, other) + std::min(k, len_on(c, other) - 1);
        }
        const diff::Change* neighbour = nullptr;
        if (c.kind == diff::DiffOp::Delete && i + 1 < changes.size() && changes[i + 1].kind == diff::DiffOp::Insert) {
            neighbour = &changes[i + 1];
        } else if (c.kind == diff::DiffOp::Insert && i > 0 && changes[i - 1].kind == diff::DiffOp::Delete) {
            neighbour = &changes[i - 1];
        }
        if (neighbour && len_on(*neighbour, other) > 0) {
            return start_on(*neighbour, other) + std::min(k, len_on(*neighbour, other) - 1);
        }
        return start_on(c, other);
    }
    return line;
}

CharSpan span_chars(const text::TextBuffer& buffer, std::size_t first, std::size_t count) {
    CharSpan span{line_start(buffer, first), line_start(buffer, first + count)};
    if (span.end < span.start) {
        core::fatal("span start precedes its end");
    }
    return span;
}

std::string span_text(const text::TextBuffer& buffer, CharSpan span) {
    return buffer.text().slice(span.start, span.end);
}

// The replaced range is measured in the new text and the restored lines in the old one, so the
// hunk must come from a diff of these two texts. With `b_len` 0 the range is empty and the old
// lines are simply inserted.
std::string reverted_text(const diff::Hunk& hunk, const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    CharSpan replaced = span_chars(new_text, hunk.b_start, hunk.b_len);
    std::string restored = span_text(old_text, span_chars(old_text, hunk.a_start, hunk.a_len));
    const text::Rope& rope = new_text.text();
    return rope.slice(text::CharOffset(0), replaced.start) + restored +
           rope.slice(replaced.end, text::CharOffset(rope.len_chars()));
}

std::size_t revert_lines(const diff::Hunk& hunk) {
    return std::max(hunk.a_len, hunk.b_len);
}

} // namespace editor::compare
