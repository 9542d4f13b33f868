#pragma once

// What a theme file may be before it reaches the TOML parser, whose recursion grows with the parts of a
// dotted key or table header and with nested arrays and inline tables: a theme needs two levels.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core::theme::detail {

inline constexpr std::size_t max_theme_bytes = 256 * 1024;
inline constexpr std::size_t max_key_parts = 8;
inline constexpr std::size_t max_nesting = 8;

// One plain sentence naming the first place past the bounds, or none.
std::optional<std::string> beyond_toml_bounds(std::string_view text);

} // namespace core::theme::detail
