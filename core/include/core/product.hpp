#pragma once

// The program's version and maker, the same for every tool inside it: the studio's title and About, and the
// About of the file manager it embeds.

#include <string_view>

namespace core {

inline constexpr std::string_view product_version = "1.5.0-beta.7";
inline constexpr std::string_view maker_name = "Tamlore Labs";

} // namespace core
