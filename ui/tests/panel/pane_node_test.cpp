/*
 * Tests a tree of panes in which a node is a leaf with an id, a split of two children, or empty.
 * The tests grow a tree by splitting existing leaves, then read its shape back as a list of ids.
 * Closing a leaf answers with a variant: ClosedLeaf with the id to focus next, LeafIsRoot, or
 * LeafNotFound.
 */
#include <ui/panel/pane_node.hpp>

#include <gtest/gtest.h>

#include <string>

using ui::panel::ClosedLeaf;
using ui::panel::LeafIsRoot;
using ui::panel::LeafNotFound;
using ui::panel::PaneId;
using ui::panel::SplitAxis;
using Node = ui::panel::PaneNode<std::string>;

namespace {

// Leaves come out depth first, the first child before the second, so the list also shows which
// side a pane is on.
std::vector<PaneId> ids(const Node& node) {
    std::vector<PaneId> out;
    node.leaf_ids(out);
    return out;
}

// split_leaf takes the new pane out of the optional only when it finds the leaf, so an emptied
// optional proves the split happened. A failed ASSERT here leaves just this helper; the calling
// test runs on.
void split(Node& node, PaneId at, SplitAxis axis, PaneId new_id) {
    std::optional<std::pair<std::string, PaneId>> leaf{{"pane " + std::to_string(new_id), new_id}};
    node.split_leaf(at, axis, leaf);
    ASSERT_FALSE(leaf.has_value()) << "leaf " << at << " was not found";
}

} // namespace

TEST(PaneNode, SplittingPutsTheNewLeafSecond) {
    Node tree("one", 1);
    split(tree, 1, SplitAxis::LeftRight, 2);
    ASSERT_NE(tree.split(), nullptr);
    EXPECT_EQ(tree.split()->axis, SplitAxis::LeftRight);
    EXPECT_EQ(ids(tree), (std::vector<PaneId>{1, 2}));
    EXPECT_EQ(*tree.find(1), "one");
}

TEST(PaneNode, ClosingHandsTheAreaToTheSibling) {
    {
        Node tree("one", 1);
        split(tree, 1, SplitAxis::LeftRight, 2);
        auto outcome = tree.close_leaf(2);
        ASSERT_TRUE(std::holds_alternative<ClosedLeaf>(outcome));
        EXPECT_EQ(std::get<ClosedLeaf>(outcome).focus, 1u);
        // The sibling takes the place of the whole split, so the root is a plain leaf again.
        EXPECT_TRUE(tree.is_leaf());
        EXPECT_EQ(ids(tree), std::vector<PaneId>{1});
    }
    {
        Node tree("one", 1);
        split(tree, 1, SplitAxis::LeftRight, 2);
        auto outcome = tree.close_leaf(1);
        EXPECT_EQ(std::get<ClosedLeaf>(outcome).focus, 2u);
        EXPECT_EQ(ids(tree), std::vector<PaneId>{2});
        EXPECT_EQ(*tree.find(2), "pane 2");
    }
}

TEST(PaneNode, ClosingBesideASplitFocusesItsTopLeftPane) {
    // 1 | (2 over 3)
    Node tree("one", 1);
    split(tree, 1, SplitAxis::LeftRight, 2);
    split(tree, 2, SplitAxis::TopBottom, 3);
    EXPECT_EQ(ids(tree), (std::vector<PaneId>{1, 2, 3}));
    // The sibling of 1 is itself a split, which becomes the root with its own axis. Focus needs a
    // leaf, so it goes to the first one in there, 2.
    auto outcome = tree.close_leaf(1);
    EXPECT_EQ(std::get<ClosedLeaf>(outcome).focus, 2u);
    ASSERT_NE(tree.split(), nullptr);
    EXPECT_EQ(tree.split()->axis, SplitAxis::TopBottom);
    EXPECT_EQ(ids(tree), (std::vector<PaneId>{2, 3}));

    auto nested = tree.close_leaf(3);
    EXPECT_EQ(std::get<ClosedLeaf>(nested).focus, 2u);
}

TEST(PaneNode, UnknownIdsAndTheRoot) {
    Node tree("one", 1);
    // The last pane cannot be closed: the tree reports LeafIsRoot and keeps it, as the is_leaf
    // check further down confirms.
    EXPECT_TRUE(std::holds_alternative<LeafIsRoot>(tree.close_leaf(1)));
    EXPECT_TRUE(std::holds_alternative<LeafNotFound>(tree.close_leaf(9)));
    std::optional<std::pair<std::string, PaneId>> leaf{{"x", 5}};
    tree.split_leaf(9, SplitAxis::TopBottom, leaf);
    EXPECT_TRUE(leaf.has_value()) << "an unmatched split leaves the new pane with the caller";
    EXPECT_TRUE(tree.is_leaf());
    EXPECT_EQ(tree.find(9), nullptr);
}

TEST(PaneNode, FindTakesTheFirstLeafWithTheIdAndForEachVisitsInReadingOrder) {
    Node tree("left", 4);
    split(tree, 4, SplitAxis::LeftRight, 4); // duplicate ids: the first in depth-first order wins
    EXPECT_EQ(*tree.find(4), "left");
    std::string order;
    // The visit goes by position, not by id, so both panes numbered 4 are reached.
    tree.for_each_mut([&](std::string& pane) { order += pane + ";"; });
    EXPECT_EQ(order, "left;pane 4;");
}

TEST(PaneNode, AnEmptyTreeHasNoPanes) {
    Node tree = Node::empty();
    EXPECT_TRUE(ids(tree).empty());
    // Id 0 gets no special treatment in an empty tree: nothing is found, and closing it gives
    // LeafNotFound, not LeafIsRoot.
    EXPECT_EQ(tree.find(0), nullptr);
    EXPECT_TRUE(std::holds_alternative<LeafNotFound>(tree.close_leaf(0)));
    std::optional<std::pair<std::string, PaneId>> leaf{{"x", 1}};
    tree.split_leaf(0, SplitAxis::LeftRight, leaf);
    EXPECT_TRUE(leaf.has_value());
    int visits = 0;
    tree.for_each_mut([&](std::string&) { ++visits; });
    EXPECT_EQ(visits, 0);
}
