#include <text/fold_tracker.hpp>

#include "line_stream.hpp"
#include "region_scan.hpp"

#include <algorithm>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace text::fold {

namespace {

constexpr std::size_t kTopLevel = static_cast<std::size_t>(-1);
// The most lines an update reads line by line before a whole rescan, which streams the text, is cheaper.
constexpr std::size_t kWindowLines = 20000;

using ::text::detail::line_text;

FoldRegion moved(FoldRegion region, long delta) {
    region.header = static_cast<std::size_t>(static_cast<long>(region.header) + delta);
    region.start = static_cast<std::size_t>(static_cast<long>(region.start) + delta);
    region.end = static_cast<std::size_t>(static_cast<long>(region.end) + delta);
    return region;
}

// The last non-blank line above `first` and its width, none when every line above is blank; an error when
// it lies further up than the window. The lines are read in growing blocks, not one descent each: an edit
// below a long run of empty lines (Enter pressed again and again) would otherwise read them one by one.
std::expected<std::optional<scan::PreviousLine>, std::monostate>
last_non_blank_above(const Rope& rope, std::size_t first, std::size_t tab_width) {
    std::size_t high = first;
    for (std::size_t block = 64; high > 0; block *= 2) {
        if (first - high >= kWindowLines)
            return std::unexpected(std::monostate{});
        const std::size_t low = high > block ? high - block : 0;
        const std::string bytes = rope.slice(rope.line_span(low).start, rope.line_span(high).start);
        std::vector<std::string_view> lines;
        for (std::size_t begin = 0, end; begin < bytes.size(); begin = end) {
            end = ::text::detail::next_break_end(bytes, begin);
            if (end == std::string_view::npos)
                end = bytes.size();
            const std::size_t kept = end - begin - (bytes[end - 1] == '\n' ? 1 : 0);
            lines.emplace_back(bytes.data() + begin, kept);
        }
        for (std::size_t i = lines.size(); i-- > 0;) {
            if (first - (low + i) > kWindowLines)
                return std::unexpected(std::monostate{});
            if (const std::optional<std::size_t> width = indent_width(lines[i], tab_width))
                return scan::PreviousLine{low + i, *width, false};
        }
        high = low;
    }
    return std::nullopt;
}

std::vector<std::size_t> parent_indices(const scan::RegionScan& done, std::size_t own_base) {
    std::vector<std::size_t> out;
    out.reserve(done.parents().size());
    for (const auto& parent : done.parents())
        out.push_back(!parent ? kTopLevel : parent->own ? own_base + parent->index : parent->index);
    return out;
}

// Whether both scans will go on alike from here, the second's lines being the first's moved by `delta`:
// the same widths open and the same last non-blank line.
bool in_step(const scan::RegionScan& fresh, const scan::RegionScan& before, long delta) {
    const auto& a = fresh.open();
    const auto& b = before.open();
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].header_width != b[i].header_width)
            return false;
    const auto& p = fresh.previous();
    const auto& q = before.previous();
    if (!p || !q)
        return !p && !q;
    return p->width == q->width && p->closing == q->closing &&
           static_cast<long>(p->line) == static_cast<long>(q->line) + delta;
}

} // namespace

const std::vector<FoldRegion>& RegionTracker::regions() const {
    shift_boundary_to(regions_.size());
    return regions_;
}

FoldRegion RegionTracker::region(std::size_t index) const {
    return index < shifted_from_ ? regions_[index] : moved(regions_[index], shift_);
}

