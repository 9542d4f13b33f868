#include <core/debug_text.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

namespace core {

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char32_t c : utf8::decode(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
            else
                utf8::append(out, c);
        }
    }
    return out + "\"";
}

std::string path_text(const std::filesystem::path& path) {
    return utf8::to_lossy(path.native());
}

} // namespace core
