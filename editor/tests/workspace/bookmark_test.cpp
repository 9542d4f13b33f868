/*
 * Checks bookmarks from their paths up to their stored form. A target is either a path relative to
 * a numbered root or an external path, and both compare by components. The list pins, moves and
 * relocates such targets under ids that aren't given out twice. Labels and full paths come from
 * the list plus a lookup that maps a root id to its folder. The last tests write a list as JSON,
 * read it back, and check which departures from the format are tolerated and which are errors.
 */
#include <editor/workspace/bookmark_labels.hpp>
#include <editor/workspace/bookmark_list.hpp>

#include <gtest/gtest.h>

namespace editor::workspace {
namespace {

// value() throws when the path is refused, so a bad path in a test shows up as a failure at once.
RelPath rel(const char* path) {
    return RelPath::make(path).value();
}
BookmarkTarget in_root(RootId root, const char* path) {
    return InRoot{root, rel(path)};
}
BookmarkTarget external(const char* path) {
    return External{path};
}

TEST(RelPathTest, KeepsOnlyNameComponents) {
    // A row without an error expects success and the path in `normal`; in the other rows `normal`
    // goes unused.
    const struct {
        const char* path;
        std::optional<RelPathError> error;
        const char* normal;
    } cases[] = {
        {"a/b", std::nullopt, "a/b"},
        {"./a/./b", std::nullopt, "a/b"},
        {"a//b/", std::nullopt, "a/b"},
        {"../x", RelPathError::EscapesRoot, ""},
        {"a/../b", RelPathError::EscapesRoot, ""},
        {"/etc", RelPathError::Absolute, ""},
        {"", RelPathError::Empty, ""},
        {".", RelPathError::Empty, ""},
    };
    for (const auto& c : cases) {
        const auto made = RelPath::make(c.path);
        if (c.error) {
            ASSERT_FALSE(made.has_value()) << c.path;
            // "a/../b" would stay inside the root, yet it is refused: ".." isn't folded away. "."
            // is dropped as a component, which leaves nothing and makes the path empty.
            EXPECT_EQ(made.error(), *c.error) << c.path;
        } else {
            ASSERT_TRUE(made.has_value()) << c.path;
            EXPECT_EQ(made->path(), std::filesystem::path(c.normal));
        }
    }
    EXPECT_EQ(text(RelPathError::EscapesRoot), "path escapes its root");
    EXPECT_EQ(text(RelPathError::Absolute), "path is absolute");
    EXPECT_EQ(text(RelPathError::Empty), "path is empty");
    EXPECT_EQ(text(RelPathError::VolumePrefix), "path carries a volume prefix");
}

TEST(RelPathTest, RelativizeStripsTheRootComponentWise) {
    EXPECT_EQ(RelPath::relativize("/w/p", "/w/p/src/main.s")->path(), "src/main.s");
    EXPECT_EQ(RelPath::relativize("/w/p/", "/w//p/./src")->path(), "src");
    EXPECT_EQ(RelPath::relativize("/w/p", "/w/p").error(), RelPathError::Empty);
    // "/w/pa/x" begins with the characters of "/w/p", but its second component is "pa", not "p",
    // so it lies outside the root.
    EXPECT_EQ(RelPath::relativize("/w/p", "/w/pa/x").error(), RelPathError::EscapesRoot);
    EXPECT_EQ(RelPath::relativize("/w/p", "/w/p/../q").error(), RelPathError::EscapesRoot);
}

TEST(BookmarkTargetTest, EqualityComparesComponents) {
    EXPECT_EQ(external("/a//b"), external("/a/b"));
    EXPECT_EQ(external("/a/./b/"), external("/a/b"));
    EXPECT_NE(external("/a/b"), external("/a/c"));
    EXPECT_EQ(in_root(1, "x/y"), in_root(1, "x//y"));
    EXPECT_NE(in_root(1, "x/y"), in_root(2, "x/y"));
    // The two kinds of target differ even when their path components look alike; no root is looked
    // up to compare them.
    EXPECT_NE(in_root(1, "x/y"), external("/x/y"));
}

TEST(BookmarkListTest, PinningAnEqualTargetTwiceKeepsTheFirst) {
    BookmarkList list;
    EXPECT_EQ(list.pin(in_root(1, "a"), BookmarkKind::File), 1u);
    // "./a" normalises to "a", so the second call finds the first pin and returns its id. The kind
    // and label passed with it are dropped.
    EXPECT_EQ(list.pin(in_root(1, "./a"), BookmarkKind::Folder, "other"), 1u);
    // Despite its name, this is the last id handed out, not the one to come: it is 1 after the
    // first pin, and the next new pin gets 2.
    EXPECT_EQ(list.next_id(), 1u);
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].kind, BookmarkKind::File);
    EXPECT_EQ(list.entries()[0].label, std::nullopt);

