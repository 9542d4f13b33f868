#include <text/rope.hpp>

#include "parallel_split.hpp"
#include "rope_node.hpp"
#include "utf8_scan.hpp"

#include <core/fatal.hpp>

#include <algorithm>
#include <vector>

namespace text {

namespace detail {

void release_chunk(Chunk* c) {
    if (c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete c;
}

void release(Node* n) {
    if (n == nullptr || n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (n->height == 0) {
        Leaf* leaf = as_leaf(n);
        release_chunk(leaf->chunk);
        delete leaf;
        return;
    }
    Inner* inner = as_inner(n);
    for (std::size_t i = 0; i < inner->count; ++i) release(inner->child[i]);
    delete inner;
}

} // namespace detail

namespace {

using detail::Chunk;
using detail::Inner;
using detail::kLeafBytes;
using detail::kMaxChildren;
using detail::kSmallLeafBytes;
using detail::kAppendChunkBytes;
using detail::Leaf;
using detail::Node;

TextSummary& operator+=(TextSummary& a, const TextSummary& b) {
    a.bytes += b.bytes;
    a.chars += b.chars;
    a.breaks += b.breaks;
    a.line_feeds += b.line_feeds;
    return a;
}

// Takes one reference to the chunk for the new leaf.
Node* make_leaf(Chunk* chunk, std::size_t begin, const TextSummary& sum) {
    detail::retain_chunk(chunk);
    Leaf* leaf = new Leaf;
    leaf->chunk = chunk;
    leaf->begin = begin;
    leaf->sum = sum;
    return leaf;
}

Node* make_leaf_scanned(Chunk* chunk, std::size_t begin, std::size_t size) {
    return make_leaf(chunk, begin, detail::summarize(std::string_view(chunk->bytes.data() + begin, size)));
}

// The editing thread's append chunk: one reference held here until the chunk is full or the thread ends.
struct AppendChunk {
    Chunk* chunk = nullptr;
    ~AppendChunk() {
        if (chunk) detail::release_chunk(chunk);
    }
    // A chunk with room for n more bytes.
    Chunk* with_room(std::size_t n) {
        if (chunk == nullptr || chunk->bytes.size() + n > chunk->bytes.capacity()) {
            if (chunk) detail::release_chunk(chunk);
            chunk = new Chunk;
            chunk->bytes.reserve(kAppendChunkBytes);
        }
        return chunk;
    }
};

thread_local AppendChunk append_chunk;

// A leaf over a copy of small text, kept in the append chunk so it costs no allocation of its own.
Node* small_leaf(std::string_view first, std::string_view second, const TextSummary& sum) {
    Chunk* chunk = append_chunk.with_room(first.size() + second.size());
    std::size_t begin = chunk->bytes.size();
    chunk->bytes.append(first);
    chunk->bytes.append(second);
    return make_leaf(chunk, begin, sum);
}

// Whether typing at the end of this leaf can grow it in place: it ends where its chunk ends and the chunk
// has room.
bool can_grow(const Leaf* leaf, std::size_t n) {
    const Chunk* chunk = leaf->chunk;
    return chunk == append_chunk.chunk && leaf->begin + leaf->sum.bytes == chunk->bytes.size() &&
           chunk->bytes.size() + n <= chunk->bytes.capacity() && leaf->sum.bytes + n <= kLeafBytes;
}

// Takes over the children's references.
Node* make_inner(std::uint8_t height, Node* const* kids, std::size_t n) {
    if (n == 0 || n > kMaxChildren) core::fatal("rope node with a bad number of children");
    Inner* inner = new Inner;
    inner->height = height;
    inner->count = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        inner->child[i] = kids[i];
        inner->sum += kids[i]->sum;
    }
    return inner;
}

// The character boundary at or before byte `at` (UTF-8 text: at most three bytes back).
std::size_t cut_point(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size()) return bytes.size();
    std::size_t c = at;
    while (c > 0 && at - c < 3 && detail::is_continuation(static_cast<unsigned char>(bytes[c]))) --c;
    return detail::is_continuation(static_cast<unsigned char>(bytes[c])) ? at : c;
}

// Leaves over a fresh chunk holding the text; appended to out. Leaves are evenly sized and each one's ends
// follow from its index alone, so a large text is cut and counted by a few threads at once.
void leaves_for_text(std::string text, std::vector<Node*>& out) {
    if (text.empty()) return;
    if (text.size() <= kSmallLeafBytes) {
        out.push_back(small_leaf(text, {}, detail::summarize(text)));
        return;
    }
    Chunk* chunk = new Chunk;
    chunk->bytes = std::move(text);
    const std::string_view all(chunk->bytes);
    const std::size_t size = all.size();
    // Evenly sized leaves of at most kLeafBytes - 3 bytes, plus up to three where a leaf's start moves back
    // to a character boundary.
    const std::size_t count = (size + kLeafBytes - 4) / (kLeafBytes - 3);
    auto boundary = [&](std::size_t k) { return k == count ? size : cut_point(all, k * size / count); };
    // Threads count the leaves while this thread makes them, so they all come from this thread's heap.
    std::vector<TextSummary> sums(count);
    const std::size_t tasks = std::min(detail::tasks_for(size), count);
    const std::size_t first = out.size();
    out.reserve(first + count);
    detail::run_tasks(
        tasks,
        [&](std::size_t task) {
            std::size_t from = count * task / tasks;
            std::size_t to = count * (task + 1) / tasks;
            std::size_t begin = boundary(from);
            for (std::size_t k = from; k < to; ++k) {
                std::size_t end = boundary(k + 1);
                sums[k] = detail::summarize(all.substr(begin, end - begin));
                begin = end;
            }
        },
        [&] {
            for (std::size_t k = 0; k < count; ++k) out.push_back(new Leaf);
        });
    std::size_t begin = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // The chunk's references for these leaves are taken below, all at once.
        Leaf* leaf = detail::as_leaf(out[first + k]);
        leaf->chunk = chunk;
        leaf->begin = begin;
        leaf->sum = sums[k];
        begin += sums[k].bytes;
    }
    chunk->refs.fetch_add(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
    detail::release_chunk(chunk);
}

// Groups nodes of one height into as few parents as fit, evenly sized, until one node remains.
Node* build_up(std::vector<Node*> level) {
    if (level.empty()) return nullptr;
    while (level.size() > 1) {
        std::size_t groups = (level.size() + kMaxChildren - 1) / kMaxChildren;
        std::vector<Node*> next;
        next.reserve(groups);
        std::size_t at = 0;
        for (std::size_t g = 0; g < groups; ++g) {
            std::size_t take = (level.size() - at) / (groups - g);
            next.push_back(make_inner(static_cast<std::uint8_t>(level[0]->height + 1), &level[at], take));
            at += take;
        }
        level = std::move(next);
    }
    return level[0];
}

Node* joined_leaves(const Leaf* a, const Leaf* b) {
    TextSummary sum = a->sum;
    sum += b->sum;
    return small_leaf(a->view(), b->view(), sum);
}

Node* joined_inners(const Inner* a, const Inner* b) {
    Node* kids[kMaxChildren];
    std::size_t n = 0;
    for (std::size_t i = 0; i < a->count; ++i) {
        detail::retain(a->child[i]);
        kids[n++] = a->child[i];
    }
    for (std::size_t i = 0; i < b->count; ++i) {
        detail::retain(b->child[i]);
        kids[n++] = b->child[i];
    }
    return make_inner(a->height, kids, n);
}

bool worth_joining(const Node* a, const Node* b) {
    if (a->height == 0) return a->sum.bytes + b->sum.bytes <= kSmallLeafBytes;
    const Inner* x = as_inner(a);
    const Inner* y = as_inner(b);
    return x->count + y->count <= kMaxChildren && (x->count < kMaxChildren / 2 || y->count < kMaxChildren / 2);
}

// Joins small neighbours among nodes[from..to] (inclusive, clamped), so edits do not leave a trail of tiny
// nodes behind them.
void join_small_neighbours(std::vector<Node*>& nodes, std::size_t from, std::size_t to) {
    if (nodes.size() < 2) return;
    to = std::min(to, nodes.size() - 1);
    std::size_t i = from;
    while (i < to && i + 1 < nodes.size()) {
        Node* a = nodes[i];
        Node* b = nodes[i + 1];
        if (!worth_joining(a, b)) {
            ++i;
            continue;
        }
        Node* joined = a->height == 0 ? joined_leaves(as_leaf(a), as_leaf(b)) : joined_inners(as_inner(a), as_inner(b));
        detail::release(a);
        detail::release(b);
        nodes[i] = joined;
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        --to;
    }
}

void edit_leaf(Leaf* leaf, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
               std::vector<Node*>& out) {
    std::size_t size = leaf->sum.bytes;
    if (pending && b0 == size && b1 == size && can_grow(leaf, text.size())) {
        // Typing: the leaf grows over the bytes appended behind it; older versions keep their shorter view.
        leaf->chunk->bytes.append(text);
        TextSummary sum = leaf->sum;
        sum += detail::summarize(text);
        out.push_back(make_leaf(leaf->chunk, leaf->begin, sum));
        pending = false;
        return;
    }
    std::size_t first = out.size();
    if (b0 > 0) {
        if (b0 == size && b1 == size) {
            detail::retain(leaf);
            out.push_back(leaf);
        } else {
            out.push_back(make_leaf_scanned(leaf->chunk, leaf->begin, b0));
        }
    }
    if (pending) {
        leaves_for_text(std::string(text), out);
        pending = false;
    }
    if (b1 < size) {
        if (b1 == 0) {
            detail::retain(leaf);
            out.push_back(leaf);
        } else {
            out.push_back(make_leaf_scanned(leaf->chunk, leaf->begin + b1, size - b1));
        }
    }
    if (out.size() > first) join_small_neighbours(out, first, out.size() - 1);
}

void edit_node(Node* node, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
               std::vector<Node*>& out);

void edit_inner(Inner* inner, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
                std::vector<Node*>& out) {
    std::vector<Node*> kids;
    kids.reserve(kMaxChildren + 4);
    std::size_t first_touched = SIZE_MAX;
    std::size_t last_touched = 0;
    std::size_t cs = 0;
    bool inserted_here = false;
    for (std::size_t i = 0; i < inner->count; ++i) {
        Node* child = inner->child[i];
        std::size_t ce = cs + child->sum.bytes;
        bool touched;
        if (b0 == b1) {
            touched = !inserted_here && (b0 <= ce || i + 1 == inner->count);
        } else {
            touched = cs < b1 && ce > b0;
        }
        if (!touched) {
            detail::retain(child);
            kids.push_back(child);
        } else {
            if (first_touched == SIZE_MAX) first_touched = kids.size();
            bool covered = b0 <= cs && ce <= b1;
            if (!covered || pending) {
                std::size_t lo = std::max(b0, cs) - cs;
                std::size_t hi = std::min(b1, ce) - cs;
                edit_node(child, lo, hi, text, pending, kids);
            }
            last_touched = kids.size();
            inserted_here = true;
        }
        cs = ce;
    }
    if (first_touched != SIZE_MAX) {
        join_small_neighbours(kids, first_touched > 0 ? first_touched - 1 : 0, last_touched);
    }
    if (kids.empty()) return;
    if (kids.size() <= kMaxChildren) {
        out.push_back(make_inner(inner->height, kids.data(), kids.size()));
        return;
    }
    std::size_t groups = (kids.size() + kMaxChildren - 1) / kMaxChildren;
    std::size_t at = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::size_t take = (kids.size() - at) / (groups - g);
        out.push_back(make_inner(inner->height, &kids[at], take));
        at += take;
    }
}

void edit_node(Node* node, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
               std::vector<Node*>& out) {
    if (node->height == 0) {
        edit_leaf(as_leaf(node), b0, b1, text, pending, out);
    } else {
        edit_inner(as_inner(node), b0, b1, text, pending, out);
    }
}

// Descends to the leaf holding a position of some measure; `measure` reads a summary's count and `last`
// says whether a position equal to a child's count belongs to it (true) or to the next child (false).
template <typename Measure>
const Leaf* descend(const Node* node, std::size_t& pos, TextSummary& before, Measure measure, bool at_end) {
    while (node->height > 0) {
        const Inner* inner = as_inner(node);
        std::size_t i = 0;
        for (; i + 1 < inner->count; ++i) {
            std::size_t m = measure(inner->child[i]->sum);
            if (at_end ? pos <= m : pos < m) break;
            pos -= m;
            before += inner->child[i]->sum;
        }
        node = inner->child[i];
    }
    return as_leaf(node);
}

std::size_t chars_of(const TextSummary& s) { return s.chars; }
std::size_t bytes_of(const TextSummary& s) { return s.bytes; }
std::size_t breaks_of(const TextSummary& s) { return s.breaks; }
std::size_t line_feeds_of(const TextSummary& s) { return s.line_feeds; }

const unsigned char* raw(std::string_view v) { return reinterpret_cast<const unsigned char*>(v.data()); }

void visit(const Node* node, std::size_t b0, std::size_t b1, void (*fn)(void*, std::string_view), void* ctx) {
    if (node->height == 0) {
        std::string_view v = as_leaf(node)->view();
        fn(ctx, v.substr(b0, b1 - b0));
        return;
    }
    const Inner* inner = as_inner(node);
    std::size_t cs = 0;
    for (std::size_t i = 0; i < inner->count && cs < b1; ++i) {
        const Node* child = inner->child[i];
        std::size_t ce = cs + child->sum.bytes;
        if (ce > b0) visit(child, std::max(b0, cs) - cs, std::min(b1, ce) - cs, fn, ctx);
        cs = ce;
    }
}

} // namespace

