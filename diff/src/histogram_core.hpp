#pragma once

// The histogram diff over two sequences of dense class ids (equal elements share an id). Lines and
// characters are both turned into ids first, so the search compares small integers.

#include <diff/diff.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace diff::detail {

// `classes` is one more than the largest id in either sequence.
std::vector<Change> histogram_ids(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                                  std::uint32_t classes);

// Joins neighbouring changes of one kind that touch on both sides.
void merge_neighbours(std::vector<Change>& changes);

} // namespace diff::detail
