#pragma once

// The fold regions of a text kept current while it is edited. An update finds what the edit changed by
// the nodes the new text shares with the last one, rescans the changed lines and below them only as far as
// the edit changes which regions are open, and moves the regions below by the lines the edit added or
// removed. The list always equals `regions` of the whole text; a whole rescan happens only for a new tab
// width, a text not made from the last by edits, or an edit whose reach exceeds a bounded window.

#include <text/fold.hpp>
#include <text/rope.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace text::fold {

class RegionTracker {
  public:
    void update(const Rope& text, std::size_t tab_width);

    // As of the last update; empty before the first.
    const std::vector<FoldRegion>& regions() const { return regions_; }
    // The region whose header is that line.
    const FoldRegion* headed_at(std::size_t line) const;

  private:
    bool follow(const Rope& text);
    void rescan(const Rope& text);

    Rope text_;
    std::optional<std::size_t> tab_width_;
    std::vector<FoldRegion> regions_;
    // The index of each region's enclosing region, kTopLevel for none: what the scan had open above an edit.
    std::vector<std::size_t> parents_;
};

} // namespace text::fold
