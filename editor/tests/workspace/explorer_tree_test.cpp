// The explorer's folder tree over listings made up here: order, status rows and their timer, keys,
// reveal, rename and scrolling.

#include <editor/workspace/explorer.hpp>

#include <core/path_components.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace editor::workspace {
namespace {

using namespace std::chrono_literals;
using fs_agent::DirEntryFact;
using fs_agent::EntryKind;

// A clock that tests set by hand. `clock()` captures a copy of the shared pointer, so the function
// it returns reads the current value of `now` and stays valid however long its holder keeps it.
struct HandClock {
    // Starting an hour past the epoch leaves room for times before the start, such as `at(-5s)`.
    std::shared_ptr<ExplorerTime> now = std::make_shared<ExplorerTime>(ExplorerTime{} + 1h);
    ExplorerClock clock() const {
        return [now = now] { return *now; };
    }
    // Gives a time relative to `now` without moving it. Tests pass the result to `tick`, so a
    // folder asked for at `now` has waited exactly `after` by then.
    ExplorerTime at(std::chrono::milliseconds after) const { return *now + after; }
};

// Builds the full path from folder and name, so `folder` must come without a trailing slash: "/w"
// and "a" give "/w/a".
DirEntryFact fact(const std::string& folder, const std::string& name, EntryKind kind) {
    return DirEntryFact{fs_agent::WireName{name}, fs_agent::WirePath{folder + "/" + name}, kind};
}
DirEntryFact file(const std::string& folder, const std::string& name) {
    return fact(folder, name, EntryKind::file());
}
DirEntryFact dir(const std::string& folder, const std::string& name) {
    return fact(folder, name, EntryKind::folder());
}
fs_agent::Listing listing(std::vector<DirEntryFact> entries) {
    return fs_agent::Listing{std::move(entries), {}};
}

// Indents each label by one space per level of depth, so one string checks both the order and the
// nesting: " a" lies directly below a root, "  b" one level deeper. Status rows are included.
std::vector<std::string> labels(const ExplorerState& explorer) {
    std::vector<std::string> out;
    for (const Row& row : explorer.rows())
        out.push_back(std::string(row.depth, ' ') + row.label);
    return out;
}

// Takes the pending wants out of the explorer, so a second call returns just what was asked for
// since the first. Tests also call it with the result dropped, to clear the queue before the step
// they check.
std::vector<std::filesystem::path> wanted(ExplorerState& explorer) {
    std::vector<std::filesystem::path> out;
    for (const ListingWant& want : explorer.take_wants())
        out.push_back(want.path);
    return out;
}

// Activates the row with that label, as a click does: a folder toggles, a file is selected.
void select_label(ExplorerState& explorer, const std::string& label) {
    for (const Row& row : explorer.rows())
        if (row.label == label) {
            (void)explorer.activate_id(std::string(row.id));
            // The loop must end here: toggling a folder changes the rows being walked. The id is
            // copied for the same reason.
            return;
        }
    // `FAIL` returns from this helper only; the calling test records the failure and goes on.
    FAIL() << "no row " << label;
}

class ExplorerTree : public ::testing::Test {
  protected:
    // Declared before `explorer`, whose initializer calls `hand.clock()`; members are initialized
    // in declaration order.
    HandClock hand;
    ExplorerState explorer{7, {{"/w", 3}}, {}, hand.clock()};

    // Opens the root and answers its listing.
    void open_root(fs_agent::Listing answer) {
        // Activating row 0, the root, expands it and queues its listing. Taking that want here
        // leaves the queue empty, so a later `wanted` shows only what the test itself caused.
        explorer.activate_id(explorer.rows().at(0).id);
        ASSERT_EQ(wanted(explorer), std::vector<std::filesystem::path>{"/w"});
        explorer.apply_listing("/w", std::move(answer));
    }

