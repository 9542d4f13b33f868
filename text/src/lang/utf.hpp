#pragma once

// UTF-8 to characters for the line tokenizers, which work on Unicode scalar values.

#include <core/utf8.hpp>

#include <string>
#include <string_view>

namespace text::lang {

inline std::u32string to_u32(std::string_view s) {
    return core::utf8::decode(s);
}

inline std::string to_utf8(std::u32string_view s) {
    return core::utf8::encode(s);
}

} // namespace text::lang
