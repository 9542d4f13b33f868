#pragma once

#include "text/context/grammar_snapshot.hpp"

#include <cstddef>

namespace text::context {

// Carries the token span [s, e) over an edit: spans after it shift, spans it swallows disappear (false), and
// spans it cuts keep their part outside the replaced text.
inline bool move_token(std::size_t& s, std::size_t& e, const CharEdit& edit) {
    const std::size_t p = edit.start, q = edit.old_end, r = edit.new_end;
    auto shift = [&](std::size_t x) { return x - q + r; };
    if (e <= p) {
    } else if (s >= q) {
        s = shift(s);
        e = shift(e);
    } else if (p <= s && e <= q) {
        return false;
    } else if (s <= p && e >= q) {
        e = shift(e);
    } else if (s < p) {
        e = p;
    } else {
        s = r;
        e = shift(e);
    }
    return s < e;
}

} // namespace text::context
