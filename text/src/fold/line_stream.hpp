#pragma once

// Every line of a rope in one pass over its chunks, without a descent per line: the whole-text fold scans
// read hundreds of thousands of lines. Also one line's content, and which lines an edit changed, for the
// structures that follow a text edit by edit.

#include <text/rope.hpp>

#include "../utf8_scan.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text::detail {

// Calls on_line(line number, content) for each line, the last (possibly empty) included, the content as
// TextBuffer::line_content gives it: without its line feed, any other break kept. The breaks are the rope's
// (utf8_scan.hpp); a leaf never splits a character, so no break spans two chunks.
template <typename F> void for_each_line(const Rope& rope, F&& on_line) {
    std::string carry; // the current line's bytes when it spans chunks
    std::size_t line = 0;
    rope.for_each_chunk(ByteOffset(0), ByteOffset(rope.len_bytes()), [&](std::string_view piece) {
        std::size_t begin = 0;
        for (std::size_t end; (end = next_break_end(piece, begin)) != std::string_view::npos; begin = end) {
            const std::size_t kept = end - begin - (piece[end - 1] == '\n' ? 1 : 0);
            const std::string_view content = piece.substr(begin, kept);
            if (carry.empty()) {
                on_line(line, content);
            } else {
                carry.append(content);
                on_line(line, std::string_view(carry));
                carry.clear();
            }
            ++line;
        }
        carry.append(piece.substr(begin));
    });
    on_line(line, std::string_view(carry));
}

// One line's content as TextBuffer::line_content gives it, in one descent.
inline std::string line_text(const Rope& rope, std::size_t line) {
    const Rope::LineSpan span = rope.line_span(line);
    return rope.slice(span.start, span.ends_in_line_feed ? span.next - 1 : span.next);
}

// The lines an edit changed: lines first..old_end of the old text became first..new_end of the new one
// (ends exclusive); the lines before and the last lines after are the same in both.
struct ChangedLines {
    std::size_t first = 0;
    std::size_t old_end = 0;
    std::size_t new_end = 0;
    std::size_t lines_read() const { return (old_end - first) + (new_end - first); }
};

// Found through the nodes the texts share: for texts made from one another by a few edits the cost is the
// tree's depth and the edited leaves. None when the shared ends overlap.
inline std::optional<ChangedLines> changed_lines(const Rope& old, const Rope& now) {
    const Rope::SharedEnds shared = old.shared_ends(now);
    const std::size_t first = old.breaks_before(old.byte_to_char(ByteOffset(shared.head)));
    // The lines after a line break inside the shared tail are the same.
    const std::size_t tail_byte = old.len_bytes() - shared.tail;
    CharOffset tail_char = old.byte_to_char(ByteOffset(tail_byte));
    if (old.char_to_byte(tail_char).value < tail_byte)
        tail_char = CharOffset(tail_char.value + 1);
    const std::size_t kept_below = old.len_breaks() - old.breaks_before(tail_char);
    const std::size_t old_end = old.len_breaks() + 1 - kept_below;
    const std::size_t new_end = now.len_breaks() + 1 - kept_below;
    if (first > old_end || first > new_end)
        return std::nullopt;
    return ChangedLines{first, old_end, new_end};
}

} // namespace text::detail