Rope::Rope(std::string text) {
    std::vector<Node*> leaves;
    leaves.reserve(text.size() / kLeafBytes + 1);
    leaves_for_text(std::move(text), leaves);
    root_ = build_up(std::move(leaves));
}

Rope::Rope(const Rope& other) : root_(other.root_) { detail::retain(root_); }
Rope::Rope(Rope&& other) noexcept : root_(other.root_) { other.root_ = nullptr; }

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

Rope::~Rope() { detail::release(root_); }

TextSummary Rope::summary() const { return root_ ? root_->sum : TextSummary{}; }
std::size_t Rope::len_bytes() const { return root_ ? root_->sum.bytes : 0; }
std::size_t Rope::len_chars() const { return root_ ? root_->sum.chars : 0; }
std::size_t Rope::len_breaks() const { return root_ ? root_->sum.breaks : 0; }
std::size_t Rope::len_line_feeds() const { return root_ ? root_->sum.line_feeds : 0; }

std::size_t Rope::depth() const { return root_ ? root_->height + 1u : 0u; }

ByteOffset Rope::char_to_byte(CharOffset offset) const {
    if (offset.value > len_chars()) core::fatal("rope character offset past the end");
    if (!root_) return ByteOffset(0);
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    std::size_t in_leaf = leaf->sum.chars == leaf->sum.bytes ? pos : detail::byte_of_char(v, pos);
    return ByteOffset(before.bytes + in_leaf);
}

