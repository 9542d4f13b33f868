/*
 * Tests what feeds Studio's trees: the file explorer, the outline of a source file and the pinned
 * bookmarks. A source supplies rows with an id, a label and a depth, and turns an id back into an
 * action such as opening a file or going to a line; the tree adds the selection and activates the
 * selected row. Pins live in a bookmark list, relative to the project when inside it, and a lookup
 * turns their root id back into a folder.
 */
#include "temp_folder.hpp"

#include <studio/project/bookmark_pins.hpp>
#include <studio/project/tree_sources.hpp>

#include <gtest/gtest.h>

namespace studio::project {
namespace {
namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// Flattens the tree so that one comparison covers order, depth and kind: the folder src at depth 1
// becomes "  src/".
std::vector<std::string> labels(const tree::StudioTree& tree) {
    std::vector<std::string> out;
    for (const auto& row : tree.rows())
        out.push_back(std::string(row.depth * 2, ' ') + row.label + (row.folder ? "/" : ""));
    return out;
}

TEST(ExplorerTree, RootsInOrderWithTheProjectFolderExpanded) {
    TempFolder temp;
    fs::create_directories(temp / "game" / "src");
    write_file(temp / "game" / "main.asm", "");
    fs::create_directories(temp / "shared");
    write_file(temp / "shared" / "lib.asm", "");

    auto tree = tree::files_tree({temp / "game", temp / "shared", temp / "gone"});
    // Only the first root is expanded, so lib.asm does not appear under shared. Folders come
    // before files, which puts src ahead of main.asm, and a root that does not exist keeps its
    // place with a note in its label.
    EXPECT_EQ(labels(tree),
              (std::vector<std::string>{"game/", "  src/", "  main.asm", "shared/", "gone (unavailable)"}));
    const auto& missing = tree.rows().back();
    EXPECT_EQ(missing.id, (temp / "gone").string());
    EXPECT_EQ(missing.depth, 0u);
    EXPECT_FALSE(missing.folder);

    tree.select_id((temp / "game" / "main.asm").string());
    EXPECT_EQ(tree.activate(), Activation(OpenFile{temp / "game" / "main.asm"}));
    // The row of a missing root can be selected, but it opens nothing.
    tree.select_id(missing.id);
    EXPECT_EQ(tree.activate(), std::nullopt);
    // An id is not taken on trust as a path: one that lies under none of the roots gives no
    // action.
    EXPECT_EQ(tree.source().activate((temp / "elsewhere.txt").string()), std::nullopt);

    // Once the folder is back, a rebuild shows it as a folder row.
    fs::create_directories(temp / "gone");
    tree.set_source(tree::files_source({temp / "game", temp / "shared", temp / "gone"}));
    EXPECT_EQ(labels(tree).back(), "gone/");
}

TEST(OutlineTree, RowsAndLineActivation) {
    tree::OutlineSource source({{"start", 12, 0}, {"loop", 14, 1}});
    const auto rows = source.rows({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, "14");
    EXPECT_EQ(rows[1].label, "loop");
    EXPECT_EQ(rows[1].depth, 1u);

    // An id is read as an unsigned 64-bit decimal number with at most one leading plus. The
    // largest value, 2^64 - 1, still works and one more gives nothing instead of wrapping round. A
    // minus, a space, a letter after the digits or a sign alone is refused as well.
    const struct {
        const char* id;
        std::optional<std::uint64_t> line;
    } cases[] = {
        {"14", 14},
        {"+7", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", {}},
        {"12a", {}},
        {"-3", {}},
        {"", {}},
        {"+", {}},
        {"-", {}},
        {"++1", {}},
        {" 1", {}},
    };
    for (const auto& c : cases) {
        const auto activation = source.activate(c.id);
        if (c.line)
            EXPECT_EQ(activation, Activation(GoToLine{*c.line})) << c.id;
        else
            EXPECT_EQ(activation, std::nullopt) << c.id;
    }
    auto tree = tree::outline_tree(std::move(source));
    EXPECT_EQ(tree.activate(), Activation(GoToLine{12}));
}

TEST(BookmarkPins, InsideTheProjectRelativeElsewhereAbsolute) {
    editor::workspace::BookmarkList list;
    const fs::path project = "/w/game";
    const auto a = bookmarks::pin(list, project, "/w/game/src/main.asm", bookmarks::BookmarkKind::File);
    // The double slash is the same path once normalised, so the existing id comes back and no
    // second entry is made.
    EXPECT_EQ(bookmarks::pin(list, project, "/w/game/src//main.asm", bookmarks::BookmarkKind::File), a);
    EXPECT_EQ(list.entries().size(), 1u);
    const auto& in_root = std::get<editor::workspace::InRoot>(list.entries()[0].target);
    EXPECT_EQ(in_root.root, 18446744073709551615ull);
    EXPECT_EQ(in_root.rel.path(), "src/main.asm");

    const auto b = bookmarks::pin(list, project, "/w/shared/lib.asm", bookmarks::BookmarkKind::File);
    EXPECT_EQ(std::get<editor::workspace::External>(list.entries()[1].target).path, "/w/shared/lib.asm");
    const auto c = bookmarks::pin(list, project, "/w/game", bookmarks::BookmarkKind::Folder); // the folder itself
    // Nothing remains of this path once the project part is taken off, so it is stored as an
    // absolute path like the ones outside.
    EXPECT_TRUE(std::holds_alternative<editor::workspace::External>(list.entries()[2].target));

    EXPECT_EQ(bookmarks::pinned(list, project, "/w/game/./src/main.asm"), a);
    EXPECT_EQ(bookmarks::pinned(list, project, "/w/game/other"), std::nullopt);

    // The order is a, b, c. A move that would leave the list, or an id that is not in it, returns
    // false.
    EXPECT_FALSE(bookmarks::nudge(list, a, -1)); // first row up
    EXPECT_FALSE(bookmarks::nudge(list, c, +1)); // last row down
    EXPECT_FALSE(bookmarks::nudge(list, 99, 1));
    // Two steps up take c from position 2 to 0, giving c, a, b.
    EXPECT_TRUE(bookmarks::nudge(list, c, -2));
    EXPECT_EQ(list.position(c), 0u);
    EXPECT_EQ(list.position(b), 2u);

    const auto lookup = bookmarks::root_lookup(project);
    EXPECT_EQ(lookup(bookmarks::project_root_id), project);
    EXPECT_EQ(lookup(0), std::nullopt);
    // The labels follow the order after the move: the folder first, then main.asm and lib.asm.
    EXPECT_EQ(editor::workspace::display_labels(list, lookup),
              (std::vector<std::string>{"game", "main.asm", "lib.asm"}));
}

} // namespace
} // namespace studio::project
