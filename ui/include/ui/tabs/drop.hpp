/*
 * Turns a drag along the tab strip into a change of its order and groups, in two stages.
 * `resolve_drop` only reads the strip: from what is dragged and what it is over, it answers an
 * action, or nothing when there is no drop to make. `apply_drop` then carries the action out on
 * the strip. The entries should stay as they are between the two calls, since actions carry entry
 * indices worked out in the first. Those indices count entries, while `BeforeVisible` counts the
 * items shown, chips included.
 */
#pragma once

#include <ui/tabs/strip.hpp>

#include <optional>
#include <variant>

namespace ui::tabs {

namespace drag {
struct Tab {
    std::size_t index;
};
struct Group {
    GroupId group;
};
} // namespace drag
// What is being dragged along the strip.
using StripDrag = std::variant<drag::Tab, drag::Group>;

namespace target {
struct OntoTab {
    std::size_t index;
};
struct OntoGroupChip {
    GroupId group;
};
// Before a position of the visible list; the list's length means after the last item.
struct BeforeVisible {
    std::size_t position;
};
} // namespace target
using StripDropTarget = std::variant<target::OntoTab, target::OntoGroupChip, target::BeforeVisible>;

namespace drop {
// `from` counts the entries as they stand, `to` the places once the entry has been taken out.
// Moving entry 1 of five to the end is {1, 4}.
struct Move {
    std::size_t from, to;
    bool operator==(const Move&) const = default;
};
// `to` counts places with the entry already taken out. It may equal the entry's present index: the
// tab then drops its group without moving.
struct LeaveGroup {
    EntryId entry;
    std::size_t to;
    bool operator==(const LeaveGroup&) const = default;
};
// The tab is put right behind `anchor`, a member of the group; without an anchor it goes behind
// the last member.
struct Join {
    std::optional<std::size_t> anchor;
    std::size_t tab;
    GroupId group;
    bool operator==(const Join&) const = default;
};
// Held as ids, since applying it first moves the dragged entry, which shifts indices, and only
// then groups the two.
struct NewGroup {
    EntryId target, dragged;
    bool operator==(const NewGroup&) const = default;
};
// Unlike in `Move`, `to` counts the entries with the group still in its old place.
struct MoveGroup {
    GroupId group;
    std::size_t to;
    bool operator==(const MoveGroup&) const = default;
};
} // namespace drop
// A resolved drop, ready to apply.
using StripDrop = std::variant<drop::Move, drop::LeaveGroup, drop::Join, drop::NewGroup, drop::MoveGroup>;

namespace detail {

// The entry index at which something dropped before a visible item goes in. A chip and a collapsed
// group both stand for the group's first member.
template <typename Item> std::size_t entry_index_of_visible(const Strip<Item>& strip, std::size_t position) {
    auto items = strip.visible_items();
    if (position >= items.size())
        return strip.size();
    const StripItem& it = items[position];
    if (auto* tab = std::get_if<item::Tab>(&it))
        return tab->index;
    GroupId g = std::holds_alternative<item::GroupChip>(it) ? std::get<item::GroupChip>(it).group
                                                            : std::get<item::CollapsedGroup>(it).group;
    // The span is used rather than the collapsed item's own index, which names its standing entry:
    // for a collapsed group over entries 1 to 3 shown by entry 3, the answer must be 1.
    auto span = strip.group_span(g);
    return span ? span->first : strip.size();
}

// Two ungrouped entries do not count as the same group, which a plain comparison of the optionals
// would say.
inline bool same_group(const std::optional<GroupId>& a, const std::optional<GroupId>& b) {
    return a && b && *a == *b;
}

} // namespace detail

template <typename Item>
std::optional<StripDrop> resolve_drop(const Strip<Item>& strip, const StripDrag& dragged,
                                      const std::optional<StripDropTarget>& where) {
    if (!where)
        return std::nullopt;
    const std::size_t n = strip.size();
    const auto& entries = strip.entries();

    if (auto* tab = std::get_if<drag::Tab>(&dragged)) {
        const std::size_t i = tab->index;
        if (i >= n)
            return std::nullopt;
        if (auto* onto = std::get_if<target::OntoTab>(&*where)) {
            const std::size_t t = onto->index;
            if (t == i || t >= n)
                return std::nullopt;
            // Also taken when both tabs are in the same group already; the join then just reorders
            // its members.
            if (auto g = entries[t].group)
                return drop::Join{t, i, *g};
            return drop::NewGroup{entries[t].id, entries[i].id};
        }
        if (auto* chip = std::get_if<target::OntoGroupChip>(&*where)) {
            if (!strip.group(chip->group) || entries[i].group == chip->group)
                return std::nullopt;
            return drop::Join{std::nullopt, i, chip->group};
        }
        const std::size_t k = detail::entry_index_of_visible(strip, std::get<target::BeforeVisible>(*where).position);
        // Taking the tab out shifts later places down by one. Tab 1 dropped before entry 4 ends at
        // 3, while tab 3 dropped before entry 1 ends at 1.
        std::size_t c = i < k ? k - 1 : k;
        c = std::min(c, n - 1);
        // At either edge of its own group the tab leaves it, even when its index stays the same,
        // so this is tested before the check for an unchanged place. A drop between the chip and
        // the first member counts as the front edge too.
        if (auto g = entries[i].group)
            if (auto span = strip.group_span(*g); span && (k == span->first || k == span->second + 1))
                return drop::LeaveGroup{entries[i].id, c};
        if (c != i)
            return drop::Move{i, c};
        return std::nullopt;
    }

    const GroupId g = std::get<drag::Group>(dragged).group;
    auto* before = std::get_if<target::BeforeVisible>(&*where);
    if (!before)
        return std::nullopt;
    auto span = strip.group_span(g);
    if (!span)
        return std::nullopt;
    const std::size_t k = detail::entry_index_of_visible(strip, before->position);
    // Any place from the group's first member to just behind its last one is where the group
    // already stands.
    if (span->first <= k && k <= span->second + 1)
        return std::nullopt;
    return drop::MoveGroup{g, k};
}

// Carries out a drop; answers the group the dropped tab or group belongs to afterwards.
template <typename Item> std::optional<GroupId> apply_drop(Strip<Item>& strip, const StripDrop& action) {
    auto& entries = strip.entries_mut();
    // Answers a group id only while the strip still has that group.
    auto existing = [&](std::optional<GroupId> g) -> std::optional<GroupId> {
        return g && strip.group(*g) ? g : std::nullopt;
    };

    if (auto* move = std::get_if<drop::Move>(&action)) {
        const std::size_t from = move->from, to = move->to;
        if (from == to || from >= entries.size() || to >= entries.size())
            return existing(to < entries.size() ? entries[to].group : std::nullopt);
        const std::size_t active = strip.active();
        Entry<Item> entry = std::move(entries[from]);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(from));
        // The neighbours' groups where they stand, none past either end; read before the insert below.
        const std::optional<GroupId> none;
        const std::optional<GroupId>& before = to > 0 ? entries[to - 1].group : none;
        const std::optional<GroupId>& after = to < entries.size() ? entries[to].group : none;
        bool has_before = to > 0, has_after = to < entries.size();
        std::optional<GroupId> old_group = entry.group;
        // Between two members of one group the tab joins that group. Otherwise it keeps its old
        // group only if it still touches a member of it, which keeps groups contiguous.
        if (has_before && has_after && detail::same_group(before, after))
            entry.group = before;
        else if (old_group && (detail::same_group(before, old_group) || detail::same_group(after, old_group)))
            entry.group = old_group;
        else
            entry.group.reset();
        EntryId id = entry.id;
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(to), std::move(entry));

