/*
 * Checks how a pane's rows, cursor, selection, open folders and history change together, first in
 * fixed scenarios on five files, then in random walks. The tests play the part of the listing
 * source: a pane shows nothing until replace_entries hands it a listing, and an opened folder has
 * no child rows until set_children does the same. The walk predicts results from the pane's own
 * fields and its full row list, then compares them with what the operations and the narrower
 * lookups return.
 */
#include "pane/pane_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_set>

namespace file_manager {
namespace {

using pane_testing::item;
using pane_testing::place;
using pane_testing::row_names;

class PaneTest : public ::testing::Test {
  protected:
    // The pane starts without entries; a test that needs rows passes top to replace_entries
    // itself, after any change it makes to top.
    PaneTest() : pane(place("/top")) {
        for (const char* name : {"r0", "r1", "r2", "r3", "r4"}) {
            top.push_back(item("/top", name));
        }
    }
    // Reads top at the time of the call, so replacing an element of top changes the id returned.
    // The index equals the row number only while no folder has children shown and nothing is
    // hidden.
    EntryId id(std::size_t row) const { return top[row].id; }
    std::vector<Entry> top;
    PaneState pane;
};

TEST_F(PaneTest, AnEmptyPaneIgnoresEveryCursorAndRangeOperation) {
    EXPECT_TRUE(pane.rows().empty());
    EXPECT_EQ(pane.status, ListingStatus(ListingLoading{}));
    for (int delta : {-1, 1}) {
        pane.move_cursor(delta);
        pane.select_range_direction(delta);
    }
    // With no rows there is nothing to land on, so these must leave cursor and anchor absent
    // instead of reaching for a first or last row.
    pane.select_all();
    pane.move_cursor_to_edge(true);
    pane.select_range_to_edge(false);
    EXPECT_FALSE(pane.cursor);
    EXPECT_FALSE(pane.anchor);
    EXPECT_TRUE(pane.selection.empty());
    EXPECT_TRUE(pane.selected_entries().empty());
    EXPECT_FALSE(pane.edge_row(true));
}

TEST_F(PaneTest, CursorStepsStopAtTheEndsAndStartFromTheFarSide) {
    pane.replace_entries(top);
    EXPECT_EQ(pane.status, ListingStatus(ListingReady{}));
    // With no cursor, a step up enters at the last row, r4, and a step down enters at the first,
    // r0.
    pane.move_cursor(-1);
    EXPECT_EQ(pane.cursor, id(4));
    pane.move_cursor(1);
    EXPECT_EQ(pane.cursor, id(4));
    pane.cursor.reset();
    pane.move_cursor(1);
    EXPECT_EQ(pane.cursor, id(0));
    pane.move_cursor(-5); // only the sign counts
    EXPECT_EQ(pane.cursor, id(0));
    // A plain cursor step also replaces the selection with the row it lands on and puts the anchor
    // there, so a range started next grows from that row.
    EXPECT_EQ(pane.selection, (std::unordered_set<EntryId>{id(0)}));
    EXPECT_EQ(pane.anchor, id(0));
    pane.move_cursor_to_edge(true);
    EXPECT_EQ(pane.cursor, id(4));
}

TEST_F(PaneTest, RangesGrowFromTheAnchor) {
    pane.replace_entries(top);
    pane.select_only(id(1));
    // Both ends belong to the range: anchor r1 and target r3 select r1, r2 and r3.
    pane.select_range_to(id(3));
    EXPECT_EQ(pane.selection, (std::unordered_set<EntryId>{id(1), id(2), id(3)}));
    EXPECT_EQ(pane.cursor, id(3));
    // The step starts at the cursor, r3, and the range is rebuilt from the anchor r1 to the new
    // cursor r2. That drops r3, so a range can shrink as well as grow.
    pane.select_range_direction(-1);
    EXPECT_EQ(pane.selection, (std::unordered_set<EntryId>{id(1), id(2)}));
    EXPECT_EQ(pane.cursor, id(2));
    EXPECT_EQ(pane.anchor, id(1));
    // The target r0 lies on the other side of the anchor r1, so the range turns round: r0 and r1
    // are selected and r2 is dropped.
    pane.select_range_to_edge(false);
    EXPECT_EQ(pane.selection, (std::unordered_set<EntryId>{id(0), id(1)}));

    // Without an anchor the range grows from the cursor, and the anchor stays absent.
    pane.anchor.reset();
    pane.cursor = id(3);
    pane.select_range_to(id(4));
    EXPECT_EQ(pane.selection, (std::unordered_set<EntryId>{id(3), id(4)}));
    EXPECT_FALSE(pane.anchor);
}

TEST_F(PaneTest, TogglingMovesCursorAndAnchorWithTheSelection) {
    pane.replace_entries(top);
    pane.toggle_select(id(2));
    EXPECT_EQ(pane.cursor, id(2));
    // Deselecting the last selected entry leaves no selected row to move to, so cursor and anchor
    // are cleared with it.
    pane.toggle_select(id(2));
    EXPECT_TRUE(pane.selection.empty());
    EXPECT_FALSE(pane.cursor);
    EXPECT_FALSE(pane.anchor);
    pane.toggle_select(id(1));
    pane.toggle_select(id(3));
    EXPECT_EQ(pane.cursor, id(3));
    EXPECT_EQ(pane.anchor, id(3));
    // Cursor and anchor sit on r3, which leaves the selection, so both move to r1, the entry still
    // selected.
    pane.toggle_select(id(3));
    EXPECT_EQ(pane.cursor, id(1));
    EXPECT_EQ(pane.anchor, id(1));
    // An id without a row must not enter the selection, which still holds only r1.
    pane.toggle_select(item("/top", "absent").id);
    EXPECT_EQ(pane.selection.size(), 1u);
}

TEST_F(PaneTest, SelectedEntriesFollowRowOrderOrFallBackToTheCursor) {
    pane.replace_entries(top);
    // Nothing is selected here, so the entry under the cursor stands in for the selection.
    pane.cursor = id(2);
    ASSERT_EQ(pane.selected_entries().size(), 1u);
    EXPECT_EQ(pane.selected_entries()[0].id, id(2));
    // Picked in the order r4, r0 but returned as r0, r4, because the result follows the rows and
    // not the order of the clicks.
    pane.toggle_select(id(4));
    pane.toggle_select(id(0));
    const auto chosen = pane.selected_entries();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].id, id(0));
    EXPECT_EQ(chosen[1].id, id(4));
    pane.select_all();
    EXPECT_EQ(pane.selection.size(), 5u);
    EXPECT_EQ(pane.cursor, id(0));
}

