/*
 * Checks a folder tree shown as a flat list of rows, and the step from a row's id back to a file.
 * The fixture builds a small tree anew for each test. Ids are path strings: the set of expanded
 * ids decides which folders show their children, and activation gives a path only for a file under
 * the root.
 */
#include <core/walk/fs_source.hpp>

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using core::tree::FsSource;
using core::tree::Row;

// Flattens each row to one string so that a whole tree compares at once: "  A/+" is an expanded
// folder at depth 1.
std::vector<std::string> labels(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) {
        out.push_back(std::string(r.depth * 2, ' ') + r.label + (r.folder ? "/" : "") + (r.expanded ? "+" : ""));
    }
    return out;
}

class FsSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The accented name is split in two literals because a hex escape takes in every hex digit
        // after it, and the "c" of "cole" is one.
        for (const char* f : {"b.txt", ".env", "a.txt", "Zeta.md",
                              "\xc3\x89"
                              "cole.txt",
                              "eve.txt"}) {
            std::ofstream(dir.path() / f) << "x";
        }
        fs::create_directories(dir.path() / "A" / "deep");
        fs::create_directories(dir.path() / ".git");
        fs::create_directories(dir.path() / "lib");
        std::ofstream(dir.path() / "A" / "inside.asm") << "x";
        fs::create_directory_symlink(dir.path() / "A", dir.path() / "linked");
    }
    std::string id(const fs::path& p) { return p.string(); }
    core::testing::TempDir dir;
};

TEST_F(FsSourceTest, FoldersFirstThenLowerCasedNames) {
    FsSource source(dir.path());
    core::tree::ExpandedSet expanded{id(dir.path()), id(dir.path() / "A")};
    auto rows = source.rows(expanded);
    // ".git" is absent although ".env" is listed, and the link to a folder appears among the files
    // without a slash. "Zeta.md" follows "linked" because case is ignored; the accented name comes
    // last, not beside "eve.txt".
    EXPECT_EQ(labels(rows),
              (std::vector<std::string>{dir.path().filename().string() + "/+", "  A/+", "    deep/", "    inside.asm",
                                        "  lib/", "  .env", "  a.txt", "  b.txt", "  eve.txt", "  linked", "  Zeta.md",
                                        "  \xc3\x89"
                                        "cole.txt"}));
    EXPECT_EQ(rows[1].id, id(dir.path() / "A"));
    EXPECT_EQ(rows[2].depth, 2u);

    FsSource hidden(dir.path(), true);
    auto without = labels(hidden.rows({id(dir.path())}));
    EXPECT_EQ(std::count(without.begin(), without.end(), "  .env"), 0);
    // With nothing expanded, only the root's own row remains.
    EXPECT_EQ(labels(hidden.rows({})).size(), 1u);
}

TEST_F(FsSourceTest, RootLabelsAndUnreadableFolders) {
    // The path "/" has no filename part, so its label must come from the path itself.
    EXPECT_EQ(FsSource("/").rows({})[0].label, "/");
    auto gone = dir.path() / "gone";
    // A root that does not exist still gives its own row, marked expanded, with no children and no
    // failure.
    auto rows = FsSource(gone).rows({id(gone)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].expanded);
}

TEST_F(FsSourceTest, ActivatesOnlyFilesUnderTheRoot) {
    FsSource source(dir.path());
    EXPECT_EQ(source.activate(id(dir.path() / "a.txt")), dir.path() / "a.txt");
    EXPECT_EQ(source.activate(id(dir.path() / "A")), std::nullopt);
    EXPECT_EQ(source.activate(id(dir.path() / "missing.txt")), std::nullopt);
    EXPECT_EQ(source.activate("/etc/hostname"), std::nullopt);
    // A path that leaves the root and comes back is accepted, and is returned as written, with its
    // ".." kept.
    EXPECT_EQ(source.activate(id(dir.path() / ".." / dir.path().filename() / "a.txt")),
              dir.path() / ".." / dir.path().filename() / "a.txt");
    // Begins with the root's path but climbs out of it, so comparing the leading text alone would
    // wrongly let it through.
    EXPECT_EQ(source.activate(id(dir.path() / "A" / ".." / ".." / "etc" / "hostname")), std::nullopt);
    FsSource sibling(dir.path() / "A");
    EXPECT_EQ(sibling.activate(id(dir.path() / "a.txt")), std::nullopt);
}

} // namespace