        // Follows the active entry across the shift: with entry 1 moved to 3, an active index of 2
        // becomes 1.
        std::size_t new_active = active;
        if (active == from)
            new_active = to;
        else if (from < active && active <= to)
            new_active = active - 1;
        else if (to <= active && active < from)
            new_active = active + 1;
        strip.restore_active(entries[new_active].id);
        // Done after the insert, because the strip looks through the entries to see whether the
        // old group has members left.
        if (old_group && old_group != entries[to].group)
            strip.detach_from_group(*old_group, id);
        return existing(entries[to].group);
    }

    if (auto* leave = std::get_if<drop::LeaveGroup>(&action)) {
        if (auto index = strip.index_of(leave->entry))
            strip.place_at(*index, leave->to, std::nullopt);
        return std::nullopt;
    }

    if (auto* join = std::get_if<drop::Join>(&action)) {
        auto span = strip.group_span(join->group);
        if (!span || join->tab >= entries.size())
            return std::nullopt;
        std::size_t w = span->second;
        if (join->anchor && *join->anchor < entries.size() && entries[*join->anchor].group == join->group)
            w = *join->anchor;
        // A tab from before the anchor pulls it down by one when taken out. With the anchor at 2,
        // tab 0 goes to 2 (the anchor is then at 1) and tab 5 goes to 3.
        std::size_t to = join->tab >= w ? w + 1 : w;
        to = std::min(to, entries.size() - 1);
        strip.place_at(join->tab, to, join->group);
        return join->group;
    }

    if (auto* fresh = std::get_if<drop::NewGroup>(&action)) {
        auto target = strip.index_of(fresh->target);
        auto dragged = strip.index_of(fresh->dragged);
        if (!target || !dragged || *target == *dragged)
            return std::nullopt;
        // Puts the dragged tab right behind the target and out of its former group, so that the
        // new group forms in place.
        strip.place_at(*dragged, *dragged > *target ? *target + 1 : *target, std::nullopt);
        return strip.create_group({fresh->target, fresh->dragged});
    }

    const auto& move_group = std::get<drop::MoveGroup>(action);
    auto span = strip.group_span(move_group.group);
    if (!span)
        return std::nullopt;
    std::optional<EntryId> active_id = strip.active_entry_id();
    const std::size_t length = span->second - span->first + 1;
    std::vector<Entry<Item>> taken(
        std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(span->first)),
        std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(span->second + 1)));
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(span->first),
                  entries.begin() + static_cast<std::ptrdiff_t>(span->second + 1));
    // Translates the target to the list without the group: entries 1 and 2 moved to 5 go in at 3.
    std::size_t at = span->second < move_group.to ? move_group.to - length : move_group.to;
    at = std::min(at, entries.size());
    // A place inside another group would split it, so the moved group goes in front of that group
    // instead.
    while (at > 0 && at < entries.size() && detail::same_group(entries[at - 1].group, entries[at].group))
        --at;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(taken.begin()),
                   std::make_move_iterator(taken.end()));
    // The index of the active entry may have changed, so it is found again by its id.
    strip.restore_active(active_id);
    return move_group.group;
}

} // namespace ui::tabs
