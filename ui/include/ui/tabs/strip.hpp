/*
 * Keeps the ordered entries of a tab strip, their groups and the active entry, and derives from
 * them the list of items to show. An entry names its group by id, so membership lives in the
 * entries and the group records hold the rest. Operations that reorder entries note the active
 * entry's id first and look its index up again afterwards. Selection by position and cycling work
 * on the derived list, where a collapsed group is one item. Code that edits through the mutable
 * accessors has to keep groups contiguous and the active index right itself.
 */
#pragma once

#include <core/tabs/group.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ui::tabs {

using core::tabs::EntryId;
using core::tabs::Group;
using core::tabs::GroupId;

template <typename Item> struct Entry {
    std::optional<GroupId> group;
    Item item;
    EntryId id;
};

namespace item {
// `index` is a place among the entries, not among the visible items.
struct Tab {
    std::size_t index;
    bool operator==(const Tab&) const = default;
};
struct GroupChip {
    GroupId group;
    bool operator==(const GroupChip&) const = default;
};
// `index` is the entry that becomes active when the collapsed group is chosen.
struct CollapsedGroup {
    GroupId group;
    std::size_t index;
    bool operator==(const CollapsedGroup&) const = default;
};
} // namespace item

// One item of the list a tab-strip view shows.
using StripItem = std::variant<item::Tab, item::GroupChip, item::CollapsedGroup>;

// Groups and memberships by entry id, without the order of the entries or the active one, so it
// can be restored after tabs were moved, opened or closed.
struct GroupsSnapshot {
    std::vector<Group> groups;
    std::vector<std::pair<EntryId, std::optional<GroupId>>> entries;
};

