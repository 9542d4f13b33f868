#include <text/rope.hpp>

#include "parallel_split.hpp"
#include "rope_node.hpp"
#include "utf8_scan.hpp"

#include <core/fatal.hpp>

#include <algorithm>
#include <array>
#include <new>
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
    for (std::size_t i = 0; i < inner->count; ++i) release(inner->child()[i]);
    inner->~Inner();
    ::operator delete(static_cast<void*>(inner));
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

using detail::Counts;
using detail::kMinChildren;

TextSummary& operator+=(TextSummary& a, const Counts& b) {
    a.bytes += b.bytes;
    a.chars += b.chars;
    a.breaks += b.breaks;
    a.line_feeds += b.line_feeds;
    return a;
}

TextSummary summary_of(const Counts& c) { return TextSummary{c.bytes, c.chars, c.breaks, c.line_feeds}; }

std::uint32_t narrow(std::size_t value) {
    if (value > Rope::kMaxBytes) core::fatal("rope text larger than 4 GiB");
    return static_cast<std::uint32_t>(value);
}

Counts counts_of(const TextSummary& s) {
    return Counts{narrow(s.bytes), narrow(s.chars), narrow(s.breaks), narrow(s.line_feeds)};
}

Counts operator+(const Counts& a, const Counts& b) {
    return Counts{narrow(std::size_t{a.bytes} + b.bytes), narrow(std::size_t{a.chars} + b.chars),
                  narrow(std::size_t{a.breaks} + b.breaks), narrow(std::size_t{a.line_feeds} + b.line_feeds)};
}

// Takes one reference to the chunk for the new leaf.
Node* make_leaf(Chunk* chunk, std::size_t begin, const Counts& sum) {
    detail::retain_chunk(chunk);
    Leaf* leaf = new Leaf;
    leaf->chunk = chunk;
    leaf->begin = narrow(begin);
    if (!leaf->set_sum(sum)) core::fatal("rope leaf longer than its counts hold");
    return leaf;
}

Node* make_leaf(Chunk* chunk, std::size_t begin, const TextSummary& sum) {
    return make_leaf(chunk, begin, counts_of(sum));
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
Node* small_leaf(std::string_view first, std::string_view second, const Counts& sum) {
    Chunk* chunk = append_chunk.with_room(first.size() + second.size());
    std::size_t begin = chunk->bytes.size();
    chunk->bytes.append(first);
    chunk->bytes.append(second);
    return make_leaf(chunk, begin, sum);
}

Node* small_leaf(std::string_view first, std::string_view second, const TextSummary& sum) {
    return small_leaf(first, second, counts_of(sum));
}

// Whether typing at the end of this leaf can grow it in place: it ends where its chunk ends and the chunk
// has room.
bool can_grow(const Leaf* leaf, std::size_t n) {
    const Chunk* chunk = leaf->chunk;
    return chunk == append_chunk.chunk && leaf->begin + leaf->bytes() == chunk->bytes.size() &&
           chunk->bytes.size() + n <= chunk->bytes.capacity() && leaf->bytes() + n <= kLeafBytes;
}

// Takes over the children's references.
Node* make_inner(std::uint8_t height, Node* const* kids, std::size_t n) {
    if (n == 0 || n > kMaxChildren) core::fatal("rope node with a bad number of children");
    Inner* inner = new (::operator new(sizeof(Inner) + n * sizeof(Node*))) Inner;
    inner->height = height;
    inner->count = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        inner->child()[i] = kids[i];
        inner->sum = inner->sum + detail::counts(kids[i]);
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
        leaf->begin = narrow(begin);
        if (!leaf->set_sum(counts_of(sums[k]))) core::fatal("rope leaf longer than its counts hold");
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
    return small_leaf(a->view(), b->view(), a->sum() + b->sum());
}

bool worth_joining(const Leaf* a, const Leaf* b) { return a->bytes() + b->bytes() <= detail::kJoinLeafBytes; }

// Joins small neighbouring leaves among leaves[from..to] (inclusive, clamped), so edits do not leave a trail
// of tiny leaves behind them.
void join_small_neighbours(std::vector<Node*>& leaves, std::size_t from, std::size_t to) {
    if (leaves.size() < 2) return;
    to = std::min(to, leaves.size() - 1);
    std::size_t i = from;
    while (i < to && i + 1 < leaves.size()) {
        Leaf* a = as_leaf(leaves[i]);
        Leaf* b = as_leaf(leaves[i + 1]);
        if (!worth_joining(a, b)) {
            ++i;
            continue;
        }
        Node* joined = joined_leaves(a, b);
        detail::release(a);
        detail::release(b);
        leaves[i] = joined;
        leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        --to;
    }
}

std::size_t children(const Node* node) { return as_inner(node)->count; }

// Inner nodes needed for n children.
std::size_t groups_for(std::size_t n) { return (n + kMaxChildren - 1) / kMaxChildren; }

// Appends the fewest inner nodes of the given height holding the children, evenly filled (so each holds at
// least kMinChildren when there are more than kMaxChildren); takes over the children's references.
void group_into(std::uint8_t height, const std::vector<Node*>& kids, std::vector<Node*>& out) {
    std::size_t groups = groups_for(kids.size());
    std::size_t at = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::size_t take = (kids.size() - at) / (groups - g);
        out.push_back(make_inner(height, &kids[at], take));
        at += take;
    }
}

