/*
 * Sorts, merges, clamps and tests lists of half-open scalar ranges. The functions that return a
 * list all end in normalize_existing_ranges, so their results are sorted and no two ranges in them
 * touch.
 */
#include "text/context/ranges.hpp"

#include <algorithm>
#include <tuple>

namespace text::context {

ScalarRanges normalize_existing_ranges(ScalarRanges ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const ScalarRange& a, const ScalarRange& b) {
        return std::tie(a.start, a.end) < std::tie(b.start, b.end);
    });
    ScalarRanges merged;
    for (const ScalarRange& r : ranges) {
        // Ranges that only touch are joined as well: {0,3} and {3,5} become {0,5}.
        if (!merged.empty() && r.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

ScalarRanges normalize_ranges(const ScalarRanges& ranges, std::size_t length) {
    ScalarRanges kept;
    for (ScalarRange r : ranges) {
        // With length 10, {8,20} becomes {8,10} and {12,15} becomes the empty {10,10}, which is
        // kept.
        r.start = std::min(r.start, length);
        r.end = std::min(r.end, length);
        if (r.end >= r.start)
            kept.push_back(r);
    }
    return normalize_existing_ranges(std::move(kept));
}

ScalarRanges intersections(const ScalarRanges& a, const ScalarRanges& b) {
    ScalarRanges out;
    for (const ScalarRange& x : a)
        for (const ScalarRange& y : b) {
            const std::size_t s = std::max(x.start, y.start);
            const std::size_t e = std::min(x.end, y.end);
            if (s < e)
                out.push_back({s, e});
        }
    return normalize_existing_ranges(std::move(out));
}

bool meets(const ScalarRanges& ranges, std::size_t start, std::size_t end) {
    for (const ScalarRange& r : ranges) {
        // An empty query matches at either end of a range: 5..5 meets {2,5}, while 5..6 does not.
        if (start == end) {
            if (r.start <= start && start <= r.end)
                return true;
        } else if (start < r.end && r.start < end) {
            return true;
        } else if (r.start == r.end && start <= r.start && r.start < end) {
            return true;
        }
    }
    return false;
}

bool contained(const ScalarRanges& ranges, std::size_t start, std::size_t end) {
    // A single range has to cover the whole query, so touching ranges must be merged beforehand.
    for (const ScalarRange& r : ranges)
        if (r.start <= start && end <= r.end)
            return true;
    return false;
}

} // namespace text::context
