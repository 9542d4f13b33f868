#pragma once

// A pane's collapsed folds: the fold regions of its text, which headers are collapsed and the line
// ranges they hide. The regions follow the text edit by edit (text::fold::RegionTracker), so a key costs
// the lines it changed, not the text's length. While nothing is collapsed a sync only notes that the
// regions are behind; the next sync that needs them catches up from where they were.

#include <text/fold.hpp>
#include <text/fold_line_text_index.hpp>
#include <text/fold_tracker.hpp>
#include <text/position.hpp>
#include <text/rope.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace text {
class TextBuffer;
}

namespace editor::modes {

struct HiddenRange {
    std::size_t first = 0;
    std::size_t last = 0; // inclusive
    bool operator==(const HiddenRange&) const = default;
};

struct Fold {
    std::optional<std::string> header_text; // none for a fold restored from a saved session
    std::size_t line = 0;
    bool operator==(const Fold&) const = default;
};

// The header line's text without its leading white space.
std::string header_text(const text::TextBuffer& buffer, std::size_t line);

class Folds {
  public:
    // Whether the hidden ranges changed. With `force` the regions are brought up to the text even when
    // nothing is collapsed (fold commands need them) and `regions` shows them.
    bool sync(const text::TextBuffer& buffer, std::size_t indent_width, bool force = false);
    bool set(std::size_t line, std::optional<std::string> text, bool collapse);
    bool collapse_at(const text::TextBuffer& buffer, std::size_t line);
    bool collapse_all(const text::TextBuffer& buffer);
    bool open_at(std::size_t line);
    bool open_all();
    bool toggle_at(const text::TextBuffer& buffer, std::size_t line);
    bool reveal(std::size_t line);
    void rebuild_ranges();

    // Moves by visible lines, skipping hidden ones: the line reached and the steps not taken.
    std::pair<std::size_t, std::size_t> step_visible(std::size_t line, long steps, std::size_t line_count) const;
    std::optional<std::size_t> visible_from(std::size_t line, std::size_t line_count) const;
    std::optional<std::size_t> previous_header(std::size_t line) const;
    std::optional<std::size_t> next_header(std::size_t line) const;
    std::optional<HiddenRange> hidden_at(std::size_t line) const;
    bool is_hidden(std::size_t line) const { return hidden_at(line).has_value(); }

    const std::vector<Fold>& collapsed() const { return collapsed_; }
    // The whole list, as of the last forced sync; empty after a sync made for typing.
    const std::vector<text::fold::FoldRegion>& regions() const;
    const std::vector<HiddenRange>& hidden() const { return hidden_; }
    // Collapsed headers of a saved session; matched to regions at the next sync.
    void restore(const std::vector<std::size_t>& lines);
    std::vector<std::size_t> header_lines() const;

  private:
    // The regions of the cached revision; empty while the regions are behind the text.
    const std::vector<text::fold::FoldRegion>& current_regions() const;

    std::vector<Fold> collapsed_;
    text::fold::RegionTracker tracker_;
    std::vector<HiddenRange> hidden_;
    std::optional<text::Revision> cached_; // the revision the tracker's regions are for
    bool shown_ = false;                   // the last sync was forced
    // Which lines hold which text after their indentation, built at the first collapse and then following the
    // text while a fold is collapsed: a fold whose header was rewritten or moved finds the nearest line with its
    // text without reading the whole text.
    text::fold::LineTextIndex texts_;
};

} // namespace editor::modes