void mend_underfull(std::vector<Node*>& nodes);

// Rebuilds nodes[lo..hi) (inner nodes of one height) as the fewest evenly filled nodes holding their
// children, mending underfull children on the way.
void repack(std::vector<Node*>& nodes, std::size_t lo, std::size_t hi) {
    std::vector<Node*> kids;
    kids.reserve((hi - lo) * kMaxChildren);
    for (std::size_t i = lo; i < hi; ++i) {
        const Inner* inner = as_inner(nodes[i]);
        for (std::size_t k = 0; k < inner->count; ++k) {
            detail::retain(inner->child()[k]);
            kids.push_back(inner->child()[k]);
        }
    }
    std::uint8_t height = nodes[lo]->height;
    for (std::size_t i = lo; i < hi; ++i) detail::release(nodes[i]);
    mend_underfull(kids);
    std::vector<Node*> rebuilt;
    group_into(height, kids, rebuilt);
    auto first = nodes.begin() + static_cast<std::ptrdiff_t>(lo);
    first = nodes.erase(first, first + static_cast<std::ptrdiff_t>(hi - lo));
    nodes.insert(first, rebuilt.begin(), rebuilt.end());
}

// Merges every inner node with fewer than kMinChildren children into a neighbour, as long as it has one.
void mend_underfull(std::vector<Node*>& nodes) {
    if (nodes.size() < 2 || nodes[0]->height == 0) return;
    for (std::size_t i = 0; i < nodes.size() && nodes.size() > 1;) {
        if (children(nodes[i]) >= kMinChildren) {
            ++i;
            continue;
        }
        std::size_t lo = i + 1 < nodes.size() ? i : i - 1;
        repack(nodes, lo, lo + 2);
        i = lo;
    }
}

// Settles the nodes an edit produced, nodes[from..to), among their untouched neighbours. Small leaves are
// joined. Inner nodes take in a neighbour when that needs no more new nodes than they already are (a node
// that overflowed fills its sibling instead of leaving two half-empty ones), or when they are underfull.
// Fuller nodes keep the tree shallow, and every level of depth costs a node copy per edit in the history.
void settle(std::vector<Node*>& nodes, std::size_t from, std::size_t to) {
    if (nodes.empty()) return;
    if (nodes[0]->height == 0) {
        join_small_neighbours(nodes, from > 0 ? from - 1 : 0, to);
        return;
    }
    if (from >= to) return;
    std::size_t total = 0;
    bool underfull = false;
    for (std::size_t i = from; i < to; ++i) {
        total += children(nodes[i]);
        underfull = underfull || children(nodes[i]) < kMinChildren;
    }
    std::size_t lo = from;
    std::size_t hi = to;
    auto takes = [&](const Node* neighbour) {
        std::size_t c = children(neighbour);
        return total < kMinChildren || groups_for(total + c) <= groups_for(total);
    };
    if (lo > 0 && takes(nodes[lo - 1])) total += children(nodes[--lo]);
    if (hi < nodes.size() && takes(nodes[hi])) total += children(nodes[hi++]);
    if (lo < from || hi > to || underfull) repack(nodes, lo, hi);
}

