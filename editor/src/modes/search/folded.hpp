#pragma once

// Literal search that ignores case: a text character matches a query character when their full lower-case
// forms are equal, one text character for each query character (so "ß" never matches "ss", nor "İ" an "i").

#include <editor/modes/search.hpp>

#include <string_view>
#include <vector>

namespace editor::modes::search::folded {

// The non-overlapping matches from the start, in character offsets; with `whole_word`, only those with no word
// character on either side.
std::vector<Match> find_all(std::string_view text, std::string_view query, bool whole_word, Cancel cancel);

} // namespace editor::modes::search::folded
