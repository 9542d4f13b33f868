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

std::size_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

std::vector<FoldRegion>::const_iterator first_headed_from(const std::vector<FoldRegion>& regions, std::size_t line) {
    return std::lower_bound(regions.begin(), regions.end(), line,
                            [](const FoldRegion& r, std::size_t l) { return r.header < l; });
}

const FoldRegion* headed_at(const std::vector<FoldRegion>& regions, std::size_t line) {
    auto it = first_headed_from(regions, line);
    return it != regions.end() && it->header == line ? &*it : nullptr;
}

// The region nearest to the line whose header text is `text`; on equal distance the earlier.
std::optional<std::size_t> nearest_with_text(const text::TextBuffer& buffer, const std::vector<FoldRegion>& regions,
                                             std::size_t line, const std::string& text) {
    // A header moved by an edit nearby is found among the regions nearest first.
    constexpr std::size_t kNearRegions = 256;
    auto below = first_headed_from(regions, line); // the next candidate downwards
    auto above = below;                            // the one before it is the next candidate upwards
    for (std::size_t looked = 0; looked < kNearRegions && (above != regions.begin() || below != regions.end());
         ++looked) {
        const bool up =
            below == regions.end() ||
            (above != regions.begin() && distance(std::prev(above)->header, line) <= distance(below->header, line));
        auto candidate = up ? std::prev(above) : below;
        if (header_text(buffer, candidate->header) == text)
            return candidate->header;
        if (up)
            --above;
        else
            ++below;
    }
    // Further away (a header rewritten, or a large paste): every line with that text, in one pass.
    std::optional<std::size_t> best;
    for (std::size_t candidate : text::fold::lines_with_text(buffer, text))
        if (headed_at(regions, candidate) && (!best || distance(candidate, line) < distance(*best, line)))
            best = candidate;
    return best;
}

// Every collapsed fold carried to the current regions, or dropped: a fold stays on its line while that line
// heads a region with the fold's header text; otherwise it moves to the nearest region with that text; a
// fold from a saved session (no text) stays only where a region is headed.
void carry_over(const text::TextBuffer& buffer, const std::vector<FoldRegion>& regions, std::vector<Fold>& collapsed) {
    std::vector<Fold> kept;
    for (const Fold& fold : collapsed) {
        std::string text = header_text(buffer, fold.line);
        std::optional<std::size_t> line;
        if ((!fold.header_text || text == *fold.header_text) && headed_at(regions, fold.line))
            line = fold.line;
        if (!line && fold.header_text) {
            line = nearest_with_text(buffer, regions, fold.line, *fold.header_text);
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
    cached_ = revision;
    carry_over(buffer, tracker_.regions(), collapsed_);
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
    const std::vector<FoldRegion>& regions = current_regions();
    std::vector<HiddenRange> pairs;
    for (const Fold& fold : collapsed_)
        if (const FoldRegion* region = headed_at(regions, fold.line))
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
    const std::vector<FoldRegion>& regions = current_regions();
    for (auto it = first_headed_from(regions, line); it != regions.begin();)
        if (--it; !is_hidden(it->header))
            return it->header;
    return std::nullopt;
}

std::optional<std::size_t> Folds::next_header(std::size_t line) const {
    const std::vector<FoldRegion>& regions = current_regions();
    for (auto it = first_headed_from(regions, line + 1); it != regions.end(); ++it)
        if (!is_hidden(it->header))
            return it->header;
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
