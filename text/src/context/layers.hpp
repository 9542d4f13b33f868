#pragma once

// Classifying one layer of a grammar snapshot: the highlight query's captures and the fixed literal,
// string and comment nodes, over the requested ranges.

#include "context/ts_text.hpp"
#include "text/context/ranges.hpp"

#include <algorithm>
#include <expected>
#include <string>
#include <vector>

namespace text::context {

struct Layer {
    const GrammarConfig& config;
    const TSTree* tree;
    const Rope& text;
    std::string language;
    std::uint64_t layer = 0;
    std::uint32_t depth = 0;
    ScalarRanges layer_ranges;
    ScalarRanges prepared;
    Clock::time_point deadline;
};

std::expected<void, std::string> collect_layer(const Layer& layer, std::vector<SemanticToken>& out);
void collect_exact_context_nodes(const Layer& layer, std::vector<SemanticToken>& out);

// Depth-first over named nodes; a node whose range meets none of `requested` is skipped with its subtree.
// `visit` is called for every visited node.
template <typename Visit>
void visit_intersecting(TSNode root, const Rope& text, const ScalarRanges& requested, Visit&& visit);

// Requested character ranges as byte ranges, for cheap tests against nodes.
ScalarRanges to_byte_ranges(const Rope& text, const ScalarRanges& ranges);

template <typename Visit>
void visit_intersecting(TSNode root, const Rope& text, const ScalarRanges& requested, Visit&& visit) {
    const ScalarRanges bytes = to_byte_ranges(text, requested);
    auto wanted = [&](TSNode node) { return meets(bytes, ts_node_start_byte(node), ts_node_end_byte(node)); };
    if (ts_node_is_null(root) || bytes.empty() || !wanted(root))
        return;
    // Every node that meets a range ends at or after the lowest start and starts at or before the highest
    // end: children before the first are passed over in one step, and siblings after the last end the walk
    // of their parent, so a long file costs the visible part, not every top-level node.
    std::size_t lowest = bytes.front().start;
    std::size_t highest = bytes.front().end;
    for (const ScalarRange& r : bytes) {
        lowest = std::min(lowest, r.start);
        highest = std::max(highest, r.end);
    }
    auto first_child = [&](TSTreeCursor& cursor) {
        // The first child that ends past lowest - 1, so that an empty node at `lowest` is kept.
        if (lowest == 0)
            return ts_tree_cursor_goto_first_child(&cursor);
        return ts_tree_cursor_goto_first_child_for_byte(&cursor, static_cast<std::uint32_t>(lowest - 1)) >= 0;
    };
    auto next_sibling = [&](TSTreeCursor& cursor) {
        return ts_tree_cursor_goto_next_sibling(&cursor) &&
               ts_node_start_byte(ts_tree_cursor_current_node(&cursor)) <= highest;
    };
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    visit(root);
    bool descend = true;
    for (;;) {
        if (descend && first_child(cursor)) {
        } else {
            while (!next_sibling(cursor)) {
                if (!ts_tree_cursor_goto_parent(&cursor)) {
                    ts_tree_cursor_delete(&cursor);
                    return;
                }
            }
        }
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        // Anonymous nodes are passed through (their named descendants still count); named ones are tested.
        if (!ts_node_is_named(node)) {
            descend = ts_node_child_count(node) > 0 && wanted(node);
            continue;
        }
        descend = wanted(node);
        if (descend)
            visit(node);
    }
}

} // namespace text::context
