#pragma once

// The rope's nodes. A node is immutable once it is reachable from a rope; reference counts are atomic so
// that clones handed to other threads release safely.

#include <text/rope.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text::detail {

// Maximum and (below the root) minimum children of an inner node, and the size leaves are cut to when text
// is loaded or inserted.
constexpr std::size_t kMaxChildren = 8;
constexpr std::size_t kMinChildren = kMaxChildren / 2;
constexpr std::size_t kLeafBytes = 2048;
// Neighbouring leaves are joined into one fresh chunk when together they are this small; keeps typing from
// leaving a leaf per keystroke while copying little.
constexpr std::size_t kSmallLeafBytes = 64;
// An edit copies the leaves around it into one fresh leaf when together they are at most this large: a
// scattered one-character insert then rewrites a small leaf instead of adding two more leaves to the tree.
constexpr std::size_t kJoinLeafBytes = 64;

// Bytes shared by leaves. A chunk only ever grows at its end and within the capacity it was made with, so
// its storage never moves: leaves of older versions keep reading their own range while new text is
// appended behind it.
struct Chunk {
    std::atomic<std::uint32_t> refs{1};
    std::string bytes;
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
    std::uint8_t count = 0;  // children of an inner node
    Counts sum;
};

struct Leaf : Node {
    std::uint32_t begin = 0; // first byte in the chunk; the leaf holds sum.bytes bytes
    Chunk* chunk = nullptr;
    // Reads only the stable storage, never the chunk's size, which the editing thread may be growing.
    std::string_view view() const { return std::string_view(chunk->bytes.data() + begin, sum.bytes); }
};

// An inner node is allocated with room for exactly its children, stored right behind it (make_inner in
// rope.cpp): nodes never change once built, and every edit copies one inner node per level into the history,
// so unused slots would cost a sixth of its bytes.
struct alignas(Node*) Inner : Node {
    Node** child() { return reinterpret_cast<Node**>(this + 1); }
    Node* const* child() const { return reinterpret_cast<Node* const*>(this + 1); }
};

static_assert(sizeof(Leaf) <= 40 && sizeof(Inner) == 24, "rope nodes grew: history memory depends on their size");

inline Leaf* as_leaf(Node* n) { return static_cast<Leaf*>(n); }
inline const Leaf* as_leaf(const Node* n) { return static_cast<const Leaf*>(n); }
inline Inner* as_inner(Node* n) { return static_cast<Inner*>(n); }
inline const Inner* as_inner(const Node* n) { return static_cast<const Inner*>(n); }

inline void retain(Node* n) {
    if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
}
void release(Node* n);

inline void retain_chunk(Chunk* c) { c->refs.fetch_add(1, std::memory_order_relaxed); }
void release_chunk(Chunk* c);

} // namespace text::detail