    // Reads row 1, where the root's status row stands if it has one. The result is `nullopt` both
    // when the root has no row below it and when that row is an ordinary entry.
    std::optional<RowStatus> status_below_root() const {
        if (explorer.rows().size() < 2)
            return std::nullopt;
        return ExplorerState::row_status(explorer.rows()[1]);
    }
};

// Covers each sorting rule in one listing: a link to a folder counts as a folder, while links to
// files and dangling links sort among the files, and ".git" is dropped but ".gitignore" stays.
TEST_F(ExplorerTree, EntriesShowFoldersFirstThenByLowerCasedNameThenRawBytes) {
    open_root(listing({
        file("/w", "A"),
        dir("/w", "b"),
        file("/w", "readme"),
        file("/w", "README"),
        dir("/w", ".git"),
        file("/w", ".gitignore"),
        fact("/w", "to-folder", EntryKind::link(fs_agent::LinkTarget::Folder)),
        fact("/w", "to-file", EntryKind::link(fs_agent::LinkTarget::File)),
        fact("/w", "dangling", EntryKind::link(fs_agent::LinkTarget::Missing)),
        file("/w", "\xC3\x89t\xC3\xA9"), // Été lower-cases to été, after every ASCII letter
        file("/w", "ab"),
        file("/w", "a"),
        file("/w", "bad\xFF"),
    }));
    // "A" and "a" tie once lower-cased, so raw bytes decide: 0x41 sorts before 0x61, and README
    // likewise comes before readme. The byte 0xFF is no valid UTF-8 and shows as U+FFFD.
    EXPECT_EQ(labels(explorer),
              (std::vector<std::string>{"w", " b", " to-folder", " .gitignore", " A", " a", " ab", " bad\uFFFD",
                                        " dangling", " README", " readme", " to-file", " \u00C9t\u00E9"}));
    EXPECT_TRUE(explorer.rows()[1].folder);
    EXPECT_FALSE(explorer.rows()[3].folder);
}

// The listings model under other rules, as the studio's sidebar keeps them: a link to a folder is a file, and
// names equal in lower case keep the order the listing gave them.
TEST(FolderListingRules, ALinkToAFolderMayListAsAFileAndTiesKeepTheListingsOrder) {
    HandClock hand;
    FolderListings listings(7, {{"/w", 3}}, hand.clock(),
                            ListingRules{.links_to_folders_are_folders = false, .ties_by_raw_name = false});
    listings.ask("/w", false);
    const auto& entries = listings.apply_listing(
        "/w", listing({file("/w", "readme"), fact("/w", "to-folder", EntryKind::link(fs_agent::LinkTarget::Folder)),
                       file("/w", "README"), dir("/w", "b"), dir("/w", ".git")}));
    std::vector<std::pair<std::string, bool>> shown;
    for (const Entry& entry : entries)
        shown.emplace_back(entry.name, entry.is_folder);
    // "readme" and "README" tie, and readme came first in the listing, so it stays first; the
    // raw-name rule would swap them. Counted as a file, "to-folder" sorts by name after them
    // instead of joining "b" at the top.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{
                         {"b", true}, {"readme", false}, {"README", false}, {"to-folder", false}}));
}

