#include <editor/modes/folds.hpp>

#include <text/text_buffer.hpp>

#include <algorithm>

namespace editor::modes {

std::string header_text(const text::TextBuffer& buffer, std::size_t line) {
    if (line >= buffer.len_lines())
        return {};
    std::string content = buffer.line_content(text::LineNo(line)).to_string();
    std::size_t first = content.find_first_not_of(" \t\v\f");
    return first == std::string::npos ? std::string() : content.substr(first);
}

bool Folds::sync(const text::TextBuffer& buffer, std::size_t indent_width, bool force) {
    if (cached_ && *cached_ == buffer.revision())
        return false;
    if (collapsed_.empty() && !force) {
        // Nothing hidden: the regions are found when a fold command first needs them.
        regions_.clear();
        cached_.reset();
        bool changed = !hidden_.empty();
        hidden_.clear();
        return changed;
    }
    std::vector<HiddenRange> old_hidden = std::move(hidden_);
    regions_ = text::fold::regions(buffer, indent_width);
    cached_ = buffer.revision();
    std::vector<Fold> kept;
    auto region_headed = [&](std::size_t line) {
        return std::any_of(regions_.begin(), regions_.end(), [&](const auto& r) { return r.header == line; });
    };
    for (const Fold& fold : collapsed_) {
        std::optional<std::size_t> line;
        if (!fold.header_text) {
            if (region_headed(fold.line))
                line = fold.line;
        } else if (region_headed(fold.line) && header_text(buffer, fold.line) == *fold.header_text) {
            line = fold.line;
        } else {
            std::size_t best_distance = SIZE_MAX;
            for (const auto& region : regions_) {
                if (header_text(buffer, region.header) != *fold.header_text)
                    continue;
                std::size_t distance =
                    region.header > fold.line ? region.header - fold.line : fold.line - region.header;
                if (distance < best_distance) {
                    best_distance = distance;
                    line = region.header;
                }
            }
        }
        if (!line)
            continue;
        Fold carried{header_text(buffer, *line), *line};
        if (std::find(kept.begin(), kept.end(), carried) == kept.end())
            kept.push_back(std::move(carried));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Fold& a, const Fold& b) { return a.line < b.line; });
    collapsed_ = std::move(kept);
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
    std::stable_sort(collapsed_.begin(), collapsed_.end(),
                     [](const Fold& a, const Fold& b) { return a.line < b.line; });
    rebuild_ranges();
    return true;
}

void Folds::rebuild_ranges() {
    std::vector<HiddenRange> pairs;
    for (const Fold& fold : collapsed_)
        for (const auto& region : regions_)
            if (region.header == fold.line) {
                pairs.push_back({region.start, region.end});
                break;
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
    std::size_t before = collapsed_.size();
    for (const auto& region : regions_)
        if (std::none_of(collapsed_.begin(), collapsed_.end(), [&](const Fold& f) { return f.line == region.header; }))
            collapsed_.push_back(Fold{header_text(buffer, region.header), region.header});
    std::stable_sort(collapsed_.begin(), collapsed_.end(),
                     [](const Fold& a, const Fold& b) { return a.line < b.line; });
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
