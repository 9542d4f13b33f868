// The bytes two versions of a text share at their ends. Versions made from one another by edits share
// every node the edits did not touch, so both trees are walked side by side from one end and a shared node
// is passed over whole: only the nodes along the edited paths are opened, and only their leaves compared.

#include <text/rope.hpp>

#include "rope_node.hpp"

#include <algorithm>
#include <vector>

namespace text {

namespace {

using detail::as_inner;
using detail::as_leaf;
using detail::Node;

enum class From { Start, End };

// The nodes of one tree not yet passed, the next one on top, and how many bytes of that one (a leaf) are.
class Walk {
  public:
    Walk(const Node* root, From from) : from_(from) {
        if (root != nullptr)
            pending_.push_back(root);
    }

    bool done() const { return pending_.empty(); }
    const Node* next() const { return pending_.back(); }
    std::size_t used() const { return used_; }

    void open() {
        const auto* inner = as_inner(pending_.back());
        pending_.pop_back();
        for (std::size_t i = 0; i < inner->count; ++i)
            pending_.push_back(inner->child()[from_ == From::Start ? inner->count - 1 - i : i]);
        drop_empty();
    }

    // The next leaf's bytes not yet passed.
    std::string_view rest() const {
        const std::string_view all = as_leaf(pending_.back())->view();
        return from_ == From::Start ? all.substr(used_) : all.substr(0, all.size() - used_);
    }

    void pass(std::size_t bytes) {
        used_ += bytes;
        if (used_ == detail::bytes(pending_.back())) {
            pending_.pop_back();
            used_ = 0;
            drop_empty();
        }
    }

  private:
    void drop_empty() {
        while (!pending_.empty() && detail::bytes(pending_.back()) == 0)
            pending_.pop_back();
    }

    From from_;
    std::vector<const Node*> pending_;
    std::size_t used_ = 0;
};

// The first differing byte of two views, counted from the walk's end; their common length when none.
std::size_t agreeing(std::string_view a, std::string_view b, From from) {
    const std::size_t n = std::min(a.size(), b.size());
    if (from == From::Start)
        return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
    return static_cast<std::size_t>(std::mismatch(a.rbegin(), a.rbegin() + n, b.rbegin()).first - a.rbegin());
}

std::size_t shared_bytes(const Node* a_root, const Node* b_root, From from) {
    Walk a(a_root, from);
    Walk b(b_root, from);
    std::size_t shared = 0;
    while (!a.done() && !b.done()) {
        const Node* x = a.next();
        const Node* y = b.next();
        if (x == y && a.used() == 0 && b.used() == 0) {
            shared += detail::bytes(x);
            a.pass(detail::bytes(x));
            b.pass(detail::bytes(y));
        } else if (x->height > 0 && x->height >= y->height) {
            a.open();
        } else if (y->height > 0) {
            b.open();
        } else {
            const std::string_view u = a.rest();
            const std::string_view v = b.rest();
            const bool same_bytes =
                from == From::Start ? u.data() == v.data() : u.data() + u.size() == v.data() + v.size();
            const std::size_t n = same_bytes ? std::min(u.size(), v.size()) : agreeing(u, v, from);
            shared += n;
            if (n < std::min(u.size(), v.size()))
                return shared;
            a.pass(n);
            b.pass(n);
        }
    }
    return shared;
}

} // namespace

Rope::SharedEnds Rope::shared_ends(const Rope& other) const {
    const std::size_t shorter = std::min(len_bytes(), other.len_bytes());
    if (same_tree(other))
        return SharedEnds{shorter, 0};
    const std::size_t head = shared_bytes(root_, other.root_, From::Start);
    const std::size_t tail = shared_bytes(root_, other.root_, From::End);
    return SharedEnds{head, std::min(tail, shorter - head)};
}

} // namespace text