    EXPECT_TRUE(list.unpin(1));
    EXPECT_FALSE(list.unpin(1));
    // Pinning the same target after its removal makes a new entry with a new id, so an old id
    // can't come to mean another pin.
    EXPECT_EQ(list.pin(in_root(1, "a"), BookmarkKind::File), 2u);
}

TEST(BookmarkListTest, FromNeverLetsAnIdBeReused) {
    StoredList stored;
    stored.entries = {Bookmark{3, external("/x")}, Bookmark{7, external("/y")}};
    // The stored counter lags behind the entries. Loading takes the highest of 2, 3 and 7, so the
    // next pin gets 8 instead of repeating an id in use.
    stored.next_id = 2;
    BookmarkList list = BookmarkList::from(stored);
    EXPECT_EQ(list.next_id(), 7u);
    EXPECT_EQ(list.pin(external("/z"), BookmarkKind::File), 8u);

    // With no entries the stored counter still counts, which keeps the ids of removed pins
    // retired.
    EXPECT_EQ(BookmarkList::from(StoredList{{}, 5}).next_id(), 5u);
    EXPECT_EQ(BookmarkList::from(StoredList{}).next_id(), 0u);
}

TEST(BookmarkListTest, ReorderMovesToTheIndexOrTheEnd) {
    BookmarkList list;
    const auto a = list.pin(external("/a"), BookmarkKind::File);
    const auto b = list.pin(external("/b"), BookmarkKind::File);
    const auto c = list.pin(external("/c"), BookmarkKind::File);
    // The index is capped at the end: [a, b, c] becomes [b, c, a].
    EXPECT_TRUE(list.reorder(a, 99));
    EXPECT_EQ(list.position(a), 2u);
    EXPECT_EQ(list.position(b), 0u);
    // b is already first, so nothing moves, and the result tells the caller that nothing changed.
    EXPECT_FALSE(list.reorder(b, 0));
    // [b, c, a] becomes [c, b, a].
    EXPECT_TRUE(list.reorder(c, 0));
    EXPECT_EQ(list.position(c), 0u);
    EXPECT_FALSE(list.reorder(42, 0));
    EXPECT_EQ(list.get(42), nullptr);
    EXPECT_EQ(list.get(b)->target, external("/b"));
}

TEST(BookmarkListTest, RelocateMergesOntoAnExistingPin) {
    BookmarkList list;
    const auto a = list.pin(external("/a"), BookmarkKind::File);
    list.pin(external("/b"), BookmarkKind::File);
    list.pin(external("/a/child"), BookmarkKind::File);
    // The moved pin keeps its id and its place, and the pin that already had "/b" is dropped.
    // Three entries become two, with no duplicate target.
    EXPECT_TRUE(list.relocate(external("/a"), external("/b")));
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries()[0].id, a);
    EXPECT_EQ(list.entries()[0].target, external("/b"));
    EXPECT_EQ(list.entries()[1].target, external("/a/child")); // only exact matches move
    // Moving a target onto itself and moving one that isn't pinned both count as no change.
    EXPECT_FALSE(list.relocate(external("/b"), external("/b")));
    EXPECT_FALSE(list.relocate(external("/gone"), external("/c")));
}

