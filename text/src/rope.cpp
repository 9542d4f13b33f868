/*
 * Stores text as a tree of leaves whose nodes carry counts of bytes, characters, line breaks and
 * line feeds. A query starts at the root, uses the counts to find the one leaf that holds the
 * position, and scans only there, adding the totals of the children it passed. Trees are shared by
 * reference count: copying a rope takes another reference, and replace returns a new rope instead
 * of changing this one. A null root stands for empty text, so the queries check for it before
 * descending.
 */
#include <text/rope.hpp>

#include "rope_build.hpp"
#include "rope_edit.hpp"
#include "rope_node.hpp"
#include "utf8_scan.hpp"

#include <core/fatal.hpp>

#include <algorithm>
#include <vector>

namespace text {

namespace {

using detail::Counts;
using detail::Inner;
using detail::kLeafBytes;
using detail::kMaxChildren;
using detail::Leaf;
using detail::Node;

TextSummary& operator+=(TextSummary& a, const Counts& b) {
    a.bytes += b.bytes;
    a.chars += b.chars;
    a.breaks += b.breaks;
    a.line_feeds += b.line_feeds;
    return a;
}

// Descends to the leaf holding a position of some measure; `measure` reads a summary's count and `last`
// says whether a position equal to a child's count belongs to it (true) or to the next child (false).
template <typename Measure>
const Leaf* descend(const Node* node, std::size_t& pos, TextSummary& before, Measure measure, bool at_end) {
    // Picks the child holding pos among n children; `counts_at(i)` reads child i's counts.
    auto pick = [&](std::size_t n, auto counts_at) {
        // With children of 10 and 20 characters, position 10 is the start of the second child when
        // `at_end` is false and the end of the first when it is true. The last child is taken
        // untested, so a position at the end of the text still finds a leaf.
        std::size_t i = 0;
        for (; i + 1 < n; ++i) {
            Counts c = counts_at(i);
            std::size_t m = measure(c);
            if (at_end ? pos <= m : pos < m)
                break;
            // `pos` becomes relative to the children still ahead, while `before` gathers what was
            // skipped. Their sum stays the same, which lets callers add a result inside the leaf
            // to `before`.
            pos -= m;
            before += c;
        }
        return i;
    };
    // Above height 1 the children are inner nodes with a stored sum; at height 1 they are leaves,
    // which are asked for theirs. Splitting the two cases spares a test of the kind for each
    // child.
    while (node->height > 1) {
        const Inner* inner = as_inner(node);
        auto counts_at = [inner](std::size_t i) { return as_inner(inner->child()[i])->sum; };
        node = inner->child()[pick(inner->count, counts_at)];
    }
    if (node->height == 1) {
        const Inner* inner = as_inner(node);
        auto counts_at = [inner](std::size_t i) { return as_leaf(inner->child()[i])->sum(); };
        node = inner->child()[pick(inner->count, counts_at)];
    }
    return as_leaf(node);
}

// Measures as function objects, so that each descent is compiled with its own inlined.
constexpr auto chars_of = [](const Counts& s) -> std::size_t { return s.chars; };
constexpr auto bytes_of = [](const Counts& s) -> std::size_t { return s.bytes; };
constexpr auto breaks_of = [](const Counts& s) -> std::size_t { return s.breaks; };
constexpr auto line_feeds_of = [](const Counts& s) -> std::size_t { return s.line_feeds; };

const unsigned char* raw(std::string_view v) {
    return reinterpret_cast<const unsigned char*>(v.data());
}

// `b0` and `b1` are relative to this node. For children of 10 and 20 bytes and the range 5 to 15,
// the first child gets 5 to 10 and the second 0 to 5. Pieces reach `fn` in text order as views,
// cut at byte offsets without regard to characters.
void visit(const Node* node, std::size_t b0, std::size_t b1, void (*fn)(void*, std::string_view), void* ctx) {
    if (node->height == 0) {
        std::string_view v = as_leaf(node)->view();
        fn(ctx, v.substr(b0, b1 - b0));
        return;
    }
    const Inner* inner = as_inner(node);
    std::size_t cs = 0;
    for (std::size_t i = 0; i < inner->count && cs < b1; ++i) {
        const Node* child = inner->child()[i];
        std::size_t ce = cs + detail::bytes(child);
        if (ce > b0)
            visit(child, std::max(b0, cs) - cs, std::min(b1, ce) - cs, fn, ctx);
        cs = ce;
    }
}

void collect_shape(const Node* node, std::size_t depth, bool is_root, std::size_t& leaf_depth, RopeShape& shape) {
    if (node->height == 0) {
        ++shape.leaves;
        // SIZE_MAX means that no leaf has been met yet; the first one sets the depth the others
        // are held to.
        if (leaf_depth == SIZE_MAX)
            leaf_depth = depth;
        if (depth != leaf_depth)
            shape.leaves_at_one_depth = false;
        return;
    }
    const Inner* inner = as_inner(node);
    ++shape.inner_nodes;
    // The root is left out of the minimum, as a small tree may give it few children. A minimum of
    // 0 means that no other inner node was seen.
    if (!is_root) {
        std::size_t n = inner->count;
        shape.min_children = shape.min_children == 0 ? n : std::min(shape.min_children, n);
    }
    shape.max_children = std::max<std::size_t>(shape.max_children, inner->count);
    TextSummary sum;
    for (std::size_t i = 0; i < inner->count; ++i) {
        const Node* child = inner->child()[i];
        if (child->height + 1 != node->height)
            shape.leaves_at_one_depth = false;
        sum += detail::counts(child);
        collect_shape(child, depth + 1, false, leaf_depth, shape);
    }
    // Adds up the children afresh and compares that with the sum stored in the node, which the
    // descents depend on.
    if (sum != summary_of(inner->sum))
        shape.counts_consistent = false;
}

} // namespace

Rope::Rope(std::string text) {
    std::vector<Node*> leaves;
    leaves.reserve(text.size() / kLeafBytes + 1);
    leaves_for_text(std::move(text), leaves);
    root_ = build_up(std::move(leaves));
}

std::optional<Rope> Rope::from_plain_utf8(std::string& text) {
    std::vector<Node*> leaves;
    leaves.reserve(text.size() / kLeafBytes + 1);
    if (!checked_leaves_for_text(text, leaves))
        return std::nullopt;
    Rope rope;
    rope.root_ = build_up(std::move(leaves));
    return rope;
}

// Three outcomes: a loaded rope, the binary flag, or neither when the bytes are not plain text for
// this loader.
Rope::Handed Rope::from_handed_utf8(std::string_view bytes, std::shared_ptr<const void> owner) {
    std::vector<Node*> leaves;
    leaves.reserve(bytes.size() / kLeafBytes + 1);
    Handed handed;
    switch (checked_leaves_for_handed(bytes, std::move(owner), leaves)) {
    case detail::ChunkLoad::Loaded:
        handed.rope.emplace();
        handed.rope->root_ = build_up(std::move(leaves));
        break;
    case detail::ChunkLoad::Binary:
        handed.binary = true;
        break;
    case detail::ChunkLoad::NotPlain:
        break;
    }
    return handed;
}

// Shares the tree, so a copy costs the same whatever the size of the text.
Rope::Rope(const Rope& other) : root_(other.root_) {
    detail::retain(root_);
}
Rope::Rope(Rope&& other) noexcept : root_(other.root_) {
    // The moved-from rope becomes empty text and no longer holds a reference, so the tree is not
    // released twice.
    other.root_ = nullptr;
}

Rope& Rope::operator=(const Rope& other) {
    if (this != &other) {
        detail::retain(other.root_);
        detail::release(root_);
        root_ = other.root_;
    }
    return *this;
}

Rope& Rope::operator=(Rope&& other) noexcept {
    if (this != &other) {
        detail::release(root_);
        root_ = other.root_;
        other.root_ = nullptr;
    }
    return *this;
}

Rope::~Rope() {
    detail::release(root_);
}

TextSummary Rope::summary() const {
    return root_ ? summary_of(detail::counts(root_)) : TextSummary{};
}
std::size_t Rope::len_bytes() const {
    return root_ ? detail::counts(root_).bytes : 0;
}
std::size_t Rope::len_chars() const {
    return root_ ? detail::counts(root_).chars : 0;
}
std::size_t Rope::len_breaks() const {
    return root_ ? detail::counts(root_).breaks : 0;
}
std::size_t Rope::len_line_feeds() const {
    return root_ ? detail::counts(root_).line_feeds : 0;
}

std::size_t Rope::depth() const {
    // A leaf has height 0, so a single leaf has depth 1 and empty text has depth 0.
    return root_ ? root_->height + 1u : 0u;
}

RopeShape Rope::shape() const {
    RopeShape shape;
    shape.child_limit = kMaxChildren;
    std::size_t leaf_depth = SIZE_MAX;
    if (root_)
        collect_shape(root_, 0, true, leaf_depth, shape);
    return shape;
}

// The end of the text is a valid offset and gives the byte length.
ByteOffset Rope::char_to_byte(CharOffset offset) const {
    if (offset.value > len_chars())
        core::fatal("rope character offset past the end");
    if (!root_)
        return ByteOffset(0);
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    // In an ASCII leaf characters and bytes have the same index, so the scan is skipped.
    std::size_t in_leaf = leaf->is_ascii() ? pos : detail::byte_of_char(v, pos);
    return ByteOffset(before.bytes + in_leaf);
}

CharOffset Rope::byte_to_char(ByteOffset offset) const {
    if (offset.value > len_bytes())
        core::fatal("rope byte offset past the end");
    if (!root_)
        return CharOffset(0);
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, bytes_of, false);
    std::string_view v = leaf->view();
    if (leaf->is_ascii())
        return CharOffset(before.chars + pos);
    std::size_t chars = detail::count_chars(raw(v), pos);
    // An offset inside a character gives that character. Byte 1 of a two-byte "é" has one
    // character started before it, and taking it off again gives 0.
    if (pos < v.size() && detail::is_continuation(raw(v)[pos]))
        --chars;
    return CharOffset(before.chars + chars);
}

