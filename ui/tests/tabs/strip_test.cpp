/*
 * Tests how a tab strip keeps its entries, groups and active tab in step. Entries form one flat
 * list; a group is an id carried by neighbouring entries plus a record with name, colour slot,
 * collapsed flag and last active member. Tabs are closed and activated by index but grouped by
 * entry id, because an index shifts when tabs move. Positions among visible items are a separate
 * numbering, in which chips count and a collapsed group is one item.
 */
#include <ui/tabs/strip.hpp>

#include <gtest/gtest.h>

#include "strip_support.hpp"

#include <string>

using ui::tabs::GroupId;
using ui::tabs::StripItem;
namespace item = ui::tabs::item;

namespace {

std::string order(const TextStrip& strip) {
    std::string out;
    for (const auto& e : strip.entries())
        out += e.item;
    return out;
}

} // namespace

TEST(Strip, ClosingKeepsTheRightTabActive) {
    TextStrip one = strip_of("a");
    EXPECT_EQ(one.close(0), "a");
    EXPECT_TRUE(one.empty());
    // With no tabs left the active index is 0 although no entry stands there, so callers must
    // check for an empty strip first.
    EXPECT_EQ(one.active(), 0u);
    EXPECT_EQ(one.close(0), std::nullopt);

    TextStrip strip = strip_of("abcd");
    EXPECT_EQ(active_item(strip), "d");
    strip.close(3); // the active last tab: the new last one becomes active
    EXPECT_EQ(active_item(strip), "c");
    strip.set_active(1);
    // The active index has to drop from 1 to 0 here for b to stay active.
    strip.close(0); // left of the active one: the same tab stays active
    EXPECT_EQ(active_item(strip), "b");
    strip.close(0); // the active tab: the one that followed it
    EXPECT_EQ(active_item(strip), "c");
}

TEST(Strip, ClosingGroupMembers) {
    TextStrip strip = strip_of("abc");
    auto g = *strip.create_group({strip.entries()[0].id, strip.entries()[1].id});
    strip.set_active(1);
    EXPECT_EQ(strip.group(g)->last_active, strip.entries()[1].id);
    strip.close(1); // the group's last active member, others remain
    ASSERT_NE(strip.group(g), nullptr);
    // The record is cleared, not handed to the remaining member.
    EXPECT_EQ(strip.group(g)->last_active, std::nullopt);
    strip.close(0); // the last member: the group goes
    EXPECT_EQ(strip.group(g), nullptr);
    EXPECT_TRUE(strip.groups().empty());
}

TEST(Strip, PushingIntoAGroup) {
    TextStrip strip = strip_of("abc");
    strip.push_in_group("x", GroupId{42}); // no such group: ungrouped at the end
    EXPECT_EQ(order(strip), "abcx");
    EXPECT_EQ(strip.entries().back().group, std::nullopt);

    auto g = *strip.create_group({strip.entries()[0].id, strip.entries()[1].id});
    // A push into a group lands after its last member, at index 2, moves c and x to the right and
    // makes the new tab active.
    strip.push_in_group("n", g);
    EXPECT_EQ(order(strip), "abncx");
    EXPECT_EQ(active_item(strip), "n");
    EXPECT_TRUE(strip.active_changed());
}

TEST(Strip, CreateGroupNamesAndColourSlots) {
    TextStrip strip = strip_of("abcdef");
    // Looks the id up at the moment of the call, so the same index can name another tab after a
    // close.
    auto id = [&](std::size_t i) { return strip.entries()[i].id; };
    auto g1 = *strip.create_group({id(0)});
    EXPECT_EQ(strip.group(g1)->name, "Group 1");
    EXPECT_EQ(strip.group(g1)->color_slot, 0u);
    auto g2 = *strip.create_group({id(1)});
    EXPECT_EQ(strip.group(g2)->color_slot, 1u);
    strip.close(0); // frees slot 0
    // The new group takes the lowest free colour slot, 0, while g2 holds 1. Only g2 is left, so
    // the name is "Group 2" again rather than "Group 3". Group ids are not reused: g3 is above g2.
    auto g3 = *strip.create_group({strip.entries()[3].id});
    EXPECT_EQ(strip.group(g3)->color_slot, 0u);
    EXPECT_EQ(strip.group(g3)->name, "Group 2");
    EXPECT_GT(g3, g2);
    // Ids that match no entry create no group, which keeps groups without members out of the
    // strip.
    EXPECT_EQ(strip.create_group({999}), std::nullopt);
}

TEST(Strip, CreateGroupGathersMembersAtTheFirstOne) {
    TextStrip strip = strip_of("abcde");
    strip.set_active(2);
    // Members gather where the first of them stands in the strip, and in strip order, not argument
    // order: d moves up behind b. The active index goes from 2 to 3 so that c stays active.
    strip.create_group({strip.entries()[3].id, strip.entries()[1].id});
    EXPECT_EQ(order(strip), "abdce");
    EXPECT_EQ(active_item(strip), "c");
}