TEST_F(PaneTest, HidingHiddenEntriesDropsThemFromSelectionAndCursor) {
    top[3] = item("/top", ".dot", EntryKind::File, true);
    pane.show_hidden = true;
    pane.replace_entries(top);
    pane.select_only(id(3));
    pane.toggle_select(id(1));
    // The toggle above moved the cursor to r1. Putting it back on the hidden entry gives prune a
    // cursor that it has to drop.
    pane.cursor = id(3);
    pane.show_hidden = false;
    // Setting show_hidden is a plain field write; prune is the call that brings selection and
    // cursor back in line with the rows now shown.
    pane.prune();
    EXPECT_EQ(pane.selection, (std::unordered_set<EntryId>{id(1)}));
    EXPECT_FALSE(pane.cursor);
    EXPECT_EQ(row_names(pane), (std::vector<std::string>{"r0", "r1", "r2", "r4"}));
    EXPECT_TRUE(pane.entry(id(3))); // still found, only not shown
}

TEST_F(PaneTest, FoldersOpenInPlaceAndCloseWithEverythingBelow) {
    top[1] = item("/top", "a", EntryKind::Folder);
    pane.replace_entries(top);
    const EntryId a = top[1].id;
    EXPECT_FALSE(pane.expand(id(0))); // a file
    EXPECT_FALSE(pane.expand(item("/top", "nowhere").id));
    // The result tells whether this call opened the folder, so the second call on the same folder
    // returns false. An open folder without a listing adds no rows yet.
    EXPECT_TRUE(pane.expand(a));
    EXPECT_FALSE(pane.expand(a));
    EXPECT_EQ(row_names(pane), (std::vector<std::string>{"r0", "a", "r2", "r3", "r4"}));
    const Entry b = item("/top/a", "b", EntryKind::Folder);
    pane.set_children(a, {item("/top/a", "x"), b});
    // This works only after the listing of a has arrived, since expand refuses an id that the pane
    // does not know.
    ASSERT_TRUE(pane.expand(b.id));
    pane.set_children(b.id, {item("/top/a/b", "deep")});
    EXPECT_EQ(row_names(pane), (std::vector<std::string>{"r0", "a", "  x", "  b", "    deep", "r2", "r3", "r4"}));
    EXPECT_TRUE(pane.rows()[3].expanded);

    // The selected entry is two levels below a. When a closes, that row disappears, and cursor,
    // anchor and selection fall back to a, the folder that was closed.
    pane.select_only(item("/top/a/b", "deep").id);
    pane.hovered = a;
    pane.collapse(a);
    EXPECT_FALSE(pane.hovered);
    EXPECT_EQ(pane.cursor, a);
    EXPECT_EQ(pane.anchor, a);
    EXPECT_EQ(pane.selection, (std::unordered_set<EntryId>{a}));
    // The open mark and the listing of b go along with those of a, so nothing is kept for folders
    // that can no longer be reached.
    EXPECT_TRUE(pane.expanded.empty());
    EXPECT_TRUE(pane.children.empty());

    // Reopening starts from nothing: a needs a new listing before it shows children, and b comes
    // back closed although it was open before.
    ASSERT_TRUE(pane.expand(a));
    EXPECT_EQ(row_names(pane), (std::vector<std::string>{"r0", "a", "r2", "r3", "r4"}));
    pane.set_children(a, {b});
    EXPECT_FALSE(pane.is_expanded(b.id));

    // A listing that arrives after its folder was closed changes nothing.
    pane.collapse(a);
    pane.set_children(a, {b});
    EXPECT_TRUE(pane.children.empty());
}

