#include "rope_edit.hpp"

#include "rope_build.hpp"
#include "utf8_scan.hpp"

#include <core/fatal.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace text::detail {

namespace {

Node* joined_leaves(const Leaf* a, const Leaf* b) {
    return small_leaf(a->view(), b->view(), a->sum() + b->sum());
}

bool worth_joining(const Leaf* a, const Leaf* b) {
    return a->bytes() + b->bytes() <= detail::kJoinLeafBytes;
}

// Joins small neighbouring leaves among leaves[from..to] (inclusive, clamped), so edits do not leave a trail
// of tiny leaves behind them.
void join_small_neighbours(std::vector<Node*>& leaves, std::size_t from, std::size_t to) {
    if (leaves.size() < 2)
        return;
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

std::size_t children(const Node* node) {
    return as_inner(node)->count;
}

// Inner nodes needed for n children.
std::size_t groups_for(std::size_t n) {
    return (n + kMaxChildren - 1) / kMaxChildren;
}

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
    for (std::size_t i = lo; i < hi; ++i)
        detail::release(nodes[i]);
    mend_underfull(kids);
    std::vector<Node*> rebuilt;
    group_into(height, kids, rebuilt);
    auto first = nodes.begin() + static_cast<std::ptrdiff_t>(lo);
    first = nodes.erase(first, first + static_cast<std::ptrdiff_t>(hi - lo));
    nodes.insert(first, rebuilt.begin(), rebuilt.end());
}

// Merges every inner node with fewer than kMinChildren children into a neighbour, as long as it has one.
void mend_underfull(std::vector<Node*>& nodes) {
    if (nodes.size() < 2 || nodes[0]->height == 0)
        return;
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
    if (nodes.empty())
        return;
    if (nodes[0]->height == 0) {
        join_small_neighbours(nodes, from > 0 ? from - 1 : 0, to);
        return;
    }
    if (from >= to)
        return;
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
    if (lo > 0 && takes(nodes[lo - 1]))
        total += children(nodes[--lo]);
    if (hi < nodes.size() && takes(nodes[hi]))
        total += children(nodes[hi++]);
    if (lo < from || hi > to || underfull)
        repack(nodes, lo, hi);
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
    if (out.size() > first)
        join_small_neighbours(out, first, out.size() - 1);
}

void edit_node(Node* node, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
               std::vector<Node*>& out);

// The child lists edit_inner builds, one per height and thread, kept between edits so that an edit allocates
// only the nodes it keeps. An edit works on one node per height at a time, so the lists never overlap.
constexpr std::size_t kMaxHeight = 48; // with at least three children a node, 2^32 leaves need 21 levels
thread_local std::array<std::vector<Node*>, kMaxHeight> child_lists;

void edit_inner(Inner* inner, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
                std::vector<Node*>& out) {
    if (inner->height >= kMaxHeight)
        core::fatal("rope deeper than its height limit");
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
            if (first_touched == SIZE_MAX)
                first_touched = kids.size();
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
    if (first_touched != SIZE_MAX)
        settle(kids, first_touched, last_touched);
    if (!kids.empty())
        group_into(inner->height, kids, out);
    kids.clear();
    // A large paste leaves a long list behind; only small ones are worth keeping.
    if (kids.capacity() > 4 * kMaxChildren)
        kids.shrink_to_fit();
}

void edit_node(Node* node, std::size_t b0, std::size_t b1, std::string_view text, bool& pending,
               std::vector<Node*>& out) {
    if (node->height == 0) {
        edit_leaf(as_leaf(node), b0, b1, text, pending, out);
    } else {
        edit_inner(as_inner(node), b0, b1, text, pending, out);
    }
}

} // namespace

Node* edited_tree(Node* root, std::size_t b0, std::size_t b1, std::string_view text) {
    std::vector<Node*> out;
    bool pending = !text.empty();
    edit_node(root, b0, b1, text, pending, out);
    Node* top = build_up(std::move(out));
    while (top && top->height > 0 && as_inner(top)->count == 1) {
        Node* only = as_inner(top)->child()[0];
        retain(only);
        release(top);
        top = only;
    }
    return top;
}

} // namespace text::detail