TEST(BookmarkLabelsTest, ParentFoldersAppearOnlyWhereLabelsClash) {
    BookmarkList list;
    list.pin(external("/w/a/src/main.s"), BookmarkKind::File);
    list.pin(external("/w/b/src/main.s"), BookmarkKind::File);
    list.pin(external("/w/notes.txt"), BookmarkKind::File);
    list.pin(external("/w/c/readme"), BookmarkKind::File, "Read me");
    // External targets carry their full path, so the labels here need no root folder.
    const auto none = [](RootId) { return std::optional<std::filesystem::path>(); };
    // "main.s" clashes and so does "src/main.s"; the third component finally differs. "notes.txt"
    // is unique from the start, and a label given by the user is shown as it is.
    EXPECT_EQ(display_labels(list, none),
              (std::vector<std::string>{"a/src/main.s", "b/src/main.s", "notes.txt", "Read me"}));
}

TEST(BookmarkLabelsTest, SamePathTwiceShowsTheLongestForm) {
    BookmarkList list;
    list.pin(in_root(9, "src/x.s"), BookmarkKind::File);
    // Root 9 is "/w", so both pins name /w/src/x.s. The list accepts both, because their targets
    // are of different kinds.
    list.pin(external("/w/src/x.s"), BookmarkKind::File);
    const auto lookup = [](RootId id) { return id == 9 ? std::optional<std::filesystem::path>("/w") : std::nullopt; };
    // No added folder can tell the two apart, so the labels grow until the path has no more
    // components.
    EXPECT_EQ(display_labels(list, lookup), (std::vector<std::string>{"w/src/x.s", "w/src/x.s"}));
}

TEST(BookmarkLabelsTest, ResolveAndSegments) {
    const auto lookup = [](RootId id) { return id == 9 ? std::optional<std::filesystem::path>("/w") : std::nullopt; };
    EXPECT_EQ(resolve(Bookmark{1, in_root(9, "a/b")}, lookup).value(), "/w/a/b");
    // Root 5 is unknown to the lookup. The error then carries the relative path, so a caller still
    // has something to show.
    EXPECT_EQ(resolve(Bookmark{1, in_root(5, "a/b")}, lookup).error(), rel("a/b"));
    EXPECT_EQ(label_segments(Bookmark{1, in_root(5, "a/b")}, lookup), (std::vector<std::string>{"a", "b"}));
    // The leading slash is normally left out of the segments, as the "/x/..." path below shows.
    // For the bare root it is all there is, so it stays.
    EXPECT_EQ(label_segments(Bookmark{1, external("/")}, lookup), (std::vector<std::string>{"/"}));
    std::vector<std::string> out;
    // The last name holds a byte that can't occur in UTF-8 and then a cut-off three-byte sequence,
    // which gives two replacement characters.
    push_segments(out, std::filesystem::path("/x/caf\xC3\xA9/\xFF\xE2\x82"));
    EXPECT_EQ(out, (std::vector<std::string>{"x", "caf\xC3\xA9", "\xEF\xBF\xBD\xEF\xBF\xBD"}));
}

} // namespace
} // namespace editor::workspace

#include <editor/workspace/bookmark_store.hpp>