TEST_F(PaneTest, ARefreshKeepsTheTreeThatStillExists) {
    top[1] = item("/top", "a", EntryKind::Folder);
    top[2] = item("/top", "c", EntryKind::Folder);
    pane.replace_entries(top);
    pane.expand(top[1].id);
    pane.expand(top[2].id);
    pane.set_children(top[1].id, {item("/top/a", "x")});
    pane.toggle_select(top[2].id);
    pane.toggle_select(id(4));
    // This listing lacks c and r4, the two selected entries, so the selection empties and c loses
    // its open mark. Folder a keeps its id, and with it its open mark and its child x, without
    // being listed again.
    std::vector<Entry> refreshed{top[0], top[1], top[3]};
    pane.replace_entries(refreshed);
    EXPECT_TRUE(pane.is_expanded(top[1].id));
    EXPECT_FALSE(pane.is_expanded(top[2].id));
    EXPECT_TRUE(pane.selection.empty());
    EXPECT_EQ(row_names(pane), (std::vector<std::string>{"r0", "a", "  x", "r3"}));
}

TEST_F(PaneTest, HistoryKeepsEveryVisitAndForwardEndsWithANewPlace) {
    pane.replace_entries(top);
    pane.show_hidden = true;
    pane.navigate_to(place("/one"));
    EXPECT_EQ(pane.status, ListingStatus(ListingLoading{}));
    EXPECT_TRUE(pane.entries.empty());
    // Going to the place already shown still counts as a visit. After the next line, back holds
    // /top, /one and /one.
    pane.navigate_to(place("/one"));
    pane.navigate_to(place("/two"));
    EXPECT_EQ(pane.back.size(), 3u);
    EXPECT_TRUE(pane.navigate_back());
    // The first step back reaches the second visit to /one, this one the first visit. Forward now
    // holds the second /one and /two, hence the size of 2 below.
    EXPECT_TRUE(pane.navigate_back());
    EXPECT_EQ(pane.location, place("/one"));
    EXPECT_EQ(pane.forward.size(), 2u);
    EXPECT_TRUE(pane.navigate_forward());
    EXPECT_EQ(pane.location, place("/one"));
    // One step forward has left /two in the forward list, and a new place discards it. The /one
    // just left goes on top of the back list.
    pane.navigate_to(place("/three"));
    EXPECT_TRUE(pane.forward.empty());
    EXPECT_EQ(pane.back.back(), place("/one"));
    EXPECT_FALSE(pane.navigate_forward());
    // Showing hidden entries is a setting of the pane and not of the place, so navigation must
    // leave it alone.
    EXPECT_TRUE(pane.show_hidden);
    // Unlike navigate_to, this drops the back list too.
    pane.reset_to(place("/"));
    EXPECT_FALSE(pane.navigate_back());
}

