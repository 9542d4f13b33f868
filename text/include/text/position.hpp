#pragma once

// The position vocabulary of the text layer: offsets in characters (Unicode scalar values) or bytes, line
// numbers, ranges, line/column positions, revisions and selections. Each is its own type so that a byte
// offset can never be passed where a character offset is meant.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace text {

template <typename Tag> struct Index {
    std::size_t value = 0;

    constexpr Index() = default;
    constexpr explicit Index(std::size_t v) : value(v) {}

    friend constexpr auto operator<=>(Index, Index) = default;
    friend constexpr Index operator+(Index a, std::size_t n) { return Index(a.value + n); }
    friend constexpr Index operator-(Index a, std::size_t n) { return Index(a.value - n); }
    // The distance between two positions of the same kind is a plain count.
    friend constexpr std::size_t operator-(Index a, Index b) { return a.value - b.value; }
    constexpr Index& operator+=(std::size_t n) {
        value += n;
        return *this;
    }
    constexpr Index& operator-=(std::size_t n) {
        value -= n;
        return *this;
    }
    constexpr Index& operator++() {
        ++value;
        return *this;
    }
    constexpr Index& operator--() {
        --value;
        return *this;
    }
};

struct CharOffsetTag {};
struct ByteOffsetTag {};
struct LineNoTag {};

// Characters (Unicode scalar values) from the start of the text; len_chars is valid and stands after the end.
using CharOffset = Index<CharOffsetTag>;
// UTF-8 bytes from the start of the text.
using ByteOffset = Index<ByteOffsetTag>;
// A line index from 0.
using LineNo = Index<LineNoTag>;

// Debugging forms: "CharOffset(5)", "ByteOffset(5)", "LineNo(5)".
std::string debug_string(CharOffset offset);
std::string debug_string(ByteOffset offset);
std::string debug_string(LineNo line);

struct RangeError;

// A half-open range start..end of characters with start <= end; an empty range is an insertion point.
class CharRange {
  public:
    constexpr CharRange() = default;
    // Refuses start > end with RangeError::Reversed.
    static std::expected<CharRange, RangeError> make(CharOffset start, CharOffset end);
    // For callers that have already ordered the ends; a reversed pair is a broken invariant.
    static CharRange ordered(CharOffset start, CharOffset end);
    static constexpr CharRange empty_at(CharOffset at) { return CharRange(at, at); }

    constexpr CharOffset start() const { return start_; }
    constexpr CharOffset end() const { return end_; }
    constexpr std::size_t size() const { return end_ - start_; }
    constexpr bool empty() const { return start_ == end_; }

    friend constexpr bool operator==(CharRange, CharRange) = default;

  private:
    constexpr CharRange(CharOffset start, CharOffset end) : start_(start), end_(end) {}
    CharOffset start_;
    CharOffset end_;
};

std::string debug_string(CharRange range);

// A line and a column, both from 0; the column counts characters from the start of the line.
struct TextPosition {
    LineNo line;
    std::size_t column = 0;
    friend constexpr bool operator==(TextPosition, TextPosition) = default;
};

std::string debug_string(TextPosition position);

// Names one state of a buffer's text: equal revisions of one buffer mean equal text.
struct Revision {
    std::uint64_t value = 0;
    constexpr Revision() = default;
    constexpr explicit Revision(std::uint64_t v) : value(v) {}
    friend constexpr auto operator<=>(Revision, Revision) = default;
};

std::string debug_string(Revision revision);

// The anchor and the caret (head), in either order, and the revision the selection was made at. A plain
// value: later edits do not move it.
struct Selection {
    CharOffset anchor;
    CharOffset head;
    Revision revision;
    friend constexpr bool operator==(Selection, Selection) = default;
};

} // namespace text