std::size_t Rope::breaks_before(CharOffset offset) const {
    if (offset.value > len_chars())
        core::fatal("rope character offset past the end");
    if (!root_)
        return 0;
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    std::size_t b = leaf->is_ascii() ? pos : detail::byte_of_char(v, pos);
    // Whole leaves come from the counts; only the bytes of this leaf up to the offset are scanned.
    return before.breaks + detail::count_breaks(raw(v), 0, b);
}

CharOffset Rope::char_after_break(std::size_t n) const {
    if (n > len_breaks())
        core::fatal("rope line break index past the end");
    if (n == 0)
        return CharOffset(0);
    std::size_t pos = n;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, breaks_of, true);
    return CharOffset(before.chars + detail::scan_after_break(leaf->view(), pos).chars);
}

Rope::LineAt Rope::line_at(CharOffset offset) const {
    if (offset.value > len_chars())
        core::fatal("rope character offset past the end");
    if (!root_)
        return LineAt{0, CharOffset(0)};
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    detail::ScanPoint at = leaf->is_ascii() ? detail::ScanPoint{pos, pos, detail::count_breaks(raw(v), 0, pos)}
                                            : detail::scan_to_char(v, pos);
    std::size_t line = before.breaks + at.breaks;
    std::size_t line_start_byte = detail::previous_break_end(v, at.byte);
    // No break precedes the offset in this leaf, so the line began in an earlier one, and a second
    // descent finds its start.
    if (line_start_byte == std::string_view::npos)
        return LineAt{line, char_after_break(line)};
    // The offset less the characters since the line's start gives the start itself.
    std::size_t column = detail::count_chars(raw(v) + line_start_byte, at.byte - line_start_byte);
    return LineAt{line, offset - column};
}