namespace editor::workspace {
namespace {

TEST(BookmarkStoreTest, WritesEveryKeyAndReadsItBack) {
    BookmarkList list;
    // This is 2^64 - 1, the largest 64-bit id. A reader that went through a double would not bring
    // it back exactly.
    list.pin(in_root(18446744073709551615ull, "src/main.s"), BookmarkKind::File);
    // A lone 0xE9 at the end isn't valid UTF-8, so this path is stored as a list of byte values
    // ending in 233. The label is valid UTF-8 and is stored as text.
    list.pin(external("/w/caf\xE9"), BookmarkKind::Folder, "Caf\xC3\xA9");
    const std::string text = write_bookmarks(list);
    // The whole text is compared, so key order, two-space indentation, the explicit null label and
    // the lack of a final newline are all part of the format.
    EXPECT_EQ(text, "{\n"
                    "  \"entries\": [\n"
                    "    {\n"
                    "      \"id\": 1,\n"
                    "      \"target\": {\n"
                    "        \"InRoot\": {\n"
                    "          \"root\": 18446744073709551615,\n"
                    "          \"rel\": {\n"
                    "            \"Utf8\": \"src/main.s\"\n"
                    "          }\n"
                    "        }\n"
                    "      },\n"
                    "      \"kind\": \"File\",\n"
                    "      \"label\": null\n"
                    "    },\n"
                    "    {\n"
                    "      \"id\": 2,\n"
                    "      \"target\": {\n"
                    "        \"External\": {\n"
                    "          \"path\": {\n"
                    "            \"Bytes\": [\n"
                    "              47,\n"
                    "              119,\n"
                    "              47,\n"
                    "              99,\n"
                    "              97,\n"
                    "              102,\n"
                    "              233\n"
                    "            ]\n"
                    "          }\n"
                    "        }\n"
                    "      },\n"
                    "      \"kind\": \"Folder\",\n"
                    "      \"label\": \"Caf\xC3\xA9\"\n"
                    "    }\n"
                    "  ],\n"
                    "  \"next_id\": 2\n"
                    "}");
    EXPECT_EQ(read_bookmarks(text).value(), list);
}

TEST(BookmarkStoreTest, LenientListStrictBookmarks) {
    // Both top-level keys may be absent, which gives an empty list.
    EXPECT_EQ(read_bookmarks("{}").value(), BookmarkList());
    const auto read = read_bookmarks(R"({"entries": [
        {"id": 3, "target": {"InRoot": {"root": 1, "rel": {"Utf8": "./a/./b"}}}, "kind": "File", "extra": 1},
        {"id": 7, "target": {"External": {"path": {"Utf8": "/x"}}}, "kind": "Folder", "label": "X"}],
        "next_id": 2, "unknown": true})");
    ASSERT_TRUE(read.has_value()) << read.error().text();
    // The stored 2 is below the highest entry id, so reading raises it to 7, as BookmarkList::from
    // does. The unknown keys in the text are skipped.
    EXPECT_EQ(read->next_id(), 7u);
    // Relative paths are normalised while reading: "./a/./b" comes back equal to "a/b".
    EXPECT_EQ(read->entries()[0].target, in_root(1, "a/b"));
    EXPECT_EQ(read->entries()[0].label, std::nullopt);
    EXPECT_EQ(read->entries()[1].label, "X");

    // Wraps one target in an otherwise complete entry, so an error can come only from the target
    // or the kind. It gives "read" on success.
    const auto message = [](const std::string& target, const char* kind = "\"File\"") {
        const auto result =
            read_bookmarks(R"({"entries": [{"id": 1, "target": )" + target + R"(, "kind": )" + kind + "}]}");
        return result ? std::string("read") : result.error().message;
    };
    EXPECT_EQ(message(R"({"InRoot": {"root": 1, "rel": {"Utf8": "../x"}}})"), "path escapes its root");
    EXPECT_EQ(message(R"({"InRoot": {"root": 1, "rel": {"Utf8": ""}}})"), "path is empty");
    EXPECT_EQ(message(R"({"InRoot": {"root": 1, "rel": {"Utf8": "/etc"}}})"), "path is absolute");
    // An external path isn't tied to a root, so ".." is allowed here although it is refused under
    // InRoot.
    EXPECT_EQ(message(R"({"External": {"path": {"Utf8": "../anything"}}})"), "read");
    EXPECT_TRUE(message(R"("InRoot")").starts_with("invalid type")) << message(R"("InRoot")");
    EXPECT_TRUE(message(R"({"Elsewhere": {}})").starts_with("unknown variant `Elsewhere`"));
    // Names of kinds are case-sensitive.
    EXPECT_TRUE(message(R"({"External": {"path": {"Utf8": "/x"}}})", "\"file\"").starts_with("unknown variant `file`"));
    const auto missing = read_bookmarks(R"({"entries": [{"id": 1, "kind": "File"}]})");
    EXPECT_EQ(missing.error().message, "missing field `target`");
    // The entry also lacks its target and kind, yet the repeated key is what gets reported; the
    // second value doesn't silently win.
    const auto twice = read_bookmarks(R"({"entries": [{"id": 1, "id": 2}]})");
    EXPECT_EQ(twice.error().message, "duplicate field `id`");

    // A non-UTF-8 relative path travels as bytes and reads back to the same bytes.
    BookmarkList list;
    // The relative path goes through the same check as any other: the odd byte doesn't matter,
    // since only the components are examined.
    list.pin(InRoot{5, rel("caf\xE9/x")}, BookmarkKind::File);
    EXPECT_EQ(read_bookmarks(write_bookmarks(list)).value(), list);
}

} // namespace
} // namespace editor::workspace
