#pragma once

// Making the rope's nodes: their counts, leaves over shared chunks, inner nodes, and whole trees from text.

#include "rope_node.hpp"

#include <text/rope.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace text::detail {

TextSummary summary_of(const Counts& c);
// Stops the program past Rope::kMaxBytes.
std::uint32_t narrow(std::size_t value);
Counts counts_of(const TextSummary& s);
Counts operator+(const Counts& a, const Counts& b);

// A leaf over bytes of a chunk; takes one reference to the chunk.
Node* make_leaf(Chunk* chunk, std::size_t begin, const Counts& sum);
Node* make_leaf(Chunk* chunk, std::size_t begin, const TextSummary& sum);
Node* make_leaf_scanned(Chunk* chunk, std::size_t begin, std::size_t size);
// A leaf over a copy of small text in the editing thread's append chunk.
Node* small_leaf(std::string_view first, std::string_view second, const Counts& sum);
Node* small_leaf(std::string_view first, std::string_view second, const TextSummary& sum);
// Whether typing at the end of this leaf can grow it in place.
bool can_grow(const Leaf* leaf, std::size_t n);
// Takes over the children's references.
Node* make_inner(std::uint8_t height, Node* const* kids, std::size_t n);

// The character boundary at or before byte `at`.
std::size_t cut_point(std::string_view bytes, std::size_t at);
// Leaves over a fresh chunk holding the text, appended to out.
void leaves_for_text(std::string text, std::vector<Node*>& out);
// The same for bytes not checked yet: each share of them is checked for UTF-8 and carriage returns just
// before it is counted, so the bytes come from memory once. False when they are not valid UTF-8 or hold
// a carriage return: nothing is appended and `text` holds the bytes as they were.
bool checked_leaves_for_text(std::string& text, std::vector<Node*>& out);
// What loading bytes handed over gave: leaves appended, or nothing since they are not plain UTF-8 (not
// valid, or holding a carriage return), or nothing since they look binary (ControlCensus::binary).
enum class ChunkLoad { Loaded, NotPlain, Binary };
// Leaves over bytes kept alive by `owner`, read where they are: checked, counted and censused in one pass
// over them. A NotPlain result says nothing of the census.
ChunkLoad checked_leaves_for_handed(std::string_view bytes, std::shared_ptr<const void> owner, std::vector<Node*>& out);
// Groups nodes of one height into as few parents as fit, evenly sized, until one node remains.
Node* build_up(std::vector<Node*> level);

} // namespace text::detail
