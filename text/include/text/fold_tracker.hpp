#pragma once

// The fold regions of a text kept current while it is edited. An update finds what the edit changed by
// the nodes the new text shares with the last one, rescans the changed lines and below them only as far as
// the edit changes which regions are open, and moves the regions below by the lines the edit added or
// removed. The list always equals `regions` of the whole text; a whole rescan happens only for a new tab
// width, a text not made from the last by edits, or an edit whose reach exceeds a bounded window.
// The regions below an edit are not moved at once: they keep one pending line shift from a boundary index
// on, and the next edit moves only those between the boundary and itself, so typing in one place costs the
// same in a long text as in a short one.

#include <text/fold.hpp>
#include <text/rope.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace text::fold {

class RegionTracker {
  public:
    void update(const Rope& text, std::size_t tab_width);

    // As of the last update; empty before the first. Applies the pending shift first: a pass over the list.
    const std::vector<FoldRegion>& regions() const;
    // Reading one region, or finding one by its header, costs no pass over the list.
    std::size_t size() const { return regions_.size(); }
    FoldRegion region(std::size_t index) const;
    // The index of the first region headed at or after the line (size() when none is).
    std::size_t first_headed_from(std::size_t line) const;
    // The region whose header is that line.
    std::optional<FoldRegion> headed_at(std::size_t line) const;

  private:
    bool follow(const Rope& text);
    void rescan(const Rope& text);
    void set_end(std::size_t index, std::size_t end);
    // Moves the boundary of the pending shift to the index, shifting the regions in between.
    void shift_boundary_to(std::size_t index) const;

    Rope text_;
    std::optional<std::size_t> tab_width_;
    // From `shifted_from_` on, the stored lines are `shift_` lines behind the text's.
    mutable std::vector<FoldRegion> regions_;
    mutable std::size_t shifted_from_ = 0;
    long shift_ = 0;
    // The index of each region's enclosing region, kTopLevel for none: what the scan had open above an edit.
    std::vector<std::size_t> parents_;
};

} // namespace text::fold