CharOffset Rope::byte_to_char(ByteOffset offset) const {
    if (offset.value > len_bytes()) core::fatal("rope byte offset past the end");
    if (!root_) return CharOffset(0);
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, bytes_of, false);
    std::string_view v = leaf->view();
    if (leaf->sum.chars == leaf->sum.bytes) return CharOffset(before.chars + pos);
    std::size_t chars = detail::count_chars(raw(v), pos);
    if (pos < v.size() && detail::is_continuation(raw(v)[pos])) --chars;
    return CharOffset(before.chars + chars);
}

std::size_t Rope::breaks_before(CharOffset offset) const {
    if (offset.value > len_chars()) core::fatal("rope character offset past the end");
    if (!root_) return 0;
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    std::size_t b = leaf->sum.chars == leaf->sum.bytes ? pos : detail::byte_of_char(v, pos);
    return before.breaks + detail::count_breaks(raw(v), 0, b);
}

CharOffset Rope::char_after_break(std::size_t n) const {
    if (n > len_breaks()) core::fatal("rope line break index past the end");
    if (n == 0) return CharOffset(0);
    std::size_t pos = n;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, breaks_of, true);
    return CharOffset(before.chars + detail::scan_after_break(leaf->view(), pos).chars);
}

Rope::LineAt Rope::line_at(CharOffset offset) const {
    if (offset.value > len_chars()) core::fatal("rope character offset past the end");
    if (!root_) return LineAt{0, CharOffset(0)};
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    detail::ScanPoint at = leaf->sum.chars == leaf->sum.bytes
                               ? detail::ScanPoint{pos, pos, detail::count_breaks(raw(v), 0, pos)}
                               : detail::scan_to_char(v, pos);
    std::size_t line = before.breaks + at.breaks;
    std::size_t line_start_byte = detail::previous_break_end(v, at.byte);
    if (line_start_byte == std::string_view::npos) return LineAt{line, char_after_break(line)};
    std::size_t column = detail::count_chars(raw(v) + line_start_byte, at.byte - line_start_byte);
    return LineAt{line, offset - column};
}

