#pragma once

#include <string>
#include <string_view>

namespace core::keys {

// A chord label taken apart: which modifier symbols occur (anywhere, any number of times) and the
// rest of the text in order.
struct Symbols {
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    std::string key;
};

Symbols split_symbols(std::string_view label);

} // namespace core::keys