// Random walks over a small tree, checking the invariants after every operation that ends in `prune`.
class PaneWalk {
  public:
    // The seed fixes every later draw, so a failing walk can be repeated from the seed number in
    // its trace, given the same standard library.
    explicit PaneWalk(unsigned seed) : random(seed), pane(place("/w")) {}

    std::vector<Entry> listing(const std::string& folder) {
        std::vector<Entry> out;
        const int count = pick(0, 5);
        for (int i = 0; i < count; ++i) {
            // Names repeat across listings so that refreshes keep some ids and lose others.
            const std::string name = "n" + std::to_string(pick(0, 6));
            // An id is made from folder and name, so a repeated name would put the same id into
            // one listing twice. Such draws are skipped, and the listing may come out shorter than
            // count.
            const bool duplicate = std::ranges::any_of(out, [&](const Entry& e) { return e.name == name; });
            if (duplicate) {
                continue;
            }
            // Two draws in three give a folder, so trees can grow deep, and one in five is hidden.
            // The kind is drawn anew each time, so an id that was an open folder may return as a
            // file.
            const auto kind = pick(0, 2) == 0 ? EntryKind::File : EntryKind::Folder;
            out.push_back(item(folder, name, kind, pick(0, 4) == 0));
        }
        return out;
    }
    std::vector<Entry> all_entries() const {
        std::vector<Entry> out = pane.entries;
        for (const auto& [_, list] : pane.children) {
            out.insert(out.end(), list.begin(), list.end());
        }
        return out;
    }
    // The result always holds a value, and callers dereference it unchecked. An empty tree, or one
    // draw in ten, gives an id that no listing contains, since listed names run from n0 to n6;
    // this tries each operation on an unknown id.
    std::optional<EntryId> any_id() {
        auto everything = all_entries();
        if (everything.empty() || pick(0, 9) == 0) {
            return item("/w", "stranger").id;
        }
        return everything[static_cast<std::size_t>(pick(0, static_cast<int>(everything.size()) - 1))].id;
    }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Open folders must be reachable from the top entries, child listings must belong to open
    // folders, and selection, cursor and anchor must have a visible row.
    void check_invariants(const std::string& step) {
        SCOPED_TRACE(step);
        std::unordered_set<EntryId> reachable;
        std::vector<EntryId> work;
        for (const Entry& e : pane.entries) {
            work.push_back(e.id);
        }
        // Follows ids through the child listings and not through rows, so entries below a hidden
        // folder still count as reachable. An id seen before is skipped, so the loop ends even if
        // listings should form a circle.
        while (!work.empty()) {
            EntryId id = work.back();
            work.pop_back();
            if (!reachable.insert(id).second) {
                continue;
            }
            if (auto it = pane.children.find(id); it != pane.children.end()) {
                for (const Entry& e : it->second) {
                    work.push_back(e.id);
                }
            }
        }
        // The reverse is not required: a folder may be open while its listing has not arrived.
        for (const auto& [key, _] : pane.children) {
            EXPECT_TRUE(pane.expanded.contains(key));
            EXPECT_TRUE(reachable.contains(key));
        }
        for (const EntryId& id : pane.expanded) {
            EXPECT_TRUE(reachable.contains(id));
        }
        std::unordered_set<EntryId> visible;
        for (const Row& row : pane.rows()) {
            visible.insert(row.entry->id);
            EXPECT_EQ(row.expanded, pane.expanded.contains(row.entry->id));
            EXPECT_TRUE(pane.show_hidden || !row.entry->hidden);
        }
        for (const EntryId& id : pane.selection) {
            EXPECT_TRUE(visible.contains(id));
        }
        EXPECT_TRUE(!pane.cursor || visible.contains(*pane.cursor));
        EXPECT_TRUE(!pane.anchor || visible.contains(*pane.anchor));
        // The walk sets hovered only just before a collapse, which must clear it whichever id it
        // names, even an unknown one.
        EXPECT_FALSE(pane.hovered);
    }

