#pragma once

#include <core/panel/split_axis.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ui::panel {

// The axis is kept in core: the layout records store it.
using core::panel::SplitAxis;

using PaneId = std::uint32_t;

struct ClosedLeaf {
    PaneId focus;
};
struct LeafNotFound {};
struct LeafIsRoot {};
// What closing a pane did: nothing found, the pane is the whole tree, or closed with the pane to focus.
using CloseOutcome = std::variant<LeafNotFound, LeafIsRoot, ClosedLeaf>;

// A binary tree of panes: leaves hold a pane and its id, splits divide their area between two children.
// Every walk is depth-first, first child before second, so leaves come in reading order.
template <typename Pane> class PaneNode {
  public:
    struct Leaf {
        Pane pane;
        PaneId id;
    };
    struct Split {
        SplitAxis axis;
        std::unique_ptr<PaneNode> first;
        std::unique_ptr<PaneNode> second;
    };

    struct Empty {};

    // A tree with no panes, for tabs that show something else (host pages).
    static PaneNode empty() { return PaneNode(Empty{}); }

    PaneNode(Pane pane, PaneId id) : node_(Leaf{std::move(pane), id}) {}
    PaneNode(SplitAxis axis, PaneNode first, PaneNode second)
        : node_(Split{axis, std::make_unique<PaneNode>(std::move(first)),
                      std::make_unique<PaneNode>(std::move(second))}) {}

    bool is_leaf() const { return std::holds_alternative<Leaf>(node_); }
    bool is_empty() const { return std::holds_alternative<Empty>(node_); }
    const Leaf* leaf() const { return std::get_if<Leaf>(&node_); }
    const Split* split() const { return std::get_if<Split>(&node_); }

    const Pane* find(PaneId id) const { return const_cast<PaneNode*>(this)->find_mut(id); }

    Pane* find_mut(PaneId id) {
        if (auto* leaf = std::get_if<Leaf>(&node_))
            return leaf->id == id ? &leaf->pane : nullptr;
        if (is_empty())
            return nullptr;
        auto& split = std::get<Split>(node_);
        if (auto* pane = split.first->find_mut(id))
            return pane;
        return split.second->find_mut(id);
    }

    void leaf_ids(std::vector<PaneId>& out) const {
        if (auto* leaf = std::get_if<Leaf>(&node_)) {
            out.push_back(leaf->id);
            return;
        }
        if (is_empty())
            return;
        auto& split = std::get<Split>(node_);
        split.first->leaf_ids(out);
        split.second->leaf_ids(out);
    }

    template <typename Action> void for_each_mut(Action&& action) {
        if (auto* leaf = std::get_if<Leaf>(&node_)) {
            action(leaf->pane);
            return;
        }
        if (is_empty())
            return;
        auto& split = std::get<Split>(node_);
        split.first->for_each_mut(action);
        split.second->for_each_mut(action);
    }

    // Replaces the first leaf with this id by a split of it and the new leaf. The new leaf is taken out
    // of the argument only when a leaf matched; otherwise it stays with the caller.
    void split_leaf(PaneId id, SplitAxis axis, std::optional<std::pair<Pane, PaneId>>& new_leaf) {
        if (!new_leaf || is_empty())
            return;
        if (auto* leaf = std::get_if<Leaf>(&node_)) {
            if (leaf->id != id)
                return;
            auto [pane, new_id] = std::move(*new_leaf);
            new_leaf.reset();
            Leaf old = std::move(*leaf);
            node_ = Split{axis, std::make_unique<PaneNode>(std::move(old.pane), old.id),
                          std::make_unique<PaneNode>(std::move(pane), new_id)};
            return;
        }
        auto& split = std::get<Split>(node_);
        split.first->split_leaf(id, axis, new_leaf);
        split.second->split_leaf(id, axis, new_leaf);
    }

    // Closing a pane hands its area to its sibling subtree; focus goes to that subtree's first leaf.
    CloseOutcome close_leaf(PaneId id) {
        if (auto* leaf = std::get_if<Leaf>(&node_))
            return leaf->id == id ? CloseOutcome{LeafIsRoot{}} : CloseOutcome{LeafNotFound{}};
        if (is_empty())
            return LeafNotFound{};
        auto& split = std::get<Split>(node_);
        auto is_leaf_with = [id](const PaneNode& n) { return n.leaf() && n.leaf()->id == id; };
        if (is_leaf_with(*split.first))
            return replace_with(std::move(split.second));
        if (is_leaf_with(*split.second))
            return replace_with(std::move(split.first));
        CloseOutcome outcome = split.first->close_leaf(id);
        if (!std::holds_alternative<LeafNotFound>(outcome))
            return outcome;
        return split.second->close_leaf(id);
    }

  private:
    explicit PaneNode(Empty) : node_(Empty{}) {}

    // Splits never hold empty nodes, so the first leaf of a split subtree always exists.
    PaneId first_leaf_id() const {
        const PaneNode* node = this;
        while (auto* split = node->split())
            node = split->first.get();
        return node->leaf()->id;
    }

    CloseOutcome replace_with(std::unique_ptr<PaneNode> survivor) {
        PaneId focus = survivor->first_leaf_id();
        auto kept = std::move(survivor->node_);
        node_ = std::move(kept);
        return ClosedLeaf{focus};
    }

    std::variant<Leaf, Split, Empty> node_;
};

} // namespace ui::panel
