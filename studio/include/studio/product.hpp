#pragma once

#include <core/product.hpp>

#include <string_view>

namespace studio {

inline constexpr std::string_view product_name = "Tamlore Corvana";
inline constexpr std::string_view product_version = core::product_version;
// The window title, constant for the whole run.
inline constexpr std::string_view window_title = "Tamlore Corvana 1.5.0-beta.7";

} // namespace studio
