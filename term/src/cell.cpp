#include "term/cell.hpp"

#include <core/utf8.hpp>

namespace term {

const std::string& ExtraText::text() const {
    static const std::string none;
    return text_ ? *text_ : none;
}

void ExtraText::append(char32_t c) {
    if (!text_)
        text_ = std::make_unique<std::string>();
    // A mark piled on a mark without end would grow without bound; a few dozen is more than any script uses.
    if (text_->size() < 64)
        core::utf8::append(*text_, c);
}

void Cell::append_text(std::string& out) const {
    switch (kind) {
    case CellKind::Empty:
        out.push_back(' ');
        break;
    case CellKind::Char:
        core::utf8::append(out, ch);
        out += extra.text();
        break;
    case CellKind::Spacer:
        break;
    }
}

} // namespace term