Rope::LineSpan Rope::line_span(std::size_t n) const {
    std::size_t breaks = len_breaks();
    if (n > breaks)
        core::fatal("rope line index past the end");
    if (!root_)
        return LineSpan{};
    TextSummary before;
    const Leaf* leaf;
    detail::ScanPoint at;
    if (n == 0) {
        std::size_t pos = 0;
        leaf = descend(root_, pos, before, chars_of, false);
    } else {
        std::size_t pos = n;
        leaf = descend(root_, pos, before, breaks_of, true);
        at = detail::scan_after_break(leaf->view(), pos);
    }
    CharOffset start(before.chars + at.chars);
    std::string_view v = leaf->view();
    std::size_t end = detail::next_break_end(v, at.byte);
    if (end == std::string_view::npos) {
        // The line runs past this leaf. It ends where the next line starts, or at the end of the
        // text if it is the last.
        CharOffset next = n < breaks ? char_after_break(n + 1) : CharOffset(len_chars());
        // The last line has no break, and testing `n < breaks` first also keeps `next - 1` from
        // being taken at offset 0.
        bool feed = n < breaks && char_at(next - 1) == U'\n';
        return LineSpan{start, next, feed};
    }
    CharOffset next = start + detail::count_chars(raw(v) + at.byte, end - at.byte);
    return LineSpan{start, next, v[end - 1] == '\n'};
}

std::size_t Rope::line_feeds_before(CharOffset offset) const {
    if (offset.value > len_chars())
        core::fatal("rope character offset past the end");
    if (!root_)
        return 0;
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    std::size_t b = leaf->is_ascii() ? pos : detail::byte_of_char(v, pos);
    return before.line_feeds + detail::count_line_feeds(raw(v), b);
}

