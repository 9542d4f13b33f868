/*
 * Tests the tree's selection, folding and id handling against a made-up folder source. FakeSource
 * turns its map into a flat list of rows, going down only into expanded folders, while the Tree
 * keeps the selection and the expanded set. Tests edit source->children directly, and the tree
 * takes up such edits when rebuild() is called. The last tests cover path ids and a source wrapper
 * that converts activation results.
 */
#include <ui/tree/tree.hpp>

#include <gtest/gtest.h>

#include <map>

using core::tree::ExpandedSet;
using core::tree::Row;
using core::tree::TreeSource;
using ui::tree::Tree;

namespace {

// A folder structure described as "parent -> children"; ids are paths.
class FakeSource : public TreeSource<std::string> {
  public:
    // Keys are full paths, with "" for the root, while the values are bare names. An id that
    // occurs as a key is a folder, even if its list is empty.
    std::map<std::string, std::vector<std::string>> children;
    // Counts the activations that reach the source, to show that toggling a folder does not.
    int activations = 0;

    std::vector<Row> rows(const ExpandedSet& expanded) override {
        std::vector<Row> out;
        add(out, "", 0, expanded);
        return out;
    }
    std::optional<std::string> activate(const std::string& id) override {
        ++activations;
        return "open " + id;
    }

  private:
    // Writes each row before its children, so the flat list reads top to bottom. With dir
    // expanded, {dir, file} and dir's {inner} give dir at depth 0, inner at 1, file at 0.
    void add(std::vector<Row>& out, const std::string& parent, std::size_t depth, const ExpandedSet& expanded) {
        auto it = children.find(parent);
        if (it == children.end())
            return;
        for (const auto& name : it->second) {
            std::string id = parent.empty() ? name : parent + "/" + name;
            bool folder = children.contains(id);
            // An expanded id that is no folder stays closed, so leftover ids in the set do no harm
            // to the rows.
            bool open = folder && expanded.contains(id);
            out.push_back(Row{id, name, depth, folder, open});
            if (open)
                add(out, id, depth + 1, expanded);
        }
    }
};

// The tree owns the source; the pointer is a view into it and is valid only while the tree lives.
struct Fixture {
    FakeSource* source;
    Tree<std::string> tree;
};

Fixture make(std::map<std::string, std::vector<std::string>> layout) {
    auto source = std::make_unique<FakeSource>();
    source->children = std::move(layout);
    // Must be taken before the move, which leaves the unique_ptr null.
    FakeSource* raw = source.get();
    return {raw, Tree<std::string>(std::move(source))};
}

} // namespace

TEST(Tree, SelectionFollowsTheRowByIdAcrossRebuilds) {
    auto [source, tree] = make({{"", {"a", "b", "c"}}});
    ASSERT_TRUE(tree.select_id("c"));
    // The new row pushes c from index 2 to 3, and the selection follows it by id.
    source->children[""] = {"new", "a", "b", "c"};
    tree.rebuild();
    EXPECT_EQ(tree.rows()[tree.selected()].id, "c");

    source->children[""] = {"a"};
    tree.rebuild(); // c disappeared: the index stays but is clamped to the last row
    EXPECT_EQ(tree.selected(), 0u);
    source->children[""] = {};
    tree.rebuild();
    // Index 0 is also the answer when there are no rows, so check rows() before using it.
    EXPECT_EQ(tree.selected(), 0u);
    EXPECT_FALSE(tree.select_id("a"));
}

TEST(Tree, SelectionKeepsItsIndexWhenTheRowDisappears) {
    auto [source, tree] = make({{"", {"a", "b", "c", "d"}}});
    tree.select_id("b");
    source->children[""] = {"a", "c", "d"};
    tree.rebuild();
    EXPECT_EQ(tree.selected(), 1u);
    EXPECT_EQ(tree.rows()[1].id, "c");
}

TEST(Tree, ActivatingAFolderTogglesItWithoutAskingTheSource) {
    auto [source, tree] = make({{"", {"dir", "file"}}, {"dir", {"inner"}}});
    // The first row, dir, is selected from the start. One activation opens it and gives 3 rows,
    // the next closes it and gives 2.
    EXPECT_EQ(tree.activate(), std::nullopt);
    EXPECT_EQ(tree.rows().size(), 3u);
    EXPECT_TRUE(tree.rows()[0].expanded);
    EXPECT_EQ(tree.activate(), std::nullopt);
    EXPECT_EQ(tree.rows().size(), 2u);
    EXPECT_EQ(source->activations, 0);
    tree.select_id("file");
    EXPECT_EQ(tree.activate(), "open file");
}

TEST(Tree, CollapseClosesAFolderOrMovesToTheParent) {
    auto [source, tree] = make({{"", {"a", "top"}}, {"a", {"b"}}, {"a/b", {"c", "d"}}, {"a/b/c", {"x"}}});
    tree.expand_id("a");
    tree.expand_id("a/b");
    ASSERT_TRUE(tree.select_id("a/b/d")); // a file at depth 2
    tree.collapse();
    EXPECT_EQ(tree.rows()[tree.selected()].id, "a/b");
    tree.collapse(); // expanded folder: collapses in place
    EXPECT_FALSE(tree.expanded().contains("a/b"));
    EXPECT_EQ(tree.rows()[tree.selected()].id, "a/b");
    tree.collapse(); // collapsed folder at depth 1: goes to the parent
    EXPECT_EQ(tree.rows()[tree.selected()].id, "a");
    tree.select_id("top");
    // A file at depth 0 has nothing to close and no parent to go to, so the selection stays.
    tree.collapse();
    EXPECT_EQ(tree.rows()[tree.selected()].id, "top");
}

TEST(Tree, ExpandedIdsAreForgottenAndRemappedByPathPrefix) {
    auto [source, tree] = make({{"", {}}});
    // Ids can be expanded without having a row; this source has none at all.
    for (auto id : {"a/b", "a/b/c", "a/bc", "x"})
        tree.expand_id(id);
    // A copy from before the removal, so the remapping below starts with all four ids.
    auto copy = tree.expanded();
    // The prefix ends at a path separator: a/b and a/b/c go, but a/bc only shares letters and
    // stays. Remapping follows the same rule, turning a/b/c into a/x/c.
    tree.forget_expanded("a/b");
    EXPECT_EQ(tree.expanded(), (ExpandedSet{"a/bc", "x"}));

    core::tree::remap_ids(copy, "a/b", "a/x");
    EXPECT_EQ(copy, (ExpandedSet{"a/x", "a/x/c", "a/bc", "x"}));
}

TEST(Tree, PathsThatAreNotUtf8BecomeReplacementCharacters) {
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    EXPECT_EQ(core::tree::path_to_id(std::string("a\xFF"
                                                 "b")),
              "a\xEF\xBF\xBD"
              "b");
    // A truncated three-byte sequence is one replacement character, not one per byte.
    EXPECT_EQ(core::tree::path_to_id(std::string("\xE2\x82/x")), "\xEF\xBF\xBD/x");
    // A complete two-byte sequence passes through unchanged.
    EXPECT_EQ(core::tree::path_to_id("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Tree, MapSourceConvertsActivations) {
    auto inner = std::make_unique<FakeSource>();
    inner->children[""] = {"f"};
    auto mapped = std::make_unique<core::tree::MapSource<std::size_t, std::string>>(
        std::move(inner), [](std::string s) { return s.size(); });
    Tree<std::size_t> tree(std::move(mapped));
    // The inner source answers "open f", which the converter turns into its length, 6.
    EXPECT_EQ(tree.activate(), std::optional<std::size_t>(6));
}
