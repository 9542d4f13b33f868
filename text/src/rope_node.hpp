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

// Maximum children of an inner node, and the size leaves are cut to when text is loaded or inserted.
constexpr std::size_t kMaxChildren = 8;
constexpr std::size_t kLeafBytes = 2048;
// Neighbouring leaves are joined into one fresh chunk when together they are this small; keeps typing from
// leaving a leaf per keystroke while copying little.
constexpr std::size_t kSmallLeafBytes = 64;

// Bytes shared by leaves. A chunk only ever grows at its end and within the capacity it was made with, so
// its storage never moves: leaves of older versions keep reading their own range while new text is
// appended behind it.
struct Chunk {
    std::atomic<std::uint32_t> refs{1};
    std::string bytes;
};

// Small inserted texts go to the editing thread's append chunk of this capacity.
constexpr std::size_t kAppendChunkBytes = 65536;

struct Node {
    std::atomic<std::uint32_t> refs{1};
    std::uint8_t height = 0; // 0 for a leaf
    std::uint8_t count = 0;  // children of an inner node
    TextSummary sum;
};

struct Leaf : Node {
    Chunk* chunk = nullptr;
    std::size_t begin = 0; // first byte in the chunk; the leaf holds sum.bytes bytes
    // Reads only the stable storage, never the chunk's size, which the editing thread may be growing.
    std::string_view view() const { return std::string_view(chunk->bytes.data() + begin, sum.bytes); }
};

struct Inner : Node {
    Node* child[kMaxChildren] = {};
};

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
