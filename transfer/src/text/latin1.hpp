#pragma once

#include <string>
#include <string_view>

namespace transfer::text {

// Latin-1 bytes as UTF-8 text: every byte becomes the character with the same code.
std::string latin1_to_utf8(std::string_view bytes);

} // namespace transfer::text
