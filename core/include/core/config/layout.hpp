/*
 * Holds saved pane trees, tabs and groups as plain comparable records and ties them to their JSON
 * form. A pane tree is either a leaf of the caller's type or a split with two boxed subtrees, and
 * its codec calls itself for those subtrees. A tab carries one such tree and is read and written
 * through a key table, as a group is. The leaf type must be default constructible and have a Codec
 * of its own.
 */
#pragma once

// Saved layout records kept inside settings files: split-pane trees, tabs and tab groups.
//   PaneConfig  {"Leaf": {…leaf…}} or {"Split": {"axis": "LeftRight", "first": {…}, "second": {…}}}
//   TabConfig   title, renamed?, color_slot?, group_id?, panes   ("group" is read, never written)
//   GroupConfig id, name, color_slot, collapsed, last_active?

#include <core/box.hpp>
#include <core/json.hpp>
#include <core/panel/split_axis.hpp>
#include <core/tabs/group.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace core::config {

using panel::SplitAxis;

template <class Leaf> struct PaneConfig {
    struct Split {
        SplitAxis axis = SplitAxis::LeftRight;
        // The box puts the child on the heap, since a PaneConfig cannot contain itself directly.
        // Copying a split copies both subtrees, and == compares them by value.
        Box<PaneConfig> first;
        Box<PaneConfig> second;
        friend bool operator==(const Split&, const Split&) = default;
    };

    // The default must stay a leaf: a default Split builds two default children, so starting with
    // a split would recurse without end.
    std::variant<Leaf, Split> node{Leaf{}};

    static PaneConfig leaf(Leaf value) { return PaneConfig{std::move(value)}; }
    static PaneConfig split(SplitAxis axis, PaneConfig first, PaneConfig second) {
        return PaneConfig{Split{axis, std::move(first), std::move(second)}};
    }
    // Null when the node holds the other kind. The pointer goes into node and is no longer valid
    // once node is assigned.
    const Leaf* as_leaf() const { return std::get_if<Leaf>(&node); }
    const Split* as_split() const { return std::get_if<Split>(&node); }
    friend bool operator==(const PaneConfig&, const PaneConfig&) = default;
};

template <class Leaf> struct TabConfig {
    std::string title;
    std::optional<bool> renamed;
    std::optional<std::uint64_t> color_slot;
    std::optional<std::uint64_t> group_id;
    // Saving drops this value, so a caller that needs it later must carry it over first. It still
    // takes part in ==.
    std::optional<std::uint64_t> group; // older files; read only
    PaneConfig<Leaf> panes;
    friend bool operator==(const TabConfig&, const TabConfig&) = default;
};

struct GroupConfig {
    std::uint64_t id = 0;
    std::string name;
    std::uint64_t color_slot = 0;
    bool collapsed = false;
    std::optional<std::uint64_t> last_active;

    static GroupConfig from_group(const tabs::Group& group);
    tabs::Group to_group() const;
    friend bool operator==(const GroupConfig&, const GroupConfig&) = default;
};

} // namespace core::config

// These words are what files contain, so changing one makes saved splits unreadable. An axis
// missing from the list would be written as an empty word.
template <> struct core::json::Variants<core::panel::SplitAxis> {
    static constexpr std::array list{std::pair{"LeftRight", core::panel::SplitAxis::LeftRight},
                                     std::pair{"TopBottom", core::panel::SplitAxis::TopBottom}};
};

template <class Leaf> struct core::json::Codec<core::config::PaneConfig<Leaf>> {
    using Pane = core::config::PaneConfig<Leaf>;
    using Split = typename Pane::Split;

    // Built once, on first use. The children's functions unwrap the Box and call this same codec,
    // which is where the recursion happens; they run only after the table is complete.
    static const Record<Split>& split_record() {
        static const Record<Split> record{
            "variant PaneConfig::Split",
            {
                required("axis", &Split::axis),
                custom<Split>(
                    "first", true, [](Reader& r, Split& s) { return Codec<Pane>::read(r, *s.first); },
                    [](Writer& w, const Split& s) { Codec<Pane>::write(w, *s.first); }),
                custom<Split>(
                    "second", true, [](Reader& r, Split& s) { return Codec<Pane>::read(r, *s.second); },
                    [](Writer& w, const Split& s) { Codec<Pane>::write(w, *s.second); }),
            }};
        return record;
    }

    static Status read(Reader& r, Pane& out) {
        // The index follows the order of the names: {"Leaf": …} gives 0 and {"Split": …} gives 1.
        // A bare "Leaf" arrives untagged, has no content to read and is refused.
        return r.read_enum({"Leaf", "Split"}, [&](std::size_t index, bool tagged) -> Status {
            if (!tagged) {
                return std::unexpected(invalid_type("unit variant", index == 0 ? "newtype variant" : "struct variant"));
            }
            if (index == 0) {
                // Read into a local first, so a failure halfway leaves out.node as it was.
                Leaf leaf{};
                if (auto s = Codec<Leaf>::read(r, leaf); !s) {
                    return s;
                }
                out.node = std::move(leaf);
                return {};
            }
            Split split;
            if (auto s = read_record(r, split, split_record()); !s) {
                return s;
            }
            out.node = std::move(split);
            return {};
        });
    }

    static void write(Writer& w, const Pane& pane) {
        w.begin_object();
        // The else branch relies on Leaf and Split being the only alternatives; with a third,
        // as_split() would give null there.
        if (const Leaf* leaf = pane.as_leaf()) {
            w.key("Leaf");
            Codec<Leaf>::write(w, *leaf);
        } else {
            w.key("Split");
            write_record(w, *pane.as_split(), split_record());
        }
        w.end_object();
    }
};

template <class Leaf> struct core::json::Schema<core::config::TabConfig<Leaf>> {
    using Tab = core::config::TabConfig<Leaf>;
    // Only the title is required. Without panes a tab still has a usable tree, as a default
    // PaneConfig is a single default leaf.
    static const Record<Tab>& record() {
        static const Record<Tab> r{"TabConfig",
                                   {
                                       required("title", &Tab::title),
                                       optional("renamed", &Tab::renamed, Write::UnlessEmpty),
                                       optional("color_slot", &Tab::color_slot, Write::UnlessEmpty),
                                       optional("group_id", &Tab::group_id, Write::UnlessEmpty),
                                       optional("group", &Tab::group, Write::Never),
                                       optional("panes", &Tab::panes),
                                   }};
        return r;
    }
};

template <> struct core::json::Schema<core::config::GroupConfig> {
    static const Record<core::config::GroupConfig>& record();
};