// `tick` must return true just when the shown status changes, so the steps sit on both sides of
// each limit: 249 and 250 ms, 1499 and 1500 ms. Between limits, and long after the last one, it
// returns false.
TEST_F(ExplorerTree, AWaitingListingShowsLoadingFrom250MsAndSlowFrom1500Ms) {
    explorer.activate_id(explorer.rows().at(0).id);
    struct Step {
        std::chrono::milliseconds at;
        bool changes;
        std::optional<RowStatus> shown;
    };
    const std::vector<Step> steps{
        {0ms, false, std::nullopt},         {249ms, false, std::nullopt},        {250ms, true, RowStatus::Loading},
        {900ms, false, RowStatus::Loading}, {1499ms, false, RowStatus::Loading}, {1500ms, true, RowStatus::Slow},
        {60s, false, RowStatus::Slow},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(explorer.tick(hand.at(step.at)), step.changes) << step.at.count();
        EXPECT_EQ(status_below_root(), step.shown) << step.at.count();
    }
    const Row slow = explorer.rows().at(1);
    // A status row's id is a NUL, the status word, another NUL and the folder's key: 1 + 4 + 1 + 2
    // = 8 bytes here. The length must be given, or the string would end at the leading NUL and be
    // empty.
    EXPECT_EQ(slow.id, std::string("\0slow\0/w", 8));
    // The slow row names the folder whose listing can be stopped; the root's own row offers
    // nothing to stop.
    EXPECT_EQ(explorer.stop_target(slow), std::filesystem::path("/w"));
    EXPECT_EQ(explorer.stop_target(explorer.rows().at(0)), std::nullopt);

    explorer.apply_stopped("/w");
    EXPECT_EQ(status_below_root(), RowStatus::Stopped);
    EXPECT_FALSE(explorer.loading("/w"));
    // Stopping ends the wait, so even two minutes later the timer has nothing to change.
    EXPECT_FALSE(explorer.tick(hand.at(2min)));
}

TEST_F(ExplorerTree, AnAnswerBefore250MsNeverShowsALoadingRowAndAClockGoingBackShowsNone) {
    explorer.activate_id(explorer.rows().at(0).id);
    // A time before the request must count as no wait at all, not wrap round to a huge one.
    EXPECT_FALSE(explorer.tick(hand.at(-5s)));
    EXPECT_FALSE(explorer.tick(hand.at(200ms)));
    explorer.apply_listing("/w", listing({}));
    // 400 ms is past the loading limit, but the answer came after 200 ms, so no wait is left to
    // report. The empty listing gives an Empty row instead.
    EXPECT_FALSE(explorer.tick(hand.at(400ms)));
    EXPECT_EQ(status_below_root(), RowStatus::Empty);
}

TEST_F(ExplorerTree, ExpandingTwiceAsksOnceAndRefreshAsksEveryExpandedFolderAgain) {
    explorer.activate_id(explorer.rows().at(0).id);
    explorer.collapse();
    // The root is closed and opened again while its first listing is still on the way, which must
    // not queue a second request.
    explorer.expand();
    EXPECT_EQ(wanted(explorer), std::vector<std::filesystem::path>{"/w"}) << "asked once while loading";
    explorer.apply_listing("/w", listing({dir("/w", "open"), dir("/w", "shut"), file("/w", "f")}));
    select_label(explorer, "open");
    explorer.apply_listing("/w/open", listing({file("/w/open", "x")}));
    select_label(explorer, "shut");
    explorer.apply_listing("/w/shut", listing({file("/w/shut", "y")}));
    explorer.collapse();
    // Both folders are still in the queue although their listings have been applied: wants stay
    // there until taken. The `collapse` before this closed "shut", the selected row, and left
    // "open" expanded.
    EXPECT_EQ(wanted(explorer), (std::vector<std::filesystem::path>{"/w/open", "/w/shut"}));

    explorer.collapse(); // on a collapsed folder: back to its parent row
    EXPECT_EQ(explorer.selected(), 0u);
    explorer.expand(); // already expanded: nothing
    explorer.refresh();
    // "/w/shut" is collapsed, so refresh leaves it out, and the listing it already has stays
    // loaded, as the last check shows.
    EXPECT_EQ(wanted(explorer), (std::vector<std::filesystem::path>{"/w", "/w/open"}));
    // No time has passed on the hand clock since the refresh, so the root has neither entries nor
    // a loading row below it.
    EXPECT_EQ(labels(explorer), (std::vector<std::string>{"w"})) << "the root waits for its listing again";
    ASSERT_NE(explorer.listing("/w/shut"), nullptr);
    EXPECT_TRUE(std::holds_alternative<dir_state::Loaded>(*explorer.listing("/w/shut"))) << "kept";
}