void edit_leaf(Leaf* leaf, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
               std::vector<Node*>& out) {
    std::size_t size = leaf->bytes();
    if (pending && b0 == size && b1 == size && can_grow(leaf, text.size())) {
        // Typing: the leaf grows over the bytes appended behind it; older versions keep their shorter view.
        leaf->chunk->bytes.append(text);
        out.push_back(make_leaf(leaf->chunk, leaf->begin, leaf->sum() + counts_of(detail::summarize(text))));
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

// The child lists edit_inner builds, one per height and thread, kept between edits so that an edit allocates
// only the nodes it keeps. An edit works on one node per height at a time, so the lists never overlap.
constexpr std::size_t kMaxHeight = 48; // with at least three children a node, 2^32 leaves need 21 levels
thread_local std::array<std::vector<Node*>, kMaxHeight> child_lists;

void edit_inner(Inner* inner, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
                std::vector<Node*>& out) {
    if (inner->height >= kMaxHeight) core::fatal("rope deeper than its height limit");
    std::vector<Node*>& kids = child_lists[inner->height];
    kids.clear();
    std::size_t first_touched = SIZE_MAX;
    std::size_t last_touched = 0;
    std::size_t cs = 0;
    bool inserted_here = false;
    for (std::size_t i = 0; i < inner->count; ++i) {
        Node* child = inner->child()[i];
        std::size_t ce = cs + detail::bytes(child);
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
    if (first_touched != SIZE_MAX) settle(kids, first_touched, last_touched);
    if (!kids.empty()) group_into(inner->height, kids, out);
    kids.clear();
    // A large paste leaves a long list behind; only small ones are worth keeping.
    if (kids.capacity() > 4 * kMaxChildren) kids.shrink_to_fit();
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
    // Picks the child holding pos among n children; `counts_at(i)` reads child i's counts.
    auto pick = [&](std::size_t n, auto counts_at) {
        std::size_t i = 0;
        for (; i + 1 < n; ++i) {
            Counts c = counts_at(i);
            std::size_t m = measure(c);
            if (at_end ? pos <= m : pos < m) break;
            pos -= m;
            before += c;
        }
        return i;
    };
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
        const Node* child = inner->child()[i];
        std::size_t ce = cs + detail::bytes(child);
        if (ce > b0) visit(child, std::max(b0, cs) - cs, std::min(b1, ce) - cs, fn, ctx);
        cs = ce;
    }
}

void collect_shape(const Node* node, std::size_t depth, bool is_root, std::size_t& leaf_depth,
                   RopeShape& shape) {
    if (node->height == 0) {
        ++shape.leaves;
        if (leaf_depth == SIZE_MAX) leaf_depth = depth;
        if (depth != leaf_depth) shape.leaves_at_one_depth = false;
        return;
    }
    const Inner* inner = as_inner(node);
    ++shape.inner_nodes;
    if (!is_root) {
        std::size_t n = inner->count;
        shape.min_children = shape.min_children == 0 ? n : std::min(shape.min_children, n);
    }
    shape.max_children = std::max<std::size_t>(shape.max_children, inner->count);
    TextSummary sum;
    for (std::size_t i = 0; i < inner->count; ++i) {
        const Node* child = inner->child()[i];
        if (child->height + 1 != node->height) shape.leaves_at_one_depth = false;
        sum += detail::counts(child);
        collect_shape(child, depth + 1, false, leaf_depth, shape);
    }
    if (sum != summary_of(inner->sum)) shape.counts_consistent = false;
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

TextSummary Rope::summary() const { return root_ ? summary_of(detail::counts(root_)) : TextSummary{}; }
std::size_t Rope::len_bytes() const { return root_ ? detail::counts(root_).bytes : 0; }
std::size_t Rope::len_chars() const { return root_ ? detail::counts(root_).chars : 0; }
std::size_t Rope::len_breaks() const { return root_ ? detail::counts(root_).breaks : 0; }
std::size_t Rope::len_line_feeds() const { return root_ ? detail::counts(root_).line_feeds : 0; }

std::size_t Rope::depth() const { return root_ ? root_->height + 1u : 0u; }

RopeShape Rope::shape() const {
    RopeShape shape;
    shape.child_limit = kMaxChildren;
    std::size_t leaf_depth = SIZE_MAX;
    if (root_) collect_shape(root_, 0, true, leaf_depth, shape);
    return shape;
}

ByteOffset Rope::char_to_byte(CharOffset offset) const {
    if (offset.value > len_chars()) core::fatal("rope character offset past the end");
    if (!root_) return ByteOffset(0);
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, chars_of, false);
    std::string_view v = leaf->view();
    std::size_t in_leaf = leaf->is_ascii() ? pos : detail::byte_of_char(v, pos);
    return ByteOffset(before.bytes + in_leaf);
}

CharOffset Rope::byte_to_char(ByteOffset offset) const {
    if (offset.value > len_bytes()) core::fatal("rope byte offset past the end");
    if (!root_) return CharOffset(0);
    std::size_t pos = offset.value;
    TextSummary before;
    const Leaf* leaf = descend(root_, pos, before, bytes_of, false);
    std::string_view v = leaf->view();
    if (leaf->is_ascii()) return CharOffset(before.chars + pos);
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
    std::size_t b = leaf->is_ascii() ? pos : detail::byte_of_char(v, pos);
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
    detail::ScanPoint at = leaf->is_ascii()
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
    std::size_t b = leaf->is_ascii() ? pos : detail::byte_of_char(v, pos);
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
    std::size_t b = leaf->is_ascii() ? pos : detail::byte_of_char(v, pos);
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
    if (start > end || end.value > len_chars()) core::fatal("rope character range outside the text");
    // A character takes one to four bytes: most edits are told apart without a descent.
    std::size_t chars = end - start;
    if (text.size() < chars || text.size() > 4 * chars) return false;
    if (chars == 0) return true;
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
    std::size_t b1 = end == start ? b0 : char_to_byte(end).value;
    if (text.size() > kMaxBytes - (len_bytes() - (b1 - b0))) core::fatal("rope text larger than 4 GiB");
    std::vector<Node*> out;
    bool pending = !text.empty();
    edit_node(root_, b0, b1, text, pending, out);
    Node* root = build_up(std::move(out));
    while (root && root->height > 0 && as_inner(root)->count == 1) {
        Node* only = as_inner(root)->child()[0];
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