// The ordered tabs of a strip with their groups. Members of a group always stand next to each other,
// no group outlives its last member, and entry and group ids only grow.
template <typename Item> class Strip {
  public:
    const std::vector<Entry<Item>>& entries() const { return entries_; }
    std::vector<Entry<Item>>& entries_mut() { return entries_; }
    const std::vector<Group>& groups() const { return groups_; }
    std::vector<Group>& groups_mut() { return groups_; }
    std::size_t active() const { return active_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool active_changed() const { return active_changed_; }
    void clear_active_changed() { active_changed_ = false; }
    EntryId next_entry_id() const { return next_entry_id_; }
    GroupId next_group_id() const { return next_group_id_; }

    // Null for an unknown id. The pointer goes into `groups_` and does not outlast a change of
    // that list.
    const Group* group(GroupId id) const {
        auto it = std::ranges::find(groups_, id, &Group::id);
        return it == groups_.end() ? nullptr : &*it;
    }
    Group* group_mut(GroupId id) { return const_cast<Group*>(std::as_const(*this).group(id)); }

    std::optional<std::size_t> index_of(EntryId id) const {
        auto it = std::ranges::find(entries_, id, &Entry<Item>::id);
        if (it == entries_.end())
            return std::nullopt;
        return static_cast<std::size_t>(it - entries_.begin());
    }

    // Appends the item and makes it active; an unknown group leaves it ungrouped. The repair then
    // pulls it up behind its group's last member: added to A in the strip A A x, it ends at index
    // 2, before x.
    EntryId push_in_group(Item item, std::optional<GroupId> group) {
        EntryId id = next_entry_id_++;
        if (group && !this->group(*group))
            group.reset();
        entries_.push_back(Entry<Item>{group, std::move(item), id});
        // Comes before the repair, which carries the active entry along by its id.
        set_active(entries_.size() - 1);
        repair_contiguity();
        return id;
    }

    // Ignores an index out of range. Otherwise the change flag is raised, even if the entry was
    // active already, and the entry's group remembers it as the one to show when collapsed.
    void set_active(std::size_t index) {
        if (index >= entries_.size())
            return;
        active_changed_ = true;
        active_ = index;
        if (auto g = entries_[index].group)
            if (auto* group = group_mut(*g))
                group->last_active = entries_[index].id;
    }

    std::optional<Item> close(std::size_t index) {
        if (index >= entries_.size())
            return std::nullopt;
        if (index == active_)
            active_changed_ = true;
        Entry<Item> removed = std::move(entries_[index]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
        // Closing the active entry activates the one that moves into its place, or the new last
        // one if it stood at the end. If another entry was active, it stays so: with 2 of three
        // active, closing 0 makes the index 1.
        if (active_ >= entries_.size())
            active_ = entries_.empty() ? 0 : entries_.size() - 1;
        else if (index < active_)
            --active_;
        // The entry is out of the list by now, so a group that lost its last member is dropped
        // here.
        if (removed.group)
            detach_from_group(*removed.group, removed.id);
        return std::move(removed.item);
    }

    // The indices of the group's first and last members, both inclusive, or nothing without
    // members. Everything between them belongs to the group only because groups are contiguous.
    std::optional<std::pair<std::size_t, std::size_t>> group_span(GroupId g) const {
        std::optional<std::pair<std::size_t, std::size_t>> span;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].group != g)
                continue;
            if (!span)
                span = std::pair{i, i};
            span->second = i;
        }
        return span;
    }

    void ungroup_all() {
        for (auto& e : entries_)
            e.group.reset();
        groups_.clear();
    }

    // An expanded group gives a chip and then its tabs, a collapsed one a single item. One free
    // tab, an expanded group of two and a collapsed group of two give five items: tab, chip, tab,
    // tab, collapsed group. An entry whose group is unknown shows as a free tab.
    std::vector<StripItem> visible_items() const {
        std::vector<StripItem> items;
        std::set<GroupId> seen;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Group* g = entries_[i].group ? group(*entries_[i].group) : nullptr;
            if (!g) {
                items.push_back(item::Tab{i});
                continue;
            }
            bool first = seen.insert(g->id).second;
            if (!g->collapsed) {
                if (first)
                    items.push_back(item::GroupChip{g->id});
                items.push_back(item::Tab{i});
            } else if (first) {
                items.push_back(item::CollapsedGroup{g->id, standing_entry(*g, i)});
            }
        }
        return items;
    }

    // `n` counts from 0 and skips the chips of expanded groups; past the end nothing happens.
    void select_visible_nth(std::size_t n) {
        auto items = selectable_items();
        if (n < items.size())
            activate_item(items[n]);
    }

    // Counts chips as well, unlike the positions used for selecting and cycling.
    std::optional<std::size_t> active_visible_position() const {
        auto items = visible_items();
        return position_showing_active(items);
    }

    void cycle_visible(std::int64_t step) {
        auto items = selectable_items();
        auto position = position_showing_active(items);
        if (!position || items.empty())
            return;
        auto length = static_cast<std::int64_t>(items.size());
        // The remainder can be negative, so one length is added before wrapping. With five items,
        // a step of -3 from position 1 gives 1 - 3 + 5 = 3, and a step of -8 gives the same.
        std::int64_t target = (static_cast<std::int64_t>(*position) + step % length + length) % length;
        activate_item(items[static_cast<std::size_t>(target)]);
    }

    // Gathers each group's members at the place of its first one and otherwise keeps the order: A
    // x A y becomes A A x y.
    void repair_contiguity() {
        std::optional<EntryId> active_id = active_entry_id();
        std::vector<std::vector<Entry<Item>>> runs;
        // Holds indices into `runs` rather than references, which would break when `runs` grows.
        std::vector<std::pair<GroupId, std::size_t>> run_of_group;
        for (auto& entry : entries_) {
            if (!entry.group) {
                runs.emplace_back().push_back(std::move(entry));
                continue;
            }
            auto it = std::ranges::find(run_of_group, *entry.group, &std::pair<GroupId, std::size_t>::first);
            if (it == run_of_group.end()) {
                run_of_group.emplace_back(*entry.group, runs.size());
                runs.emplace_back().push_back(std::move(entry));
            } else {
                runs[it->second].push_back(std::move(entry));
            }
        }
        entries_.clear();
        for (auto& run : runs)
            for (auto& entry : run)
                entries_.push_back(std::move(entry));
        restore_active(active_id);
    }

    // Moves one entry to a new place and group. Callers choose places that keep groups contiguous.
    void place_at(std::size_t from, std::size_t to, std::optional<GroupId> group) {
        // `from` must be a valid index. `to` counts places after the entry has been taken out, and
        // one past the end appends.
        std::optional<EntryId> active_id = active_entry_id();
        Entry<Item> entry = std::move(entries_[from]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from));
        std::optional<GroupId> old_group = entry.group;
        EntryId id = entry.id;
        entry.group = group;
        std::size_t at = std::min(to, entries_.size());
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        // Has to follow the insert: the entry must already carry its new group when the old one is
        // searched for members.
        if (old_group && old_group != group)
            detach_from_group(*old_group, id);
        restore_active(active_id);
    }

    // Call it once the entry has been removed or regrouped. A group without members is deleted;
    // otherwise the group just forgets the leaving entry as its last active one.
    void detach_from_group(GroupId g, EntryId leaving) {
        bool has_members = std::ranges::any_of(entries_, [g](const auto& e) { return e.group == g; });
        if (!has_members) {
            std::erase_if(groups_, [g](const Group& group) { return group.id == g; });
        } else if (auto* group = group_mut(g); group && group->last_active == leaving) {
            group->last_active.reset();
        }
    }

    // Moves the given entries together, in strip order, to where the first of them stood. Unknown
    // ids and repeats are ignored; if none remain, nothing changes and no group id is used up.
    std::optional<GroupId> create_group(const std::vector<EntryId>& ids) {
        std::vector<std::size_t> indices;
        for (EntryId id : ids)
            if (auto index = index_of(id))
                indices.push_back(*index);
        std::ranges::sort(indices);
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        if (indices.empty())
            return std::nullopt;

        // The lowest slot no present group uses: with 0, 1 and 3 taken it is 2.
        std::uint64_t slot = 0;
        while (std::ranges::any_of(groups_, [slot](const Group& g) { return g.color_slot == slot; }))
            ++slot;
        GroupId id = next_group_id_++;
        Group group;
        group.name = "Group " + std::to_string(groups_.size() + 1);
        group.id = id;
        group.color_slot = slot;
        groups_.push_back(std::move(group));

        std::optional<EntryId> active_id = active_entry_id();
        std::vector<Entry<Item>> taken;
        // Goes from back to front so that the indices still to come stay valid; the reversal below
        // restores the order.
        for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
            taken.push_back(std::move(entries_[*it]));
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        std::ranges::reverse(taken);
        std::vector<std::pair<GroupId, EntryId>> left;
        for (auto& entry : taken) {
            if (entry.group)
                left.emplace_back(*entry.group, entry.id);
            entry.group = id;
        }
        // Nothing before the first index was taken out, so that index still marks the right place.
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(indices.front()),
                        std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
        // Entries taken from other groups leave them properly, so no group is left without members.
        for (auto [old_group, entry] : left)
            detach_from_group(old_group, entry);
        // Must come before the repair, which reads the active index to learn which entry to
        // follow.
        restore_active(active_id);
        // The new group may have landed inside another one: taking the middle entry of A A A
        // leaves A N A, which becomes A A N.
        repair_contiguity();
        return id;
    }

    GroupsSnapshot snapshot_groups() const {
        GroupsSnapshot snapshot{groups_, {}};
        for (const auto& e : entries_)
            snapshot.entries.emplace_back(e.id, e.group);
        return snapshot;
    }

    // Brings back the recorded groups for entries still open. Entries opened since the snapshot
    // end up ungrouped, and groups made since then disappear. The id counters are not turned back,
    // so no id is handed out twice.
    void restore_groups(const GroupsSnapshot& snapshot) {
        auto recorded_group = [&](EntryId id) -> std::optional<GroupId> {
            for (const auto& [entry, group] : snapshot.entries)
                if (entry == id)
                    return group;
            return std::nullopt;
        };
        std::vector<Group> kept;
        for (const Group& g : snapshot.groups) {
            // A recorded group returns only if one of its recorded members is still open, as a
            // group may not exist without members.
            bool has_member = std::ranges::any_of(snapshot.entries, [&](const auto& pair) {
                return pair.second == g.id && index_of(pair.first).has_value();
            });
            if (!has_member)
                continue;
            kept.push_back(g);
            if (kept.back().last_active && !index_of(*kept.back().last_active))
                kept.back().last_active.reset();
        }
        for (auto& entry : entries_) {
            auto g = recorded_group(entry.id);
            // Guards against an entry that names a group missing from the kept ones.
            bool was_kept = g && std::ranges::any_of(kept, [&](const Group& k) { return k.id == *g; });
            entry.group = was_kept ? g : std::nullopt;
        }
        groups_ = std::move(kept);
        // Entries may have moved since the snapshot, so regrouped members need not be neighbours.
        repair_contiguity();
    }

    // In strip order. The pointers go into the entries and hold only until that list changes.
    std::vector<const Item*> payloads() const {
        std::vector<const Item*> items;
        for (const auto& e : entries_)
            items.push_back(&e.item);
        return items;
    }

    // The entry that stands for a collapsed group: its last active member when that is still one of
    // its members, else its first member.
    std::size_t standing_entry(const Group& g, std::size_t first_member) const {
        if (g.last_active)
            if (auto index = index_of(*g.last_active); index && entries_[*index].group == g.id)
                return *index;
        return first_member;
    }

    std::optional<EntryId> active_entry_id() const {
        if (active_ < entries_.size())
            return entries_[active_].id;
        return std::nullopt;
    }

    // Corrects the index after a reorder; the same entry stays active, so neither the change flag
    // nor the group's last active entry is touched. An id no longer present leaves the index
    // alone.
    void restore_active(std::optional<EntryId> id) {
        if (!id)
            return;
        if (auto index = index_of(*id))
            active_ = *index;
    }

  private:
    std::vector<StripItem> selectable_items() const {
        auto items = visible_items();
        std::erase_if(items, [](const StripItem& i) { return std::holds_alternative<item::GroupChip>(i); });
        return items;
    }

    // Choosing a collapsed group activates its standing entry and leaves the group collapsed. A
    // chip does nothing.
    void activate_item(const StripItem& i) {
        if (auto* tab = std::get_if<item::Tab>(&i))
            set_active(tab->index);
        else if (auto* collapsed = std::get_if<item::CollapsedGroup>(&i))
            set_active(collapsed->index);
    }

    std::optional<std::size_t> position_showing_active(const std::vector<StripItem>& items) const {
        if (active_ >= entries_.size())
            return std::nullopt;
        const Group* g = entries_[active_].group ? group(*entries_[active_].group) : nullptr;
        for (std::size_t p = 0; p < items.size(); ++p) {
            if (auto* tab = std::get_if<item::Tab>(&items[p]); tab && tab->index == active_)
                return p;
            // An active entry hidden in a collapsed group is shown by that group's item, whichever
            // member stands for it.
            if (auto* collapsed = std::get_if<item::CollapsedGroup>(&items[p]);
                collapsed && g && g->collapsed && collapsed->group == g->id)
                return p;
        }
        return std::nullopt;
    }

    std::vector<Entry<Item>> entries_;
    std::vector<Group> groups_;
    // Stays 0 while the strip is empty, so check the size before using it as an index.
    std::size_t active_ = 0;
    EntryId next_entry_id_ = 0;
    GroupId next_group_id_ = 0;
    // Stays raised until the owner clears it.
    bool active_changed_ = false;
};

} // namespace ui::tabs
