#include <ui/tabs/drop.hpp>

#include <gtest/gtest.h>

#include "strip_support.hpp"

#include <map>
#include <random>
#include <set>
#include <string>

using namespace ui::tabs;

namespace {

// The strip's grouping as text: "a[b c]d" means b and c form a group.
std::string layout(const TextStrip& strip) {
    std::string out;
    std::optional<GroupId> open;
    for (const auto& e : strip.entries()) {
        if (open != e.group) {
            if (open)
                out += "]";
            if (e.group)
                out += "[";
            open = e.group;
        }
        out += e.item;
    }
    if (open)
        out += "]";
    return out;
}

std::optional<GroupId> drop_and_apply(TextStrip& strip, StripDrag drag, StripDropTarget target) {
    auto action = resolve_drop(strip, drag, target);
    if (!action)
        return std::nullopt;
    return apply_drop(strip, *action);
}

GroupId group_of(TextStrip& strip, std::initializer_list<std::size_t> indices) {
    std::vector<EntryId> ids;
    for (auto i : indices)
        ids.push_back(strip.entries()[i].id);
    return *strip.create_group(ids);
}

} // namespace

TEST(StripDrop, DroppingOnItselfOrItsOwnChipDoesNothing) {
    TextStrip strip = strip_of("abc");
    auto g = group_of(strip, {0, 1});
    EXPECT_EQ(resolve_drop(strip, drag::Tab{1}, target::OntoTab{1}), std::nullopt);
    EXPECT_EQ(resolve_drop(strip, drag::Tab{1}, target::OntoGroupChip{g}), std::nullopt);
    EXPECT_EQ(resolve_drop(strip, drag::Tab{1}, std::nullopt), std::nullopt);
    EXPECT_EQ(resolve_drop(strip, drag::Tab{9}, target::OntoTab{0}), std::nullopt);
    EXPECT_EQ(resolve_drop(strip, drag::Tab{2}, target::OntoGroupChip{777}), std::nullopt);
}

TEST(StripDrop, TabOntoUngroupedTabMakesANewGroup) {
    TextStrip strip = strip_of("abcd");
    strip.set_active(1);
    auto g = drop_and_apply(strip, drag::Tab{3}, target::OntoTab{0});
    ASSERT_TRUE(g);
    EXPECT_EQ(layout(strip), "[ad]bc");
    EXPECT_EQ(strip.group(*g)->name, "Group 1");
    EXPECT_EQ(strip.group(*g)->color_slot, 0u);
    EXPECT_EQ(active_item(strip), "b");
}

TEST(StripDrop, TabOntoAGroupMemberJoinsRightAfterIt) {
    TextStrip strip = strip_of("abcde");
    auto g = group_of(strip, {1, 2, 3}); // a[bcd]e
    EXPECT_EQ(drop_and_apply(strip, drag::Tab{4}, target::OntoTab{1}), g);
    EXPECT_EQ(layout(strip), "a[becd]");
    // A member dropped onto another member of its own group is a reorder.
    EXPECT_EQ(drop_and_apply(strip, drag::Tab{1}, target::OntoTab{3}), g);
    EXPECT_EQ(layout(strip), "a[ecbd]");
    // Onto the chip: joins at the end of the group.
    TextStrip other = strip_of("abcd");
    auto h = group_of(other, {0, 1});
    EXPECT_EQ(drop_and_apply(other, drag::Tab{3}, target::OntoGroupChip{h}), h);
    EXPECT_EQ(layout(other), "[abd]c");
}

TEST(StripDrop, DraggingToTheEdgeOfItsGroupLeavesIt) {
    TextStrip strip = strip_of("abcd");
    auto g = group_of(strip, {1, 2}); // a[bc]d ; visible: a, chip, b, c, d
    EXPECT_EQ(strip.visible_items().size(), 5u);
    // Before the chip (the gap right before the group's first member).
    drop_and_apply(strip, drag::Tab{2}, target::BeforeVisible{1});
    EXPECT_EQ(layout(strip), "ac[b]d");
    // Right after the last member: the group loses its last member and disappears.
    drop_and_apply(strip, drag::Tab{2}, target::BeforeVisible{4});
    EXPECT_EQ(layout(strip), "acbd");
    EXPECT_EQ(strip.group(g), nullptr);
}

TEST(StripDrop, MovingBetweenMembers) {
    TextStrip strip = strip_of("abcdef");
    group_of(strip, {1, 2});          // a[bc]def
    auto h = group_of(strip, {4, 5}); // a[bc]d[ef]
    // visible: a, chip, b, c, d, chip, e, f — before f (position 7) puts b between e and f.
    drop_and_apply(strip, drag::Tab{1}, target::BeforeVisible{7});
    EXPECT_EQ(layout(strip), "a[c]d[ebf]");
    EXPECT_EQ(strip.entries()[4].group, h);
    // Right before the first member of its own group it leaves the group.
    drop_and_apply(strip, drag::Tab{4}, target::BeforeVisible{5});
    EXPECT_EQ(layout(strip), "a[c]db[ef]");
    // Between two members it joins; dropped back beside its own members it stays.
    drop_and_apply(strip, drag::Tab{3}, target::BeforeVisible{7});
    EXPECT_EQ(layout(strip), "a[c]d[ebf]");
    drop_and_apply(strip, drag::Tab{3}, target::BeforeVisible{7});
    EXPECT_EQ(layout(strip), "a[c]d[bef]");
}

