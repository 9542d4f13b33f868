#pragma once

#include "term/terminal.hpp"

#include <string>

namespace term::testing {

// A row's text as the view would show it, trailing blanks dropped.
inline std::string row_text(const Row& row) {
    std::string out;
    for (const auto& cell : row)
        cell.append_text(out);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

inline std::string grid_row(const Terminal& t, std::size_t r) {
    return row_text(t.grid.at(r));
}

} // namespace term::testing
