#pragma once

#include <cstddef>

namespace gui::detail {

// Layouts on this thread so far that depended on the visible part of their room (Limits::visible), such
// as a lazy column laying out only the children in view. A kept layout that counted none here stays
// right while only that part moves, as a scrollable around it scrolls.
inline thread_local std::size_t visible_dependent_layouts = 0;

} // namespace gui::detail
