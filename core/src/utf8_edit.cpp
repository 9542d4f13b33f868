#include <core/utf8.hpp>
#include <core/utf8_edit.hpp>

namespace core::utf8 {

// Stepping back from the last byte removes a multi-byte character whole.
void drop_last_char(std::string& text) {
    if (!text.empty())
        text.erase(floor_char_boundary(text, text.size() - 1));
}

} // namespace core::utf8
