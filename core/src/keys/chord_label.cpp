/*
 * Rewrites a label of modifier symbols as words joined by plus signs, starting from Ctrl. Without
 * words, or without the command symbol, the label comes back unchanged.
 */
#include <core/keys/chord_label.hpp>

#include <core/keys/symbols.hpp>

namespace core::keys {

std::string chord_label(bool words, std::uint8_t base, std::string_view label) {
    Symbols s = split_symbols(label);
    if (!words || !s.command) {
        return std::string(label);
    }
    std::string out = "Ctrl";
    auto add = [&](const char* word) {
        out += '+';
        out += word;
    };
    // With command and option on S, base 0 gives Ctrl+Alt+S and base 1 gives Ctrl+Shift+Alt+S.
    if (base == 0) {
        if (s.shift) {
            add("Shift");
        }
        if (s.option || s.control) {
            add("Alt");
        }
    } else if (base == 1) {
        add("Shift");
        if (s.shift || s.option) {
            add("Alt");
        }
    } else {
        add("Alt");
        if (s.shift) {
            add("Shift");
        }
    }
    out += '+';
    out += s.key;
    return out;
}

} // namespace core::keys
