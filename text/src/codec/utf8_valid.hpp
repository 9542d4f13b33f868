#pragma once

#include <string_view>

namespace text::codec {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

} // namespace text::codec
