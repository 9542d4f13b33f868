#pragma once

// The rope's nodes. A node is immutable once it is reachable from a rope; reference counts are atomic so
// that clones handed to other threads release safely.

#include <text/rope.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace text::detail {

// Maximum and (below the root) minimum children of an inner node, and the size leaves are cut to when text
// is loaded or inserted. Every edit copies one inner node per level into the history, at 24 bytes plus 8 per
// child: six children per node measured cheapest for long histories of scattered edits (eight cost 3% more
// and twelve 10% more, from their larger nodes; four and five from the deeper tree).
constexpr std::size_t kMaxChildren = 6;
constexpr std::size_t kMinChildren = kMaxChildren / 2;
constexpr std::size_t kLeafBytes = 2048;
// Neighbouring leaves are joined into one fresh chunk when together they are this small; keeps typing from
// leaving a leaf per keystroke while copying little.
constexpr std::size_t kSmallLeafBytes = 64;
// An edit copies the leaves around it into one fresh leaf when together they are at most this large: a
// scattered one-character insert then rewrites a small leaf instead of adding two more leaves to the tree.
constexpr std::size_t kJoinLeafBytes = 64;

struct Leaf;

// Bytes shared by leaves. A chunk only ever grows at its end and within the capacity it was made with, so
// its storage never moves: leaves of older versions keep reading their own range while new text is
// appended behind it. A chunk made over bytes handed over by a file reader reads them where they are,
// kept alive by `owner`, and never grows.
struct Chunk {
    std::atomic<std::uint32_t> refs{1};
    std::string bytes; // the chunk's own storage; empty over handed-over bytes
    const char* outside = nullptr;
    std::size_t outside_size = 0;
    std::shared_ptr<const void> owner;
    // The leaves a large text was first cut into, made in one allocation that lives as long as the chunk
    // (each of them holds a reference to it): loading makes thousands of leaves at once.
    Leaf* first_leaves = nullptr;
    std::size_t first_leaf_count = 0;

    Chunk() = default;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk();

    const char* data() const { return outside != nullptr ? outside : bytes.data(); }
    std::string_view whole() const {
        return outside != nullptr ? std::string_view(outside, outside_size) : std::string_view(bytes);
    }
};

// Small inserted texts go to the editing thread's append chunk of this capacity.
constexpr std::size_t kAppendChunkBytes = 65536;

// A node's counts in 32 bits each: history keeps a copy of every node an edit touches, so node size is what
// a long undo history costs. A rope therefore holds at most Rope::kMaxBytes bytes.
struct Counts {
    std::uint32_t bytes = 0;
    std::uint32_t chars = 0;
    std::uint32_t breaks = 0;
    std::uint32_t line_feeds = 0;
};

struct Node {
    std::atomic<std::uint32_t> refs{1};
    std::uint8_t height = 0; // 0 for a leaf
    std::uint8_t count = 0;  // inner: its children; leaf: the top bits of its packed counts
    std::uint16_t spare = 0; // leaf: the middle bits of its packed counts
};

// Leaves hold at most kLeafBytes bytes, so their four counts fit in 14 bits each. Packed into the header's
// spare bytes and one word, a leaf takes 24 bytes instead of 40; a scattered edit makes two or three leaves.
constexpr unsigned kLeafCountBits = 14;
constexpr std::uint64_t kLeafCountMask = (std::uint64_t{1} << kLeafCountBits) - 1;
static_assert(kLeafBytes <= kLeafCountMask && kJoinLeafBytes <= kLeafBytes);

struct Leaf : Node {
    std::uint32_t begin = 0; // first byte in the chunk; the leaf holds bytes() bytes
    std::uint32_t packed_low = 0;
    Chunk* chunk = nullptr;

    std::uint32_t bytes() const { return static_cast<std::uint32_t>(packed_low & kLeafCountMask); }
    bool is_ascii() const { return bytes() == field(1); }
    Counts sum() const { return Counts{field(0), field(1), field(2), field(3)}; }
    // False when the leaf would be too long to pack.
    bool set_sum(const Counts& c) {
        if (c.bytes > kLeafCountMask)
            return false;
        std::uint64_t p = std::uint64_t{c.bytes} | std::uint64_t{c.chars} << kLeafCountBits |
                          std::uint64_t{c.breaks} << (2 * kLeafCountBits) |
                          std::uint64_t{c.line_feeds} << (3 * kLeafCountBits);
        packed_low = static_cast<std::uint32_t>(p);
        spare = static_cast<std::uint16_t>(p >> 32);
        count = static_cast<std::uint8_t>(p >> 48);
        return true;
    }
    // Reads only the stable storage, never the chunk's size, which the editing thread may be growing.
    std::string_view view() const { return std::string_view(chunk->data() + begin, bytes()); }

  private:
    std::uint64_t packed() const {
        return std::uint64_t{packed_low} | std::uint64_t{spare} << 32 | std::uint64_t{count} << 48;
    }
    // Fields 0 to 3: bytes, characters, line breaks, line feeds.
    std::uint32_t field(unsigned i) const {
        return static_cast<std::uint32_t>((packed() >> (i * kLeafCountBits)) & kLeafCountMask);
    }
};

// An inner node is allocated with room for exactly its children, stored right behind it (make_inner in
// rope.cpp): nodes never change once built, and every edit copies one inner node per level into the history,
// so unused slots would be paid for on every edit.
struct alignas(Node*) Inner : Node {
    Counts sum;
    Node** child() { return reinterpret_cast<Node**>(this + 1); }
    Node* const* child() const { return reinterpret_cast<Node* const*>(this + 1); }
};

static_assert(sizeof(Leaf) == 24 && sizeof(Inner) == 24, "history memory depends on the rope's node sizes");

inline Leaf* as_leaf(Node* n) {
    return static_cast<Leaf*>(n);
}
inline const Leaf* as_leaf(const Node* n) {
    return static_cast<const Leaf*>(n);
}
inline Inner* as_inner(Node* n) {
    return static_cast<Inner*>(n);
}
inline const Inner* as_inner(const Node* n) {
    return static_cast<const Inner*>(n);
}

inline Counts counts(const Node* n) {
    return n->height > 0 ? as_inner(n)->sum : as_leaf(n)->sum();
}
inline std::uint32_t bytes(const Node* n) {
    return n->height > 0 ? as_inner(n)->sum.bytes : as_leaf(n)->bytes();
}

inline void retain(Node* n) {
    if (n)
        n->refs.fetch_add(1, std::memory_order_relaxed);
}
void release(Node* n);

inline void retain_chunk(Chunk* c) {
    c->refs.fetch_add(1, std::memory_order_relaxed);
}
void release_chunk(Chunk* c);

} // namespace text::detail