// "sub" stays expanded through both stops. A refresh asks for it along with its parent, and after
// the second stop the parent's new listing alone is enough to queue it again, with no click on
// "sub".
TEST_F(ExplorerTree, AnExpandedFolderIsAskedAgainWhenItsParentsListingArrives) {
    open_root(listing({dir("/w", "sub")}));
    select_label(explorer, "sub");
    explorer.apply_stopped("/w/sub");
    (void)wanted(explorer);
    explorer.refresh();
    EXPECT_EQ(wanted(explorer), (std::vector<std::filesystem::path>{"/w", "/w/sub"}));
    explorer.apply_stopped("/w/sub");
    explorer.apply_listing("/w", listing({dir("/w", "sub")}));
    EXPECT_EQ(wanted(explorer), std::vector<std::filesystem::path>{"/w/sub"}) << "a stopped folder still open";
}

TEST_F(ExplorerTree, FailedListingsBecomeStatusRowsWithTheirTexts) {
    using fs_agent::IoKind;
    struct Case {
        IoKind kind;
        RowStatus status;
        const char* text;
    };
    // The message passed to `apply_error` appears only in the last two cases: in brackets for a
    // missing helper, and after the folder's name for a kind without a wording of its own. The two
    // lost-connection kinds share one text.
    const std::vector<Case> cases{
        {IoKind::NotFound, RowStatus::Error, "w no longer exists"},
        {IoKind::PermissionDenied, RowStatus::Error, "No permission to read w"},
        {IoKind::NotADirectory, RowStatus::Error, "w is not a folder any more"},
        {IoKind::NotConnected, RowStatus::Error, "The connection to w was lost"},
        {IoKind::StaleNetworkFileHandle, RowStatus::Error, "The connection to w was lost"},
        {IoKind::Cancelled, RowStatus::Error, "Stopped waiting for w. Refresh to try again."},
        {IoKind::HelperUnavailable, RowStatus::Error, "File browsing is unavailable (no helper)"},
        {IoKind::ReadOnlyFilesystem, RowStatus::Error, "w: no helper"},
    };
    explorer.activate_id(explorer.rows().at(0).id);
    // Each error replaces the status row of the one before, so the root needs no new request
    // between cases.
    for (const Case& c : cases) {
        explorer.apply_error("/w", c.kind, "no helper");
        EXPECT_EQ(status_below_root(), c.status);
        EXPECT_EQ(explorer.rows().at(1).label, c.text);
    }
    (void)wanted(explorer);
    explorer.apply_refusal("/w", "the reader is full");
    EXPECT_EQ(status_below_root(), RowStatus::Refused);
    // A refusal's text is shown as given, without the folder's name.
    EXPECT_EQ(explorer.rows().at(1).label, "the reader is full");
    explorer.refresh();
    EXPECT_EQ(wanted(explorer), std::vector<std::filesystem::path>{"/w"}) << "a refused folder is asked again";
}

