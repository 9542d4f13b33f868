#pragma once

#include <string_view>

namespace core::json::detail {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view bytes);

} // namespace core::json::detail
