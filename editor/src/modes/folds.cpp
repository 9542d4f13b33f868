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

using text::fold::FoldRegion;

bool by_line(const Fold& a, const Fold& b) {
    return a.line < b.line;
}

// The regions are read one at a time through the tracker: asking it for the whole list would first move
// every region below the last edit, a pass over the list on each key. None while the regions are behind.
std::optional<FoldRegion> headed_at(const text::fold::RegionTracker* regions, std::size_t line) {
    return regions == nullptr ? std::nullopt : regions->headed_at(line);
}

// Every collapsed fold carried to the current regions, or dropped: a fold stays on its line while that line
// heads a region with the fold's header text; otherwise it moves to the nearest region with that text, found
// among the lines holding it from the fold's line outwards; a fold from a saved session (no text) stays only
// where a region is headed.
void carry_over(const text::TextBuffer& buffer, const text::fold::RegionTracker& regions,
                const text::fold::LineTextIndex& texts, std::vector<Fold>& collapsed) {
    std::vector<Fold> kept;
    for (const Fold& fold : collapsed) {
        std::string text = header_text(buffer, fold.line);
        std::optional<std::size_t> line;
        if ((!fold.header_text || text == *fold.header_text) && regions.headed_at(fold.line))
            line = fold.line;
        if (!line && fold.header_text) {
            line = texts.nearest(fold.line, *fold.header_text,
                                 [&](std::size_t candidate) { return regions.headed_at(candidate).has_value(); });
            text = *fold.header_text; // the text of the header found
        }
        if (line)
            kept.push_back(Fold{std::move(text), *line});
    }
    // Equal folds share their line (the text is the line's), so the first of each line stays.
    std::stable_sort(kept.begin(), kept.end(), by_line);
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    collapsed = std::move(kept);
}

} // namespace

const std::vector<FoldRegion>& Folds::current_regions() const {
    static const std::vector<FoldRegion> none;
    return cached_ ? tracker_.regions() : none;
}

const std::vector<FoldRegion>& Folds::regions() const {
    static const std::vector<FoldRegion> none;
    return shown_ ? current_regions() : none;
}

bool Folds::sync(const text::TextBuffer& buffer, std::size_t indent_width, bool force) {
    const text::Revision revision = buffer.revision();
    if (cached_ == revision) {
        shown_ = shown_ || force;
        return false;
    }
    shown_ = force;
    if (collapsed_.empty() && !force) {
        // Nothing hidden: the regions catch up when a fold or a fold command next needs them.
        cached_.reset();
        bool changed = !hidden_.empty();
        hidden_.clear();
        return changed;
    }
    std::vector<HiddenRange> old_hidden = std::move(hidden_);
    tracker_.update(buffer.text(), indent_width);
    // Only a collapsed fold ever looks a text up, so the lines' texts follow the text only while one is;
    // a whole new text costs the regions alone until a fold is collapsed.
    if (!collapsed_.empty())
        texts_.update(buffer.text());
    cached_ = revision;
    carry_over(buffer, tracker_, texts_, collapsed_);
    rebuild_ranges();
    return hidden_ != old_hidden;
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
    rebuild_ranges();
    return true;
}

void Folds::rebuild_ranges() {
    const text::fold::RegionTracker* regions = cached_ ? &tracker_ : nullptr;
    std::vector<HiddenRange> pairs;
    for (const Fold& fold : collapsed_)
        if (const std::optional<FoldRegion> region = headed_at(regions, fold.line))
            pairs.push_back({region->start, region->end});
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
    const FoldRegion* chosen = nullptr;
    for (const auto& region : current_regions()) {
        if (region.header > line)
            break;
        if (line > region.end)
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
    texts_.update(buffer.text()); // the first collapsed fold reads the lines' texts, not the sync before it
    return set(chosen->header, header_text(buffer, chosen->header), true);
}

bool Folds::collapse_all(const text::TextBuffer& buffer) {
    const std::size_t before = collapsed_.size();
    std::vector<std::size_t> folded = header_lines();
    std::sort(folded.begin(), folded.end());
    for (const auto& region : current_regions())
        if (!std::binary_search(folded.begin(), folded.end(), region.header))
            collapsed_.push_back(Fold{header_text(buffer, region.header), region.header});
    std::stable_sort(collapsed_.begin(), collapsed_.end(), by_line);
    rebuild_ranges();
    if (collapsed_.size() == before)
        return false;
    texts_.update(buffer.text()); // the first collapsed fold reads the lines' texts, not the sync before it
    return true;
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
    if (!cached_)
        return std::nullopt;
    for (std::size_t i = tracker_.first_headed_from(line); i-- > 0;)
        if (const std::size_t header = tracker_.region(i).header; !is_hidden(header))
            return header;
    return std::nullopt;
}

std::optional<std::size_t> Folds::next_header(std::size_t line) const {
    if (!cached_)
        return std::nullopt;
    for (std::size_t i = tracker_.first_headed_from(line + 1); i < tracker_.size(); ++i)
        if (const std::size_t header = tracker_.region(i).header; !is_hidden(header))
            return header;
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