// Takes the byte offset as it is, even inside a character: in UTF-8 a '\n' byte is never part of a
// longer sequence.
std::size_t Rope::line_feeds_before_byte(ByteOffset offset) const {
    if (offset.value > len_bytes())
        core::fatal("rope byte offset past the end");
    if (!root_)
        return 0;
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, bytes_of, false);
    return before.line_feeds + detail::count_line_feeds(raw(leaf->view()), pos);
}

ByteOffset Rope::byte_after_line_feed(std::size_t n) const {
    if (n > len_line_feeds())
        core::fatal("rope line feed index past the end");
    if (n == 0)
        return ByteOffset(0);
    std::size_t pos = n;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, line_feeds_of, true);
    return ByteOffset(before.bytes + detail::byte_after_line_feed(leaf->view(), pos));
}

char32_t Rope::char_at(CharOffset offset) const {
    // The end itself is refused, as no character starts there. This also covers the null root,
    // whose length is 0.
    if (offset.value >= len_chars())
        core::fatal("rope character offset past the end");
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    std::size_t b = leaf->is_ascii() ? pos : detail::byte_of_char(v, pos);
    return detail::decode_at(v, b);
}

void Rope::visit_chunks(ByteOffset start, ByteOffset end, void (*fn)(void*, std::string_view), void* ctx) const {
    if (start > end || end.value > len_bytes())
        core::fatal("rope byte range outside the text");
    // An empty range makes no call at all, so `fn` is not handed an empty piece for it.
    if (!root_ || start == end)
        return;
    visit(root_, start.value, end.value, fn, ctx);
}

std::string Rope::slice_bytes(ByteOffset start, ByteOffset end) const {
    std::string out;
    out.reserve(end - start);
    for_each_chunk(start, end, [&](std::string_view piece) { out.append(piece); });
    return out;
}

std::string Rope::to_string() const {
    return slice_bytes(ByteOffset(0), ByteOffset(len_bytes()));
}

std::string Rope::slice(CharOffset start, CharOffset end) const {
    return slice_bytes(char_to_byte(start), char_to_byte(end));
}

bool Rope::slice_equals(CharOffset start, CharOffset end, std::string_view text) const {
    if (start > end || end.value > len_chars())
        core::fatal("rope character range outside the text");
    // A character takes one to four bytes: most edits are told apart without a descent.
    std::size_t chars = end - start;
    if (text.size() < chars || text.size() > 4 * chars)
        return false;
    if (chars == 0)
        return true;
    ByteOffset b0 = char_to_byte(start);
    ByteOffset b1 = char_to_byte(end);
    // With equal lengths settled here, `at` stays within `text` in the loop below, where
    // std::string_view::compare would throw if it went past the end.
    if (b1 - b0 != text.size())
        return false;
    bool equal = true;
    std::size_t at = 0;
    for_each_chunk(b0, b1, [&](std::string_view piece) {
        // The walk cannot be stopped early, so after a mismatch the flag just skips the remaining
        // comparisons.
        if (equal && text.compare(at, piece.size(), piece) != 0)
            equal = false;
        at += piece.size();
    });
    return equal;
}

Rope Rope::replace(CharOffset start, CharOffset end, std::string_view text) const {
    if (start > end || end.value > len_chars())
        core::fatal("rope replace range outside the text");
    if (start == end && text.empty())
        return *this;
    // With no tree the checked range can only be 0 to 0, so the new text is the whole result.
    if (!root_)
        return Rope(std::string(text));
    std::size_t b0 = char_to_byte(start).value;
    // A plain insertion needs only one descent.
    std::size_t b1 = end == start ? b0 : char_to_byte(end).value;
    // Compares with the room left after the removal instead of adding the sizes, so the sum cannot
    // wrap.
    if (text.size() > kMaxBytes - (len_bytes() - (b1 - b0)))
        core::fatal("rope text larger than 4 GiB");
    return Rope(detail::edited_tree(root_, b0, b1, text));
}

bool operator==(const Rope& a, const Rope& b) {
    // Copies that still share a tree are equal without reading any text; otherwise equal lengths
    // lead to both texts being built in full.
    if (a.same_tree(b))
        return true;
    if (a.len_bytes() != b.len_bytes())
        return false;
    return a.to_string() == b.to_string();
}

RopeSlice::RopeSlice(Rope rope, CharOffset start, CharOffset end)
    : rope_(std::move(rope)), start_(start), end_(end), byte_start_(rope_.char_to_byte(start)),
      byte_end_(rope_.char_to_byte(end)) {}

// Compares the text alone, so slices at different offsets or of different ropes can be equal.
bool operator==(const RopeSlice& a, const RopeSlice& b) {
    if (a.len_bytes() != b.len_bytes())
        return false;
    return a.to_string() == b.to_string();
}

} // namespace text
