#include <editor/modes/folds.hpp>

#include <text/text_buffer.hpp>

#include <algorithm>
#include <iterator>

namespace editor::modes {

std::string header_text(const text::TextBuffer& buffer, std::size_t line) {
    if (line >= buffer.len_lines())
        return {};
    // Vertical tab and form feed end lines, so spaces and tabs are all the indentation a line can hold.
    return std::string(text::fold::after_indent(buffer.line_content(text::LineNo(line)).to_string()));
}

namespace {

using text::fold::RegionSpan;

bool by_line(const Fold& a, const Fold& b) {
    return a.line < b.line;
}

bool by_header(const RegionSpan& a, const RegionSpan& b) {
    return a.header < b.header;
}

std::size_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

// The regions of one revision from the whole list, as fold commands have it.
class WholeList {
  public:
    WholeList(const text::TextBuffer& buffer, const std::vector<text::fold::FoldRegion>& regions)
        : buffer_(buffer), regions_(regions) {}

    std::optional<RegionSpan> headed_at(std::size_t line) const {
        auto it = first_from(line);
        if (it == regions_.end() || it->header != line)
            return std::nullopt;
        return RegionSpan{it->header, it->start, it->end};
    }

    // The region nearest to the line whose header text is `text`; on equal distance the earlier.
    std::optional<RegionSpan> nearest(std::size_t line, const std::string& text) const {
        auto below = first_from(line); // the next candidate downwards
        auto above = below;            // the one before it is the next candidate upwards
        while (above != regions_.begin() || below != regions_.end()) {
            const bool up =
                below == regions_.end() || (above != regions_.begin() &&
                                            distance(std::prev(above)->header, line) <= distance(below->header, line));
            auto candidate = up ? std::prev(above) : below;
            if (header_text(buffer_, candidate->header) == text)
                return RegionSpan{candidate->header, candidate->start, candidate->end};
            if (up)
                --above;
            else
                ++below;
        }
        return std::nullopt;
    }

  private:
    std::vector<text::fold::FoldRegion>::const_iterator first_from(std::size_t line) const {
        return std::lower_bound(regions_.begin(), regions_.end(), line,
                                [](const text::fold::FoldRegion& r, std::size_t l) { return r.header < l; });
    }

    const text::TextBuffer& buffer_;
    const std::vector<text::fold::FoldRegion>& regions_;
};

// The regions of one revision read from the lines near each fold: typing costs the folds' regions, not
// the text's length.
class LinesNearFolds {
  public:
    LinesNearFolds(const text::TextBuffer& buffer, std::size_t indent_width)
        : buffer_(buffer), indent_width_(indent_width) {}

    std::optional<RegionSpan> headed_at(std::size_t line) const {
        return text::fold::region_headed_at(buffer_, indent_width_, line);
    }

    std::optional<RegionSpan> nearest(std::size_t line, const std::string& text) const {
        // A header moved by an edit nearby is found line by line, nearest first (on equal distance the
        // earlier line).
        const std::size_t count = buffer_.len_lines();
        for (std::size_t d = 1; d <= kNearSearch; ++d) {
            if (d > line && line + d >= count)
                return std::nullopt;
            if (d <= line)
                if (auto region = headed_with_text(line - d, text))
                    return region;
            if (line + d < count)
                if (auto region = headed_with_text(line + d, text))
                    return region;
        }
        // Further away (a header rewritten, or a large paste): every line with that text, in one pass.
        std::vector<std::size_t> found = text::fold::lines_with_text(buffer_, text);
        std::stable_sort(found.begin(), found.end(),
                         [&](std::size_t a, std::size_t b) { return distance(a, line) < distance(b, line); });
        for (std::size_t candidate : found)
            if (distance(candidate, line) > kNearSearch)
                if (auto region = headed_at(candidate))
                    return region;
        return std::nullopt;
    }

  private:
    static constexpr std::size_t kNearSearch = 128;

    std::optional<RegionSpan> headed_with_text(std::size_t line, const std::string& text) const {
        if (header_text(buffer_, line) != text)
            return std::nullopt;
        return headed_at(line);
    }

