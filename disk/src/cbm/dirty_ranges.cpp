#include <algorithm>
#include <disk/cbm/dirty_ranges.hpp>
#include <iterator>

namespace disk::cbm::image {

void DirtyRanges::add(std::size_t begin, std::size_t end) {
    if (begin >= end)
        return;
    // The first range that could touch [begin, end): the one starting at or before begin, else the next.
    auto at = ranges_.upper_bound(begin);
    if (at != ranges_.begin() && std::prev(at)->second >= begin)
        --at;
    while (at != ranges_.end() && at->first <= end) {
        begin = std::min(begin, at->first);
        end = std::max(end, at->second);
        at = ranges_.erase(at);
    }
    ranges_.emplace_hint(at, begin, end);
}

} // namespace disk::cbm::image
