/*
 * Presents a hierarchy as a flat list of visible rows, which the source regenerates from the set
 * of expanded ids. Opening or closing a folder changes that set first and then calls rebuild,
 * which replaces the whole list and finds the selected row again by id. The exceptions are
 * forget_expanded and remap_expanded: they edit only the set, so rows() stays as it was until a
 * later rebuild.
 */
#pragma once

#include <core/tree/source.hpp>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::tree {

using core::tree::ExpandedSet;
using core::tree::forget_ids;
using core::tree::MapSource;
using core::tree::path_to_id;
using core::tree::remap_ids;
using core::tree::Row;
using core::tree::TreeSource;

// The state of one tree view: its visible rows, expanded folders and selected row, kept by id across
// rebuilds.
template <typename Activation> class Tree {
  public:
    explicit Tree(std::unique_ptr<TreeSource<Activation>> source) : source_(std::move(source)) { rebuild(); }

    const std::vector<Row>& rows() const { return rows_; }
    const ExpandedSet& expanded() const { return expanded_; }
    std::size_t selected() const { return selected_; }
    void set_selected(std::size_t index) { selected_ = index; }
    TreeSource<Activation>& source() { return *source_; }
    // Swaps the content behind the view; expansion and selection carry over by id.
    void set_source(std::unique_ptr<TreeSource<Activation>> source) {
        source_ = std::move(source);
        rebuild();
    }

    void rebuild() {
        std::optional<std::string> selected_id;
        // The id is copied before rows_ is replaced, since indices shift when rows appear or
        // vanish above the selection.
        if (selected_ < rows_.size())
            selected_id = rows_[selected_].id;
        rows_ = source_->rows(expanded_);
        if (selected_id && select_id(*selected_id))
            return;
        // When the selected row is gone, the index stays put unless it is past the end: index 7
        // among five rows becomes 4.
        if (selected_ >= rows_.size())
            selected_ = rows_.empty() ? 0 : rows_.size() - 1;
    }

    std::optional<Activation> activate() {
        if (selected_ >= rows_.size())
            return std::nullopt;
        const Row& row = rows_[selected_];
        if (row.folder) {
            if (!expanded_.erase(row.id))
                expanded_.insert(row.id);
            // row refers into rows_, which rebuild replaces, so it must not be used after this
            // call.
            rebuild();
            return std::nullopt;
        }
        return source_->activate(row.id);
    }

    void collapse() {
        if (selected_ >= rows_.size())
            return;
        const Row& row = rows_[selected_];
        if (row.folder && row.expanded) {
            expanded_.erase(row.id);
            rebuild();
            return;
        }
        if (row.depth == 0)
            return;
        // Relies on a parent being listed before its children: from a row at depth 2, the first
        // depth 1 row met going back is its parent.
        for (std::size_t i = selected_; i-- > 0;) {
            if (rows_[i].depth == row.depth - 1) {
                selected_ = i;
                return;
            }
        }
    }

    void expand_id(const std::string& id) {
        if (expanded_.insert(id).second)
            rebuild();
    }

    // Searches only the current rows; an id that has no row returns false and leaves the selection
    // alone.
    bool select_id(const std::string& id) {
        auto it = std::ranges::find(rows_, id, &Row::id);
        if (it == rows_.end())
            return false;
        selected_ = static_cast<std::size_t>(it - rows_.begin());
        return true;
    }

    void forget_expanded(const std::filesystem::path& path) { forget_ids(expanded_, path_to_id(path)); }

    void remap_expanded(const std::filesystem::path& from, const std::filesystem::path& to) {
        remap_ids(expanded_, path_to_id(from), path_to_id(to));
    }

  private:
    std::vector<Row> rows_;
    std::unique_ptr<TreeSource<Activation>> source_;
    ExpandedSet expanded_;
    std::size_t selected_ = 0;
};

} // namespace ui::tree
