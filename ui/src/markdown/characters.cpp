/*
 * Trims Unicode white space by narrowing views without copying, so each result points into the
 * caller's text and must not outlive it.
 */
#include "markdown/characters.hpp"

namespace ui::markdown::detail {

std::u32string_view trim_start(std::u32string_view s) {
    while (!s.empty() && is_whitespace(s.front()))
        s.remove_prefix(1);
    return s;
}

std::u32string_view trim_end(std::u32string_view s) {
    while (!s.empty() && is_whitespace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u32string_view trim(std::u32string_view s) {
    return trim_end(trim_start(s));
}

} // namespace ui::markdown::detail