Rope::LineSpan Rope::line_span(std::size_t n) const {
    std::size_t breaks = len_breaks();
    if (n > breaks) core::fatal("rope line index past the end");
    if (!root_) return LineSpan{};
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
        CharOffset next = n < breaks ? char_after_break(n + 1) : CharOffset(len_chars());
        bool feed = n < breaks && char_at(next - 1) == U'\n';
        return LineSpan{start, next, feed};
    }
    CharOffset next = start + detail::count_chars(raw(v) + at.byte, end - at.byte);
    return LineSpan{start, next, v[end - 1] == '\n'};
}

std::size_t Rope::line_feeds_before(CharOffset offset) const {
    if (offset.value > len_chars()) core::fatal("rope character offset past the end");
    if (!root_) return 0;
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    std::size_t b = leaf->sum.chars == leaf->sum.bytes ? pos : detail::byte_of_char(v, pos);
    return before.line_feeds + detail::count_line_feeds(raw(v), b);
}

std::size_t Rope::line_feeds_before_byte(ByteOffset offset) const {
    if (offset.value > len_bytes()) core::fatal("rope byte offset past the end");
    if (!root_) return 0;
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, bytes_of, false);
    return before.line_feeds + detail::count_line_feeds(raw(leaf->view()), pos);
}