TEST(ExplorerRowIds, StatusWordsAndTheFoldersTheyName) {
    struct Case {
        std::string id;
        std::optional<RowStatus> status;
        std::optional<std::string> folder;
    };
    // A leading NUL marks a status row, so "/w/loading" is an ordinary path. Word and folder are
    // read separately: an unknown word still yields its folder, a missing second NUL means no
    // folder, and nothing after it means an empty one. A numbered key keeps its own NUL and digit.
    // The literals are split before "1" because "\01" would be read as a single octal escape.
    const std::vector<Case> cases{
        {"", std::nullopt, std::nullopt},
        {"/w/loading", std::nullopt, std::nullopt},
        {std::string("\0slow\0/w", 8), RowStatus::Slow, "/w"},
        {std::string("\0slow", 5), RowStatus::Slow, std::nullopt},
        {std::string("\0empty\0/w\0"
                     "1",
                     11),
         RowStatus::Empty,
         std::string("/w\0"
                     "1",
                     4)},
        {std::string("\0bogus\0/w", 9), std::nullopt, "/w"},
        {std::string("\0refused\0", 9), RowStatus::Refused, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(status_of_row(c.id), c.status) << c.id;
        EXPECT_EQ(status_row_folder(c.id), c.folder) << c.id;
    }
}

// A key is the path's text with broken bytes replaced, so 0xFF and 0xFE both become U+FFFD and
// collide. The first path keeps the plain text, and the second gets a NUL and a number appended;
// no real path can contain a NUL, so a numbered key never equals another path's text.
TEST(ExplorerKeys, PathsWhoseTextsMeetGetNumberedKeysAndKeepThem) {
    const std::string replaced = "/w/\uFFFD";
    const std::string numbered = replaced + '\0' + '1';
    PathKeys keys;
    EXPECT_EQ(keys.key("/w/\xFF"), replaced);
    EXPECT_EQ(keys.key("/w/\xFE"), numbered);
    EXPECT_EQ(keys.key("/w//\xFF/"), replaced) << "the same path, written otherwise";
    EXPECT_EQ(keys.path_of(numbered), std::filesystem::path("/w/\xFE"));
    // Moves the key of the 0xFF path to the 0xFE path, as a rename onto an existing file would.
    // Afterwards the numbered key leads nowhere and the old path has no key.
    keys.relocate("/w/\xFF", "/w/\xFE");
    EXPECT_EQ(keys.key("/w/\xFE"), replaced) << "the moved key wins; the target's old key is gone";
    EXPECT_EQ(keys.path_of(numbered), std::nullopt);
    EXPECT_EQ(keys.find("/w/\xFF"), std::nullopt);
}

// The one-pass normal form is the path's components joined, as paths compare them.
TEST(ExplorerKeys, NormalFormIsTheComponentsJoined) {
    for (const std::string path : {"", "/", "//", "/./", ".", "./", "./a", "a/./b", "a//b/.", "/w//a/", "/w/./a",
                                   "/w/../a", "..", "../a/", "/w/a/b/f.s", "a", "/\xFF/x", "///w///"}) {
        std::string joined;
        for (const std::string& part : core::path_components(path)) {
            // Adds no separator at the start or after a part that itself ends in a slash, so "/"
            // and "w" join to "/w" and not "//w".
            if (!joined.empty() && joined.back() != '/')
                joined += '/';
            joined += part;
        }
        EXPECT_EQ(normal_form(path), joined) << path;
    }
}

TEST_F(ExplorerTree, RevealExpandsTheAncestorsAndSelectsOnceTheirListingsArrive) {
    const std::filesystem::path target = "/w/a/b/f.s";
    // Returns false because the row does not exist yet, but queues every ancestor at once, without
    // waiting for "/w" to answer before asking for "/w/a".
    EXPECT_FALSE(explorer.reveal(target));
    EXPECT_EQ(wanted(explorer), (std::vector<std::filesystem::path>{"/w", "/w/a", "/w/a/b"}));
    explorer.apply_listing("/w", listing({dir("/w", "a"), file("/w", "z")}));
    explorer.apply_listing("/w/a", listing({dir("/w/a", "b")}));
    explorer.apply_listing("/w/a/b", listing({file("/w/a/b", "e.s"), file("/w/a/b", "f.s")}));
    // The arriving parent listings must not ask again for "/w/a" and "/w/a/b", which were still
    // loading.
    EXPECT_TRUE(wanted(explorer).empty());
    // Cleared so that the check below sees only what the second `reveal` sets.
    explorer.changed = false;
    EXPECT_TRUE(explorer.reveal(target));
    EXPECT_TRUE(explorer.changed);
    EXPECT_EQ(explorer.row_path(*explorer.selected_row()), target);
    EXPECT_EQ(labels(explorer), (std::vector<std::string>{"w", " a", "  b", "   e.s", "   f.s", " z"}));

    EXPECT_TRUE(explorer.reveal("/w")) << "a root is its own row";
    EXPECT_EQ(explorer.selected_root(), 3u);
    // The selection stays on row 0, where the reveal of "/w" put it.
    EXPECT_FALSE(explorer.reveal("/elsewhere/f.s"));
    EXPECT_EQ(explorer.selected(), 0u) << "a path outside the roots changes nothing";
}

// The row moves to its new sorted place, from between b.s and d.s to the front, without a new
// listing. Its id stays the same while the path behind it changes, which is how the selection
// follows the file; the pin is found under the new path.
TEST_F(ExplorerTree, ARenamedFileKeepsItsRowSelectionAndBookmark) {
    open_root(listing({file("/w", "b.s"), file("/w", "c.s"), file("/w", "d.s")}));
    const auto pin = explorer.pin("/w/c.s", BookmarkKind::File);
    select_label(explorer, "c.s");
    // Copied before the rename, which rebuilds the rows.
    const std::string id = explorer.selected_row()->id;
    explorer.changed = false;
    explorer.relocate_file("/w/c.s", "/w/a.s");
    EXPECT_TRUE(explorer.changed);
    EXPECT_EQ(labels(explorer), (std::vector<std::string>{"w", " a.s", " b.s", " d.s"}));
    EXPECT_EQ(explorer.selected_row()->id, id);
    EXPECT_EQ(explorer.row_path(*explorer.selected_row()), std::filesystem::path("/w/a.s"));
    EXPECT_EQ(explorer.pinned("/w/a.s"), pin);
}

TEST_F(ExplorerTree, ScrollAndSelectionStayWithinTheRows) {
    std::vector<DirEntryFact> many;
    // Starting at 100 keeps each number three digits long, so name order equals number order.
    for (int i = 0; i < 29; ++i)
        many.push_back(file("/w", "f" + std::to_string(100 + i)));
    open_root(listing(std::move(many))); // 30 rows
    explorer.set_page(10);
    struct Case {
        std::int64_t by;
        std::size_t scroll;
    };
    // Each step starts where the one before ended: 0, 7, then 107 cut to 20, then 17. The furthest
    // scroll is 30 rows - 10 per page = 20. From 17, adding INT64_MAX would overflow, so the sum
    // has to saturate.
    const std::vector<Case> cases{{-5, 0}, {7, 7}, {100, 20}, {-3, 17}, {INT64_MAX, 20}, {INT64_MIN, 0}};
    for (const Case& c : cases) {
        explorer.scroll_by(c.by);
        EXPECT_EQ(explorer.scroll(), c.scroll) << c.by;
    }
    explorer.select_last();
    EXPECT_EQ(explorer.selected(), 29u);
    EXPECT_EQ(explorer.scroll(), 20u);
    // Each page moves the selection by 10: 29, 19, 9. The scroll follows just far enough to keep
    // the selected row visible, so it ends on top at 9.
    explorer.page_up();
    explorer.page_up();
    EXPECT_EQ(explorer.selected(), 9u);
    EXPECT_EQ(explorer.scroll(), 9u);
    explorer.select_first();
    explorer.select_previous();
    EXPECT_EQ(explorer.selected(), 0u);
    // From 0 the selection goes to 10, 20 and then 29, the last row, instead of 30.
    explorer.page_down();
    explorer.page_down();
    explorer.page_down();
    EXPECT_EQ(explorer.selected(), 29u);
    explorer.set_page(40);
    EXPECT_EQ(explorer.scroll(), 0u) << "a page taller than the rows scrolls nowhere";

    // Three rows fit a page of 10, so there is nothing to scroll.
    ExplorerState few(1, {{"/a", 1}, {"/b", 2}, {"/c", 3}}, {});
    few.set_page(10);
    few.scroll_by(2);
    EXPECT_EQ(few.scroll(), 0u);
}

} // namespace
} // namespace editor::workspace
