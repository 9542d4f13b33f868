#pragma once

// Line changes between two texts and their grouping into hunks. Pure computation: no files, no threads,
// no state between calls, and the same inputs always give the same result.
//
// The changes of a Diff cover both texts completely and in order: each change starts where the previous
// one ended on both sides, neighbouring changes differ in kind, and a replaced region is a Delete followed
// by an Insert starting at the Delete's end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace diff {

enum class DiffOp : std::uint8_t { Equal = 0, Delete = 1, Insert = 2 };

struct Change {
    std::size_t a_start = 0;
    std::size_t a_len = 0;
    std::size_t b_start = 0;
    std::size_t b_len = 0;
    DiffOp kind = DiffOp::Equal;

    std::size_t a_end() const { return a_start + a_len; }
    std::size_t b_end() const { return b_start + b_len; }
    friend bool operator==(const Change&, const Change&) = default;
};

struct Hunk {
    std::vector<Change> changes; // context included, in order
    std::size_t a_start = 0;
    std::size_t a_len = 0;
    std::size_t b_start = 0;
    std::size_t b_len = 0;
    friend bool operator==(const Hunk&, const Hunk&) = default;
};

// One line prepared for diffing; the text is borrowed from the caller.
struct Line {
    std::uint64_t hash = 0;
    std::string_view text;
};

struct Diff {
    std::vector<Change> changes;
    std::size_t a_lines = 0;
    std::size_t b_lines = 0;

    // The changes grouped with `context` lines of equal text around them.
    std::vector<Hunk> hunks(std::size_t context) const;
};

// SipHash-1-3 with a zero key over the line's bytes.
std::uint64_t line_hash(std::string_view text);

// One Line per entry, hashed once.
std::vector<Line> lines(std::span<const std::string_view> texts);
std::vector<Line> lines(std::span<const std::string> texts);

// The lines of a text as a diff counts them: a line feed ends a line, a final line without one is a line,
// a final line feed starts no further line, and an empty text has none. Views into `text`.
std::vector<std::string_view> split_lines(std::string_view text);
// The lines of a text as split_lines gives them, hashed, in one pass over the text.
std::vector<Line> text_lines(std::string_view text);

// The line diff of two lists of lines.
Diff diff(std::span<const Line> a, std::span<const Line> b);
// The line diff of two whole texts split by split_lines.
Diff diff_texts(std::string_view a, std::string_view b);

namespace histogram {
std::vector<Change> changes(std::span<const Line> a, std::span<const Line> b);
} // namespace histogram

namespace char_diff {
// Positions count Unicode scalar values; bytes that are not UTF-8 count one each.
std::vector<Change> diff_chars(std::string_view a, std::string_view b);
std::vector<Change> diff_char_slices(std::span<const char32_t> a, std::span<const char32_t> b);
} // namespace char_diff

} // namespace diff