std::size_t RegionTracker::first_headed_from(std::size_t line) const {
    std::size_t low = 0, high = regions_.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (region(mid).header < line)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::optional<FoldRegion> RegionTracker::headed_at(std::size_t line) const {
    const std::size_t i = first_headed_from(line);
    if (i < regions_.size())
        if (const FoldRegion found = region(i); found.header == line)
            return found;
    return std::nullopt;
}

void RegionTracker::set_end(std::size_t index, std::size_t end) {
    regions_[index].end = index < shifted_from_ ? end : static_cast<std::size_t>(static_cast<long>(end) - shift_);
}

void RegionTracker::shift_boundary_to(std::size_t index) const {
    if (shift_ != 0) {
        for (std::size_t i = shifted_from_; i < index; ++i)
            regions_[i] = moved(regions_[i], shift_);
        for (std::size_t i = index; i < shifted_from_; ++i)
            regions_[i] = moved(regions_[i], -shift_);
    }
    shifted_from_ = index;
}

void RegionTracker::update(const Rope& text, std::size_t tab_width) {
    const bool same_width = tab_width_ == tab_width;
    tab_width_ = tab_width;
    if (!same_width || !follow(text))
        rescan(text);
    text_ = text;
}

void RegionTracker::rescan(const Rope& text) {
    scan::RegionScan whole(*tab_width_);
    ::text::detail::for_each_line(text, [&](std::size_t, std::string_view line) { whole.feed(line); });
    whole.finish();
    regions_ = std::move(whole.own());
    parents_ = parent_indices(whole, 0);
    shifted_from_ = 0;
    shift_ = 0;
}

bool RegionTracker::follow(const Rope& text) {
    const Rope& old = text_;
    if (old.same_tree(text))
        return true;
    const std::size_t tab_width = *tab_width_;
    // Lines before `first` are unchanged; so are the lines from `old_end` on, which are `new_end` on now.
    const std::optional<::text::detail::ChangedLines> changed = ::text::detail::changed_lines(old, text);
    if (!changed || changed->lines_read() > kWindowLines)
        return false;
    const auto [first, old_end, new_end] = *changed;
    const std::size_t old_lines = old.len_breaks() + 1;
    const std::size_t new_lines = text.len_breaks() + 1;
    const long delta = static_cast<long>(new_lines) - static_cast<long>(old_lines);

    // The scan's state just before `first`: the last non-blank line above it, and the regions open after that
    // line, which are those containing it that it did not close.
    const auto above = last_non_blank_above(old, first, tab_width);
    if (!above)
        return false;
    std::optional<scan::PreviousLine> previous = *above;
    std::vector<scan::OpenRegion> open;
    const std::size_t kept = previous ? first_headed_from(previous->line) : 0;
    if (previous) {
        const std::size_t p = previous->line;
        const bool closer = scan::LineFacts::of(line_text(old, p), tab_width).closer;
        for (std::size_t i = kept == 0 ? kTopLevel : kept - 1; i != kTopLevel; i = parents_[i]) {
            const FoldRegion enclosing = region(i);
            if (enclosing.end < p)
                continue;
            const std::size_t header_width = indent_width(line_text(old, enclosing.header), tab_width).value_or(0);
            if (enclosing.end == p && header_width >= previous->width)
                previous->closing = closer;
            else
                open.push_back(scan::OpenRegion{scan::RegionRef{i, false}, enclosing.header, header_width});
        }
        std::reverse(open.begin(), open.end());
    }

    // The new text from `first` on, and beside it the old one, until both scans go on alike.
    scan::RegionScan fresh(tab_width, first, open, previous);
    scan::RegionScan before(tab_width, first, open, previous);
    for (std::size_t line = first; line < old_end; ++line)
        before.feed(line_text(old, line));
    for (std::size_t line = first; line < new_end; ++line)
        fresh.feed(line_text(text, line));
    std::size_t line = new_end;
    while (!in_step(fresh, before, delta)) {
        if (line == new_lines)
            break;
        if (line - new_end > kWindowLines)
            return false;
        const scan::LineFacts facts = scan::LineFacts::of(line_text(text, line), tab_width);
        fresh.feed(facts);
        before.feed(facts);
        ++line;
    }
    const bool reached_end = !in_step(fresh, before, delta);

    // The old regions from the one headed at the last non-blank line above the edit up to those the old scan
    // had found when the scans fell in step give way to the new scan's. Those open at that point end where
    // their old counterparts ended, moved by `delta`; the regions below are moved by `delta`.
    const std::size_t replaced_end =
        reached_end ? regions_.size()
                    : first_headed_from(before.previous() ? before.previous()->line : before.lines_fed());
    std::vector<FoldRegion>& own = fresh.own();
    std::vector<std::pair<std::size_t, std::size_t>> outside_ends = fresh.ended_outside();
    std::vector<std::pair<std::size_t, std::size_t>> moved_parents; // old index, new index
    if (reached_end) {
        for (const scan::OpenRegion& region : fresh.open()) {
            if (region.region.own)
                own[region.region.index].end = new_lines - 1;
            else
                outside_ends.emplace_back(region.region.index, new_lines - 1);
        }
    } else {
        for (std::size_t i = 0; i < fresh.open().size(); ++i) {
            const scan::OpenRegion& old_open = before.open()[i];
            const std::size_t old_index =
                old_open.region.own ? first_headed_from(old_open.header) : old_open.region.index;
            const auto end = static_cast<std::size_t>(static_cast<long>(region(old_index).end) + delta);
            const scan::RegionRef ref = fresh.open()[i].region;
            if (ref.own)
                own[ref.index].end = end;
            else
                outside_ends.emplace_back(ref.index, end);
            const std::size_t new_index = ref.own ? kept + ref.index : ref.index;
            if (old_index != new_index)
                moved_parents.emplace_back(old_index, new_index);
        }
    }
    for (const auto& [index, end] : outside_ends)
        set_end(index, end);

    // The replaced regions are stored as they are; those below keep the pending shift, now `delta` more.
    shift_boundary_to(replaced_end);
    std::vector<std::size_t> own_parents = parent_indices(fresh, kept);
    const std::size_t replaced = replaced_end - kept;
    if (own.size() == replaced) {
        std::copy(own.begin(), own.end(), regions_.begin() + static_cast<long>(kept));
        std::copy(own_parents.begin(), own_parents.end(), parents_.begin() + static_cast<long>(kept));
    } else {
        regions_.erase(regions_.begin() + static_cast<long>(kept), regions_.begin() + static_cast<long>(replaced_end));
        regions_.insert(regions_.begin() + static_cast<long>(kept), own.begin(), own.end());
        parents_.erase(parents_.begin() + static_cast<long>(kept), parents_.begin() + static_cast<long>(replaced_end));
        parents_.insert(parents_.begin() + static_cast<long>(kept), own_parents.begin(), own_parents.end());
    }
    shifted_from_ = kept + own.size();
    shift_ += delta;
    if (own.size() == replaced && moved_parents.empty())
        return true;
    // A region below opened inside one that was open when the scans fell in step: that one's new index.
    const long growth = static_cast<long>(own.size()) - static_cast<long>(replaced);
    for (std::size_t i = kept + own.size(); i < regions_.size(); ++i) {
        std::size_t& parent = parents_[i];
        if (parent == kTopLevel)
            continue;
        const auto moved_parent = std::find_if(moved_parents.begin(), moved_parents.end(),
                                               [&](const auto& pair) { return pair.first == parent; });
        if (moved_parent != moved_parents.end())
            parent = moved_parent->second;
        else if (parent >= replaced_end)
            parent = static_cast<std::size_t>(static_cast<long>(parent) + growth);
    }
    return true;
}

} // namespace text::fold