TEST(Strip, CollapsedGroupsStandForTheirLastActiveMember) {
    TextStrip strip = strip_of("abcd");
    auto g = *strip.create_group({strip.entries()[1].id, strip.entries()[2].id});
    strip.set_active(2);
    strip.group_mut(g)->collapsed = true;
    auto items = strip.visible_items();
    ASSERT_EQ(items.size(), 3u);
    // The second value is the entry index of the member that stands for the group: c at 2, made
    // last active by set_active. The item itself is at visible position 1, after a.
    EXPECT_EQ(items[1], StripItem(item::CollapsedGroup{g, 2}));
    EXPECT_EQ(strip.active_visible_position(), 1u);

    // When last_active names no member of the group, the group's first member, at entry index 1,
    // stands for it.
    strip.group_mut(g)->last_active = strip.entries()[0].id; // names a tab outside the group
    EXPECT_EQ(strip.visible_items()[1], StripItem(item::CollapsedGroup{g, 1}));
    strip.group_mut(g)->last_active = 12345; // a closed tab
    EXPECT_EQ(strip.visible_items()[1], StripItem(item::CollapsedGroup{g, 1}));
}

TEST(Strip, VisibleItemsChipsAndMissingGroups) {
    TextStrip strip = strip_of("abc");
    auto g = *strip.create_group({strip.entries()[1].id, strip.entries()[2].id});
    auto items = strip.visible_items();
    EXPECT_EQ(items, (std::vector<StripItem>{item::Tab{0}, item::GroupChip{g}, item::Tab{1}, item::Tab{2}}));
    // An entry whose group has no record is shown as a plain tab, without a chip.
    strip.entries_mut()[0].group = 777; // names no group
    EXPECT_EQ(strip.visible_items()[0], StripItem(item::Tab{0}));

    strip.select_visible_nth(1); // chips are not counted
    EXPECT_EQ(active_item(strip), "b");
    // Three tabs are visible, so the valid numbers are 0 to 2; 3 changes nothing.
    strip.select_visible_nth(3);
    EXPECT_EQ(active_item(strip), "b");
    EXPECT_EQ(strip.active_visible_position(), 2u); // chips are counted here
}

TEST(Strip, CyclingWrapsAndStepsOverCollapsedGroups) {
    TextStrip strip = strip_of("abcd");
    auto g = *strip.create_group({strip.entries()[1].id, strip.entries()[2].id});
    strip.group_mut(g)->collapsed = true;
    strip.set_active(0);
    strip.cycle_visible(-1);
    EXPECT_EQ(active_item(strip), "d");
    strip.cycle_visible(1);
    EXPECT_EQ(active_item(strip), "a");
    strip.cycle_visible(1);
    EXPECT_EQ(active_item(strip), "b");
    strip.cycle_visible(1); // the whole group was one step
    EXPECT_EQ(active_item(strip), "d");
    // The stops are a, the group and d. From d at 2, seven steps back give -5, which wraps modulo
    // 3 to 1, the group. A plain C++ remainder would be -2, so negative results need care.
    strip.cycle_visible(-7);
    EXPECT_EQ(active_item(strip), "b");
}

TEST(Strip, RepairContiguityJoinsTheFirstMember) {
    TextStrip strip = strip_of("abc");
    auto g = *strip.create_group({strip.entries()[0].id});
    // Writing the group directly breaks the rule that members stand together. The repair moves c
    // behind a, and the active index follows b from 1 to 2.
    strip.entries_mut()[2].group = g; // A(g) B C(g)
    strip.set_active(1);
    strip.repair_contiguity();
    EXPECT_EQ(order(strip), "acb");
    EXPECT_EQ(active_item(strip), "b");
}

TEST(Strip, RestoringASnapshot) {
    TextStrip strip = strip_of("abcd");
    auto id = [&](std::size_t i) { return strip.entries()[i].id; };
    auto g = *strip.create_group({id(0), id(1)});
    auto snapshot = strip.snapshot_groups();
    strip.ungroup_all();
    EXPECT_TRUE(strip.groups().empty());
    // The group returns under its old id, and its members are matched by entry id.
    strip.restore_groups(snapshot);
    ASSERT_NE(strip.group(g), nullptr);
    EXPECT_EQ(strip.entries()[0].group, g);
    EXPECT_EQ(strip.entries()[1].group, g);

    // After the group was emptied and removed, it comes back only while a recorded member is present.
    strip.close(0);
    // After the first close b has moved to index 0, so this removes the second and last recorded
    // member.
    strip.close(0);
    EXPECT_EQ(strip.group(g), nullptr);
    strip.restore_groups(snapshot);
    EXPECT_EQ(strip.group(g), nullptr);
    EXPECT_EQ(order(strip), "cd");
}
