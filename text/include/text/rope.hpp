#pragma once

// A persistent rope of UTF-8 text. The tree is balanced (every leaf at the same depth) and immutable once
// built: replace answers a new rope that shares every untouched node with the old one, so copies are a
// reference count and history can keep whole texts cheaply. Nodes are released by atomic reference counts,
// so ropes may be read on other threads.
//
// Every node counts its bytes, characters (Unicode scalar values), line breaks and line feeds. The line
// breaks counted are line feed, vertical tab, form feed, carriage return, next line (U+0085), line
// separator (U+2028) and paragraph separator (U+2029); a carriage return followed by a line feed would count
// twice, which is why the buffer keeps carriage returns out of its text.

#include <text/position.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace text {

namespace detail {
struct Node;
}

struct TextSummary {
    std::size_t bytes = 0;
    std::size_t chars = 0;
    std::size_t breaks = 0;
    std::size_t line_feeds = 0;
    friend bool operator==(const TextSummary&, const TextSummary&) = default;
};

// The tree's shape, for checking its invariants: every leaf at one depth, inner nodes below the root holding
// between half and all of the children a node can hold, and each node's counts the sum of its children's.
struct RopeShape {
    std::size_t leaves = 0;
    std::size_t inner_nodes = 0;
    std::size_t child_limit = 0;  // the most children an inner node may have
    std::size_t min_children = 0; // over inner nodes below the root (0 when there are none)
    std::size_t max_children = 0; // over all inner nodes
    bool leaves_at_one_depth = true;
    bool counts_consistent = true;
};

class Rope {
  public:
    // The most bytes a rope holds; counts are kept in 32 bits. Callers refuse larger texts before building
    // or editing a rope (a larger one stops the program).
    static constexpr std::size_t kMaxBytes = 0xFFFF'FFFF;

    Rope() = default;
    // Takes over the string's storage: no copy. The text must be valid UTF-8.
    explicit Rope(std::string text);
    static Rope from(std::string_view text) { return Rope(std::string(text)); }
    // Takes over the string's storage when it is valid UTF-8 without a carriage return, checking the bytes
    // while it counts them; otherwise nothing, and `text` is left as it was.
    static std::optional<Rope> from_plain_utf8(std::string& text);
    // Reads bytes kept alive by `owner` where they are, when they are valid UTF-8 without a carriage return
    // and do not look binary (looks_binary in text_document.hpp), checking, counting and telling binary
    // bytes in one pass. Otherwise no rope, and `binary` is set when the bytes were told binary (a result
    // with neither says nothing about that).
    struct Handed;
    static Handed from_handed_utf8(std::string_view bytes, std::shared_ptr<const void> owner);

    Rope(const Rope& other);
    Rope(Rope&& other) noexcept;
    Rope& operator=(const Rope& other);
    Rope& operator=(Rope&& other) noexcept;
    ~Rope();

    std::size_t len_bytes() const;
    std::size_t len_chars() const;
    std::size_t len_breaks() const;
    std::size_t len_line_feeds() const;
    TextSummary summary() const;

    // Conversions; each takes an offset not past the end (a larger one stops the program).
    ByteOffset char_to_byte(CharOffset offset) const;
    // A byte inside a multi-byte character maps to that character.
    CharOffset byte_to_char(ByteOffset offset) const;
    // Line breaks among the characters before the offset: the line the offset lies on.
    std::size_t breaks_before(CharOffset offset) const;
    // The offset just after the n-th line break (n from 1; 0 gives offset 0). n must not exceed len_breaks.
    CharOffset char_after_break(std::size_t n) const;
    std::size_t line_feeds_before(CharOffset offset) const;
    std::size_t line_feeds_before_byte(ByteOffset offset) const;
    // The byte just after the n-th line feed (n from 1; 0 gives byte 0). n must not exceed len_line_feeds.
    ByteOffset byte_after_line_feed(std::size_t n) const;

    // The line an offset lies on (breaks before it) and the first offset of that line, in one descent.
    struct LineAt {
        std::size_t line = 0;
        CharOffset start;
    };
    LineAt line_at(CharOffset offset) const;
    // The first offset of the line after `n` breaks and the offset after its own break (len_chars for the
    // last line); `ends_in_line_feed` says whether that break is a line feed.
    struct LineSpan {
        CharOffset start;
        CharOffset next;
        bool ends_in_line_feed = false;
    };
    LineSpan line_span(std::size_t n) const;

    // The character at an offset below len_chars.
    char32_t char_at(CharOffset offset) const;

    std::string to_string() const;
    std::string slice(CharOffset start, CharOffset end) const;
    std::string slice_bytes(ByteOffset start, ByteOffset end) const;
    // Whether the characters start..end are exactly the text, compared without building a string.
    bool slice_equals(CharOffset start, CharOffset end, std::string_view text) const;

    // Calls f(std::string_view) for each stored piece of the bytes start..end, in order.
    template <typename F> void for_each_chunk(ByteOffset start, ByteOffset end, F&& f) const {
        visit_chunks(
            start, end, [](void* ctx, std::string_view piece) { (*static_cast<F*>(ctx))(piece); }, &f);
    }

    // The text with the characters start..end replaced by the given UTF-8 text; this rope is unchanged.
    Rope replace(CharOffset start, CharOffset end, std::string_view text) const;

    // Whether two ropes are the same tree (a cheap test; different trees may still hold equal text).
    bool same_tree(const Rope& other) const { return root_ == other.root_; }
    // The bytes this rope and another have in common at their start (head) and, after those, at their end
    // (tail). Found through the nodes they share: for ropes made from one another by a few edits the cost
    // is the tree's depth and the edited leaves, not the text's length.
    struct SharedEnds {
        std::size_t head = 0;
        std::size_t tail = 0;
    };
    SharedEnds shared_ends(const Rope& other) const;
    std::size_t depth() const;
    RopeShape shape() const;

  private:
    explicit Rope(detail::Node* root) : root_(root) {}
    void visit_chunks(ByteOffset start, ByteOffset end, void (*visit)(void*, std::string_view), void* ctx) const;

    detail::Node* root_ = nullptr;
};

struct Rope::Handed {
    std::optional<Rope> rope;
    bool binary = false;
};

bool operator==(const Rope& a, const Rope& b);

// A read-only view of part of a rope; holds the rope, so it stays valid on its own.
class RopeSlice {
  public:
    RopeSlice() = default;
    RopeSlice(Rope rope, CharOffset start, CharOffset end);

    CharOffset start() const { return start_; }
    CharOffset end() const { return end_; }
    std::size_t len_chars() const { return end_ - start_; }
    std::size_t len_bytes() const { return byte_end_ - byte_start_; }
    const Rope& rope() const { return rope_; }
    std::string to_string() const { return rope_.slice_bytes(byte_start_, byte_end_); }

    template <typename F> void for_each_chunk(F&& f) const {
        rope_.for_each_chunk(byte_start_, byte_end_, std::forward<F>(f));
    }

    friend bool operator==(const RopeSlice& slice, std::string_view text) {
        return slice.rope_.slice_equals(slice.start_, slice.end_, text);
    }
    friend bool operator==(const RopeSlice& a, const RopeSlice& b);

  private:
    Rope rope_;
    CharOffset start_;
    CharOffset end_;
    ByteOffset byte_start_;
    ByteOffset byte_end_;
};

} // namespace text
