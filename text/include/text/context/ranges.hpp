#pragma once

#include "text/context/token.hpp"

namespace text::context {

// The most ranges one preparation request may name.
inline constexpr std::size_t MAX_RANGES = 16;

// Sorts by (start, end) and merges overlapping and touching ranges; empty ranges stay unless they touch.
ScalarRanges normalize_existing_ranges(ScalarRanges ranges);
// Clamps to the length, drops reversed ranges, then normalizes.
ScalarRanges normalize_ranges(const ScalarRanges& ranges, std::size_t length);
// Every non-empty pairwise intersection, normalized.
ScalarRanges intersections(const ScalarRanges& a, const ScalarRanges& b);

// Whether [start, end) meets a range; an empty probe meets a range that holds its position.
bool meets(const ScalarRanges& ranges, std::size_t start, std::size_t end);
// Whether some range holds [start, end) entirely.
bool contained(const ScalarRanges& ranges, std::size_t start, std::size_t end);

} // namespace text::context
