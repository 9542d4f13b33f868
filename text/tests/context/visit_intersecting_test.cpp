// The walk over the nodes that meet the requested ranges visits exactly the nodes a walk over the whole tree
// would pick, while passing over what lies before and after: empty ranges, ranges at the very start and end,
// ranges on node boundaries and several ranges at once.

#include "context/layers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <vector>

namespace text::context {
namespace {

using Visited = std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string_view>>;

// Every node of the tree, depth first, with the same rule for which to visit and where to descend.
Visited every_meeting_node(TSNode root, const Rope& text, const ScalarRanges& requested) {
    const ScalarRanges bytes = to_byte_ranges(text, requested);
    auto wanted = [&](TSNode node) { return meets(bytes, ts_node_start_byte(node), ts_node_end_byte(node)); };
    Visited out;
    auto walk = [&](auto&& self, TSNode node) -> void {
        if (!ts_node_is_named(node)) {
            if (ts_node_child_count(node) == 0 || !wanted(node))
                return;
        } else {
            if (!wanted(node))
                return;
            out.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node), node_kind(node));
        }
        for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i)
            self(self, ts_node_child(node, i));
    };
    if (!ts_node_is_null(root) && wanted(root)) {
        out.emplace_back(ts_node_start_byte(root), ts_node_end_byte(root), node_kind(root));
        for (std::uint32_t i = 0; i < ts_node_child_count(root); ++i)
            walk(walk, ts_node_child(root, i));
    }
    return out;
}

TEST(VisitIntersecting, VisitsWhatAWholeWalkWouldAndNothingElse) {
    std::string source = "/* head */\n";
    for (int i = 0; i < 40; ++i)
        source += "static int f" + std::to_string(i) + "(void) { return \"s\"[0] + 'c' + " + std::to_string(i) +
                  "; }\n// line " + std::to_string(i) + "\n";
    const Rope text = Rope::from(source);
    auto config = grammar_config("c");
    ASSERT_TRUE(config) << config.error();
    auto tree =
        parse_tree(**config, text, nullptr, nullptr, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(tree) << tree.error();
    const TSNode root = ts_tree_root_node(tree->get());
    const std::size_t length = text.len_chars();
    const std::size_t line_10 = text.char_after_break(10).value;
    const std::size_t line_11 = text.char_after_break(11).value;
    const std::size_t line_40 = text.char_after_break(40).value;
    const std::vector<ScalarRanges> cases = {
        {{0, 0}},
        {{0, 3}},
        {{length, length}},
        {{length - 2, length}},
        {{line_10, line_10}},
        {{line_10, line_11}},
        {{line_10 + 1, line_10 + 2}},
        {{line_10 - 1, line_10}},
        {{0, line_10}, {line_40, length}},
        {{line_10, line_11}, {line_40, line_40 + 5}},
        {{0, length}},
    };
    for (const ScalarRanges& ranges : cases) {
        Visited visited;
        visit_intersecting(root, text, ranges, [&](TSNode node) {
            visited.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node), node_kind(node));
        });
        EXPECT_EQ(visited, every_meeting_node(root, text, ranges))
            << "ranges from " << ranges.front().start << " to " << ranges.back().end;
    }
}

} // namespace
} // namespace text::context