    void step() {
        // Both ends of the range can be drawn, so 12 lands in the default branch and the thirteen
        // branches are equally likely.
        switch (pick(0, 12)) {
        case 0:
            pane.replace_entries(listing("/w"));
            check_invariants("refresh");
            break;
        case 1: {
            auto id = any_id();
            // Read before the call, because expand changes the open state that the expected result
            // depends on. The pointer found is used after expand, so expand must not move the
            // stored entries.
            const bool was = pane.is_expanded(*id);
            const Entry* found = pane.entry(*id);
            const bool opened = pane.expand(*id);
            EXPECT_EQ(opened, found && found->kind == EntryKind::Folder && !was);
            break;
        }
        case 2: {
            if (pane.expanded.empty()) {
                break;
            }
            // A copy, because set_children may change the expanded set, and a reference into it
            // could then dangle.
            const EntryId folder = *pane.expanded.begin();
            // The folder's own path is the base for its children's ids, so n1 below /w/n3 becomes
            // /w/n3/n1 and differs from an n1 elsewhere.
            pane.set_children(folder, listing(folder.opaque));
            check_invariants("children");
            break;
        }
        case 3: {
            auto id = any_id();
            pane.hovered = id;
            pane.collapse(*id);
            EXPECT_FALSE(pane.is_expanded(*id));
            check_invariants("collapse");
            break;
        }
        case 4:
            pane.select_only(*any_id());
            break;
        case 5:
            pane.toggle_select(*any_id());
            break;
        case 6:
            pane.select_range_to(*any_id());
            break;
        case 7: {
            const int delta = pick(0, 1) ? 1 : -1;
            // Worked out first, since stepped reads the cursor that move_cursor is about to
            // change.
            const auto expected = stepped(delta);
            pane.move_cursor(delta);
            EXPECT_EQ(pane.cursor, expected);
            break;
        }
        case 8:
            pane.select_range_direction(pick(0, 1) ? 1 : -1);
            break;
        case 9:
            pane.show_hidden = !pane.show_hidden;
            pane.prune();
            check_invariants("hide");
            break;
        case 10:
            pane.select_all();
            break;
        case 11:
            // The path stays the same, so the new listing can bring back ids from the old one, and
            // state kept by mistake could attach to them.
            pane.navigate_to(place("/w"));
            pane.replace_entries(listing("/w"));
            check_invariants("navigate");
            break;
        default:
            pane.move_cursor_to_edge(pick(0, 1) == 1);
            break;
        }
        // The selection operations never reach outside the visible rows either.
        std::unordered_set<EntryId> visible;
        for (const Row& row : pane.rows()) {
            visible.insert(row.entry->id);
        }
        for (const EntryId& id : pane.selection) {
            EXPECT_TRUE(visible.contains(id));
        }
        EXPECT_TRUE(!pane.cursor || visible.contains(*pane.cursor));
        check_row_lookups();
    }

