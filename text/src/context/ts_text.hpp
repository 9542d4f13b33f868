#pragma once

// The meeting point of the rope and the tree-sitter runtime: parsing from rope chunks under a deadline,
// points that count line feeds as the runtime does, and node ranges in characters.

#include "text/context/grammar_config.hpp"
#include "text/rope.hpp"

#include <tree_sitter/api.h>

#include <chrono>
#include <expected>
#include <memory>

namespace text::context {

using Clock = std::chrono::steady_clock;
using SharedTree = std::shared_ptr<TSTree>;

SharedTree adopt_tree(TSTree* tree);

// A parser from those kept for reuse (or a new one), and its return once its parse is done.
TSParser* borrow_parser();
void return_parser(TSParser* parser);

// Line = line feeds before the byte, column = bytes since the last of them. The runtime counts rows by line
// feeds alone, so a form feed or U+2028 must not start a row here either.
TSPoint byte_point(const Rope& text, std::size_t byte);

struct NodeRange {
    std::size_t start = 0;
    std::size_t end = 0;
};
NodeRange byte_node_range(const Rope& text, TSNode node);

std::expected<SharedTree, std::string> parse_tree(const GrammarConfig& config, const Rope& text, const TSTree* old_tree,
                                                  const ScalarRanges* included, Clock::time_point deadline);

// Parses an ordinary string (the wrapped text of a style attribute).
std::expected<SharedTree, std::string> parse_string(const GrammarConfig& config, const Rope& text,
                                                    Clock::time_point deadline);

std::string node_text(const Rope& text, TSNode node);
std::string_view node_kind(TSNode node);

} // namespace text::context