    const text::TextBuffer& buffer_;
    std::size_t indent_width_;
};

// Every collapsed fold carried to the revision the lookup answers for, or dropped: a fold stays on its
// line while that line heads a region with the fold's header text; otherwise it moves to the nearest
// region with that text; a fold from a saved session (no text) stays only where a region is headed.
template <typename Lookup>
void carry_over(const text::TextBuffer& buffer, const Lookup& lookup, std::vector<Fold>& collapsed,
                std::vector<RegionSpan>& bodies) {
    std::vector<std::pair<Fold, RegionSpan>> kept;
    for (const Fold& fold : collapsed) {
        std::string text = header_text(buffer, fold.line);
        std::optional<RegionSpan> body;
        if (!fold.header_text || text == *fold.header_text)
            body = lookup.headed_at(fold.line);
        if (!body && fold.header_text) {
            body = lookup.nearest(fold.line, *fold.header_text);
            text = *fold.header_text; // the text of the header found
        }
        if (body)
            kept.emplace_back(Fold{std::move(text), body->header}, *body);
    }
    // Equal folds share their line (the text is the line's), so the first of each line stays.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return by_line(a.first, b.first); });
    kept.erase(std::unique(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               kept.end());
    collapsed.clear();
    bodies.clear();
    for (auto& [fold, body] : kept) {
        collapsed.push_back(std::move(fold));
        if (bodies.empty() || bodies.back().header != body.header)
            bodies.push_back(body);
    }
}

} // namespace

bool Folds::sync(const text::TextBuffer& buffer, std::size_t indent_width, bool force) {
    const text::Revision revision = buffer.revision();
    if (cached_ == revision && (!force || regions_revision_ == revision))
        return false;
    if (collapsed_.empty() && !force) {
        // Nothing hidden: the regions are found when a fold command first needs them.
        regions_.clear();
        regions_revision_.reset();
        bodies_.clear();
        cached_.reset();
        bool changed = !hidden_.empty();
        hidden_.clear();
        return changed;
    }
    std::vector<HiddenRange> old_hidden = std::move(hidden_);
    cached_ = revision;
    if (force) {
        regions_ = text::fold::regions(buffer, indent_width);
        regions_revision_ = revision;
        carry_over(buffer, WholeList(buffer, regions_), collapsed_, bodies_);
    } else {
        regions_.clear();
        regions_revision_.reset();
        carry_over(buffer, LinesNearFolds(buffer, indent_width), collapsed_, bodies_);
    }
    rebuild_ranges();
    return hidden_ != old_hidden;
}

void Folds::note_body(std::size_t line) {
    auto known = std::lower_bound(bodies_.begin(), bodies_.end(), RegionSpan{line, 0, 0}, by_header);
    if (known != bodies_.end() && known->header == line)
        return;
    if (!cached_ || regions_revision_ != cached_) {
        // The whole list is not at hand: the next sync reads the region.
        cached_.reset();
        return;
    }
    if (auto region = text::fold::region_with_header(regions_, line))
        bodies_.insert(known, RegionSpan{region->header, region->start, region->end});
}

bool Folds::set(std::size_t line, std::optional<std::string> text, bool collapse) {
    auto it = std::find_if(collapsed_.begin(), collapsed_.end(), [&](const Fold& f) { return f.line == line; });
    if (it != collapsed_.end()) {
        if (collapse)
            return false;
        collapsed_.erase(it);
        rebuild_ranges();
        return true;
    }
    if (!collapse)
        return false;
    collapsed_.push_back(Fold{std::move(text), line});
    std::stable_sort(collapsed_.begin(), collapsed_.end(), by_line);
    note_body(line);
    rebuild_ranges();
    return true;
}

void Folds::rebuild_ranges() {
    std::vector<HiddenRange> pairs;
    for (const Fold& fold : collapsed_) {
        auto body = std::lower_bound(bodies_.begin(), bodies_.end(), RegionSpan{fold.line, 0, 0}, by_header);
        if (body != bodies_.end() && body->header == fold.line)
            pairs.push_back({body->start, body->end});
    }
    std::sort(pairs.begin(), pairs.end(), [](const HiddenRange& a, const HiddenRange& b) {
        return std::pair(a.first, a.last) < std::pair(b.first, b.last);
    });
    hidden_.clear();
    for (const HiddenRange& pair : pairs) {
        if (!hidden_.empty() && pair.first <= hidden_.back().last + 1)
            hidden_.back().last = std::max(hidden_.back().last, pair.last);
        else
            hidden_.push_back(pair);
    }
}

bool Folds::collapse_at(const text::TextBuffer& buffer, std::size_t line) {
    const text::fold::FoldRegion* chosen = nullptr;
    for (const auto& region : regions_) {
        if (region.header > line || line > region.end)
            continue;
        bool already =
            std::any_of(collapsed_.begin(), collapsed_.end(), [&](const Fold& f) { return f.line == region.header; });
        if (already)
            continue;
        if (chosen == nullptr || region.depth >= chosen->depth)
            chosen = &region;
    }
    if (chosen == nullptr)
        return false;
    return set(chosen->header, header_text(buffer, chosen->header), true);
}

bool Folds::collapse_all(const text::TextBuffer& buffer) {
    const std::size_t before = collapsed_.size();
    std::vector<std::size_t> folded = header_lines();
    std::sort(folded.begin(), folded.end());
    for (const auto& region : regions_)
        if (!std::binary_search(folded.begin(), folded.end(), region.header))
            collapsed_.push_back(Fold{header_text(buffer, region.header), region.header});
    std::stable_sort(collapsed_.begin(), collapsed_.end(), by_line);
    if (cached_ && regions_revision_ == cached_) {
        // Every region is collapsed now, so every region is a body.
        bodies_.clear();
        for (const auto& region : regions_)
            bodies_.push_back(RegionSpan{region.header, region.start, region.end});
    } else if (collapsed_.size() != before) {
        cached_.reset(); // the next sync reads the new folds' regions
    }
    rebuild_ranges();
    return collapsed_.size() != before;
}

bool Folds::open_at(std::size_t line) {
    if (set(line, std::nullopt, false))
        return true;
    if (auto range = hidden_at(line))
        return set(range->first == 0 ? 0 : range->first - 1, std::nullopt, false);
    return false;
}

bool Folds::open_all() {
    bool changed = !collapsed_.empty();
    collapsed_.clear();
    rebuild_ranges();
    return changed;
}

bool Folds::toggle_at(const text::TextBuffer& buffer, std::size_t line) {
    bool headed = std::any_of(collapsed_.begin(), collapsed_.end(), [&](const Fold& f) { return f.line == line; });
    return headed ? open_at(line) : collapse_at(buffer, line);
}

bool Folds::reveal(std::size_t line) {
    bool opened = false;
    while (is_hidden(line) && open_at(line))
        opened = true;
    return opened;
}

std::optional<HiddenRange> Folds::hidden_at(std::size_t line) const {
    auto it = std::upper_bound(hidden_.begin(), hidden_.end(), line,
                               [](std::size_t l, const HiddenRange& r) { return l < r.first; });
    if (it == hidden_.begin())
        return std::nullopt;
    --it;
    if (line <= it->last)
        return *it;
    return std::nullopt;
}

std::pair<std::size_t, std::size_t> Folds::step_visible(std::size_t line, long steps, std::size_t line_count) const {
    std::size_t left = static_cast<std::size_t>(steps < 0 ? -steps : steps);
    if (hidden_.empty() && line_count > 0) {
        // Without folds the walk is plain arithmetic, whatever the count.
        if (steps < 0) {
            std::size_t taken = std::min(left, line);
            return {line - taken, left - taken};
        }
        std::size_t room = line_count - 1 > line ? line_count - 1 - line : 0;
        std::size_t taken = std::min(left, room);
        return {line + taken, left - taken};
    }
    while (left > 0) {
        if (steps < 0) {
            if (line == 0)
                break;
            --line;
            if (auto range = hidden_at(line))
                line = range->first == 0 ? 0 : range->first - 1;
        } else {
            std::size_t next = line + 1;
            while (auto range = hidden_at(next))
                next = range->last + 1;
            if (next >= line_count)
                break;
            line = next;
        }
        --left;
    }
    return {line, left};
}

std::optional<std::size_t> Folds::visible_from(std::size_t line, std::size_t line_count) const {
    if (line >= line_count)
        return std::nullopt;
    while (auto range = hidden_at(line)) {
        line = range->last + 1;
        if (line >= line_count)
            return std::nullopt;
    }
    return line;
}

std::optional<std::size_t> Folds::previous_header(std::size_t line) const {
    std::optional<std::size_t> found;
    for (const auto& region : regions_)
        if (region.header < line && !is_hidden(region.header))
            found = region.header;
    return found;
}

std::optional<std::size_t> Folds::next_header(std::size_t line) const {
    for (const auto& region : regions_)
        if (region.header > line && !is_hidden(region.header))
            return region.header;
    return std::nullopt;
}

void Folds::restore(const std::vector<std::size_t>& lines) {
    collapsed_.clear();
    for (std::size_t line : lines)
        collapsed_.push_back(Fold{std::nullopt, line});
    cached_.reset();
}

std::vector<std::size_t> Folds::header_lines() const {
    std::vector<std::size_t> lines;
    for (const Fold& fold : collapsed_)
        lines.push_back(fold.line);
    return lines;
}

} // namespace editor::modes