    // Where a cursor step lands, worked out from the whole list of rows.
    std::optional<EntryId> stepped(int delta) const {
        const auto all = pane.rows();
        if (all.empty()) {
            return std::nullopt;
        }
        // An absent cursor compares unequal to every id, so a missing cursor and a cursor without
        // a row both end the search at the end and enter from the far side.
        auto at = std::ranges::find_if(all, [&](const Row& row) { return row.entry->id == pane.cursor; });
        if (at == all.end()) {
            return (delta > 0 ? all.front() : all.back()).entry->id;
        }
        if (delta > 0 && at + 1 != all.end()) {
            ++at;
        } else if (delta < 0 && at != all.begin()) {
            --at;
        }
        return at->entry->id;
    }

    // The lookups that walk the rows without building them agree with the whole list.
    void check_row_lookups() {
        const auto all = pane.rows();
        const auto same = [](const Row& a, const Row& b) {
            return a.entry == b.entry && a.depth == b.depth && a.expanded == b.expanded;
        };
        // The window may start one past the last row and end beyond it. With 3 rows, from 2 to 5
        // must give 3 - 2 = 1 row, and from 4 to 6 must give 3 - 3 = 0.
        const auto from = static_cast<std::size_t>(pick(0, static_cast<int>(all.size()) + 1));
        const auto to = from + static_cast<std::size_t>(pick(0, 4));
        const RowWindow window = pane.row_window(from, to);
        EXPECT_EQ(window.count, all.size());
        // Both counts cover the whole list, not just the rows inside the window.
        EXPECT_EQ(window.top_level,
                  static_cast<std::size_t>(std::ranges::count_if(all, [](const Row& row) { return row.depth == 0; })));
        ASSERT_EQ(window.rows.size(), std::min(to, all.size()) - std::min(from, all.size()));
        for (std::size_t i = 0; i < window.rows.size(); ++i) {
            EXPECT_TRUE(same(window.rows[i], all[from + i]));
        }
        // The id may be hidden or unknown, so the search is also tried where it must find nothing.
        const auto id = *any_id();
        const auto found = pane.find_row(id);
        const auto at = std::ranges::find_if(all, [&](const Row& row) { return row.entry->id == id; });
        ASSERT_EQ(found.has_value(), at != all.end());
        if (found) {
            EXPECT_EQ(found->index, static_cast<std::size_t>(at - all.begin()));
            EXPECT_TRUE(same(found->row, *at));
        }
        std::vector<EntryId> chosen;
        for (const Row& row : all) {
            if (pane.selection.contains(row.entry->id)) {
                chosen.push_back(row.entry->id);
            }
        }
        // With no selection the cursor's entry is expected, but only if the pane still knows it.
        if (chosen.empty() && pane.cursor && pane.entry(*pane.cursor)) {
            chosen.push_back(*pane.cursor);
        }
        std::vector<EntryId> taken;
        for (const Entry& entry : pane.selected_entries()) {
            taken.push_back(entry.id);
        }
        EXPECT_EQ(taken, chosen);
        EXPECT_EQ(pane.edge_row(false), all.empty() ? std::nullopt : std::optional(all.front().entry->id));
        EXPECT_EQ(pane.edge_row(true), all.empty() ? std::nullopt : std::optional(all.back().entry->id));
    }

    std::mt19937 random;
    PaneState pane;
};

TEST(PaneProperties, RandomWalksKeepTheInvariants) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        PaneWalk walk(seed);
        walk.pane.replace_entries(walk.listing("/w"));
        // A failure stops the walk, since later steps would start from a broken state. It also
        // keeps the walks of the remaining seeds from taking any step.
        for (int i = 0; i < 300 && !::testing::Test::HasFailure(); ++i) {
            walk.step();
        }
    }
}

} // namespace
} // namespace file_manager
