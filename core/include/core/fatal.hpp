#pragma once

#include <string_view>

namespace core {

// Stops the program on a broken internal invariant that real input cannot reach.
[[noreturn]] void fatal(std::string_view message);

} // namespace core
