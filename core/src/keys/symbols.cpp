/*
 * Splits a key label into modifier flags and the remaining key text, whatever order the symbols
 * come in.
 */
#include <core/keys/symbols.hpp>

namespace core::keys {

Symbols split_symbols(std::string_view label) {
    static constexpr std::string_view command = "\u2318", shift = "\u21E7", option = "\u2325", control = "\u2303";
    Symbols s;
    for (std::size_t i = 0; i < label.size();) {
        std::string_view rest = label.substr(i);
        bool* flag = rest.starts_with(command)   ? &s.command
                     : rest.starts_with(shift)   ? &s.shift
                     : rest.starts_with(option)  ? &s.option
                     : rest.starts_with(control) ? &s.control
                                                 : nullptr;
        if (flag != nullptr) {
            *flag = true;
            i += 3; // every symbol is three bytes of UTF-8
        } else {
            // Copying byte by byte keeps a multi-byte key intact: a symbol starts with the byte
            // E2, which cannot occur as a continuation byte.
            s.key += label[i++];
        }
    }
    return s;
}

} // namespace core::keys