ByteOffset Rope::byte_after_line_feed(std::size_t n) const {
    if (n > len_line_feeds()) core::fatal("rope line feed index past the end");
    if (n == 0) return ByteOffset(0);
    std::size_t pos = n;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, line_feeds_of, true);
    return ByteOffset(before.bytes + detail::byte_after_line_feed(leaf->view(), pos));
}

char32_t Rope::char_at(CharOffset offset) const {
    if (offset.value >= len_chars()) core::fatal("rope character offset past the end");
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    std::size_t b = leaf->sum.chars == leaf->sum.bytes ? pos : detail::byte_of_char(v, pos);
    return detail::decode_at(v, b);
}

void Rope::visit_chunks(ByteOffset start, ByteOffset end, void (*fn)(void*, std::string_view), void* ctx) const {
    if (start > end || end.value > len_bytes()) core::fatal("rope byte range outside the text");
    if (!root_ || start == end) return;
    visit(root_, start.value, end.value, fn, ctx);
}

std::string Rope::slice_bytes(ByteOffset start, ByteOffset end) const {
    std::string out;
    out.reserve(end - start);
    for_each_chunk(start, end, [&](std::string_view piece) { out.append(piece); });
    return out;
}

std::string Rope::to_string() const { return slice_bytes(ByteOffset(0), ByteOffset(len_bytes())); }

std::string Rope::slice(CharOffset start, CharOffset end) const {
    return slice_bytes(char_to_byte(start), char_to_byte(end));
}

bool Rope::slice_equals(CharOffset start, CharOffset end, std::string_view text) const {
    ByteOffset b0 = char_to_byte(start);
    ByteOffset b1 = char_to_byte(end);
    if (b1 - b0 != text.size()) return false;
    bool equal = true;
    std::size_t at = 0;
    for_each_chunk(b0, b1, [&](std::string_view piece) {
        if (equal && text.compare(at, piece.size(), piece) != 0) equal = false;
        at += piece.size();
    });
    return equal;
}

Rope Rope::replace(CharOffset start, CharOffset end, std::string_view text) const {
    if (start > end || end.value > len_chars()) core::fatal("rope replace range outside the text");
    if (start == end && text.empty()) return *this;
    if (!root_) return Rope(std::string(text));
    std::size_t b0 = char_to_byte(start).value;
    std::size_t b1 = char_to_byte(end).value;
    std::vector<Node*> out;
    bool pending = !text.empty();
    edit_node(root_, b0, b1, text, pending, out);
    Node* root = build_up(std::move(out));
    while (root && root->height > 0 && as_inner(root)->count == 1) {
        Node* only = as_inner(root)->child[0];
        detail::retain(only);
        detail::release(root);
        root = only;
    }
    return Rope(root);
}

bool operator==(const Rope& a, const Rope& b) {
    if (a.same_tree(b)) return true;
    if (a.len_bytes() != b.len_bytes()) return false;
    return a.to_string() == b.to_string();
}

RopeSlice::RopeSlice(Rope rope, CharOffset start, CharOffset end)
    : rope_(std::move(rope)), start_(start), end_(end), byte_start_(rope_.char_to_byte(start)),
      byte_end_(rope_.char_to_byte(end)) {}

bool operator==(const RopeSlice& a, const RopeSlice& b) {
    if (a.len_bytes() != b.len_bytes()) return false;
    return a.to_string() == b.to_string();
}

} // namespace text
