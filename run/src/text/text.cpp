/*
 * Splits text work into Unicode-aware steps, which hand over to core::utf8 or ICU, and ASCII-only
 * steps done byte by byte.
 */
#include "run/text.hpp"
#include <core/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace run::text {

bool is_white_space(char32_t c) {
    return core::utf8::is_white_space(c);
}

std::string_view trim(std::string_view text) {
    return core::utf8::trim(text);
}

bool is_blank(std::string_view text) {
    return trim(text).empty();
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    // trimmed is just a view, so the return below builds a string that owns its bytes.
    const auto trimmed = trim(*value);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

bool is_utf8(std::string_view bytes) {
    return core::utf8::is_valid(bytes);
}

std::string lossy(std::string_view bytes) {
    return core::utf8::to_lossy(bytes);
}

std::string lossy_path(const std::filesystem::path& path) {
    return lossy(std::string_view(path.native()));
}

std::string lower(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    // Multi-byte UTF-8 characters pass through intact, because their bytes are all 0x80 or above.
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return ascii_upper(a) == ascii_upper(b);
}

} // namespace run::text
