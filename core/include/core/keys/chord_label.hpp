#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core::keys {

// A shortcut label written with the symbols ⌘ ⇧ ⌥ ⌃ before the key ("⇧⌘R"), shown unchanged or, with
// `words` set and a ⌘ in it, spelled "Ctrl+…+key". `base` decides what ⌘ becomes: 0 Ctrl, 1 Ctrl+Shift,
// anything else Ctrl+Alt; the other symbols add the words the base does not already hold.
std::string chord_label(bool words, std::uint8_t base, std::string_view label);

} // namespace core::keys