TEST(StripDrop, MovingGroups) {
    TextStrip strip = strip_of("abcdefg");
    auto g = group_of(strip, {0, 1}); // [ab]cdefg
    group_of(strip, {4, 5});          // [ab]cd[ef]g ; visible: chip a b c d chip e f g
    strip.set_active(3);
    // Into the middle of the other group: lands before it.
    EXPECT_EQ(drop_and_apply(strip, drag::Group{g}, target::BeforeVisible{7}), g);
    EXPECT_EQ(layout(strip), "cd[ab][ef]g");
    EXPECT_EQ(active_item(strip), "d");
    // Into its own span or right after it: nothing.
    auto visible = strip.visible_items().size();
    for (std::size_t p = 2; p <= 6; ++p)
        EXPECT_EQ(resolve_drop(strip, drag::Group{g}, target::BeforeVisible{p}), std::nullopt) << p;
    EXPECT_EQ(drop_and_apply(strip, drag::Group{g}, target::BeforeVisible{visible}), g);
    EXPECT_EQ(layout(strip), "cd[ef]g[ab]");
    EXPECT_EQ(resolve_drop(strip, drag::Group{g}, target::OntoTab{0}), std::nullopt);
}

// Random sequences of pushes, closes, groupings, drops and restores keep the strip's invariants.
TEST(StripDrop, InvariantsHoldUnderRandomOperations) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        TextStrip strip;
        EntryId highest_entry = 0;
        GroupId highest_group = 0;
        bool any_group = false;
        std::optional<GroupsSnapshot> snapshot;
        std::map<EntryId, std::string> items;

        for (int step = 0; step < 400; ++step) {
            const std::size_t n = strip.size();
            std::optional<EntryId> active_before = strip.active_entry_id();
            bool identity_kept = true;
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + layout(strip));
            switch (pick(9)) {
            case 0:
            case 1: {
                std::optional<GroupId> g;
                if (!strip.groups().empty() && pick(2))
                    g = strip.groups()[pick(strip.groups().size())].id;
                std::string name = std::to_string(step);
                EntryId id = strip.push_in_group(name, g);
                EXPECT_TRUE(n == 0 || id > highest_entry);
                highest_entry = id;
                items[id] = name;
                identity_kept = false;
                break;
            }
            case 2:
                if (n > 0) {
                    std::size_t at = pick(n);
                    EntryId id = strip.entries()[at].id;
                    EXPECT_EQ(strip.close(at), items[id]);
                    identity_kept = false;
                }
                break;
            case 3:
                if (n > 0) {
                    std::vector<EntryId> ids;
                    for (std::size_t k = 0, count = 1 + pick(3); k < count; ++k)
                        ids.push_back(strip.entries()[pick(n)].id);
                    auto g = strip.create_group(ids);
                    ASSERT_TRUE(g);
                    EXPECT_TRUE(!any_group || *g > highest_group);
                    highest_group = *g;
                    any_group = true;
                }
                break;
            case 4:
            case 5:
            case 6:
                if (n > 0) {
                    StripDrag dragged = drag::Tab{pick(n)};
                    if (!strip.groups().empty() && pick(3) == 0)
                        dragged = drag::Group{strip.groups()[pick(strip.groups().size())].id};
                    StripDropTarget where = target::BeforeVisible{pick(strip.visible_items().size() + 1)};
                    if (pick(3) == 0)
                        where = target::OntoTab{pick(n)};
                    else if (pick(4) == 0 && !strip.groups().empty())
                        where = target::OntoGroupChip{strip.groups()[pick(strip.groups().size())].id};
                    if (auto action = resolve_drop(strip, dragged, where))
                        apply_drop(strip, *action);
                }
                break;
            case 7:
                if (pick(2) || !snapshot)
                    snapshot = strip.snapshot_groups();
                else
                    strip.restore_groups(*snapshot);
                break;
            case 8:
                if (n > 0) {
                    strip.set_active(pick(n));
                    identity_kept = false;
                    if (!strip.groups().empty()) {
                        auto& g = strip.groups_mut()[pick(strip.groups().size())];
                        g.collapsed = !g.collapsed;
                    }
                }
                break;
            }

            // Members of a group stand together; no group survives without members.
            std::set<GroupId> closed;
            std::optional<GroupId> previous;
            for (const auto& e : strip.entries()) {
                if (e.group && e.group != previous) {
                    EXPECT_FALSE(closed.contains(*e.group)) << "group " << *e.group << " is split";
                }
                if (previous && previous != e.group)
                    closed.insert(*previous);
                previous = e.group;
            }
            for (const auto& g : strip.groups()) {
                EXPECT_TRUE(strip.group_span(g.id).has_value()) << "group " << g.id << " has no members";
            }
            // Every item is still the one pushed under its id.
            for (const auto& e : strip.entries())
                EXPECT_EQ(items[e.id], e.item);
            // The active entry keeps its identity across moves, groupings and restores.
            if (identity_kept && active_before) {
                EXPECT_EQ(strip.active_entry_id(), active_before);
            }
            if (strip.size() > 0) {
                EXPECT_LT(strip.active(), strip.size());
            }
            if (HasFailure())
                return;
        }
    }
}
