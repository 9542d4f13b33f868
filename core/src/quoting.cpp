/*
 * Escapes text according to a Style, either byte by byte or, with code_points, by decoded UTF-8
 * characters. Both ways end in append_one, which tries the style's escape letters first, then asks
 * shown_as_is, and falls back to a numeric form. Results are appended to the caller's string;
 * escaped and quoted are wrappers that start a new one.
 */
#include <core/quoting.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

namespace core::quoting {
namespace {

// Characters below 0x20 are refused under every style. also_unprintable is looked up for ASCII
// alone, as the cast to char would turn larger values into unrelated characters.
bool shown_as_is(char32_t c, const Style& style) {
    if (c < 0x20)
        return false;
    if (c < 0x80 && style.also_unprintable.find(static_cast<char>(c)) != std::string_view::npos)
        return false;
    switch (style.controls) {
    case Controls::C0:
        return true;
    case Controls::C0AndDelete:
        return c != 0x7F;
    case Controls::C0AndC1:
        // Hides 0x7F to 0x9F, so DEL is covered too and 0xA0 is the first shown again.
        return c < 0x7F || c > 0x9F;
    case Controls::NonAscii:
        return c < 0x7F;
    case Controls::All:
        return false;
    }
    return true;
}

void append_hex(std::string& out, unsigned value, bool upper) {
    // Two digits are the minimum, not a limit: 0x0A gives \x0A, while 0x20AC gives \x20AC.
    out += upper ? fmt::format("\\x{:02X}", value) : fmt::format("\\x{:02x}", value);
}

void append_percent(std::string& out, unsigned value, bool upper) {
    out += upper ? fmt::format("%{:02X}", value) : fmt::format("%{:02x}", value);
}

void append_unprintable(std::string& out, char32_t c, const Style& style) {
    const auto value = static_cast<unsigned>(c);
    switch (style.unprintable) {
    case Unprintable::Braced:
        out += fmt::format("\\u{{{:x}}}", value);
        return;
    case Unprintable::Json:
        out += fmt::format("\\u{:04x}", value);
        return;
    case Unprintable::Hex:
        return append_hex(out, value, style.upper_hex);
    case Unprintable::Percent:
        // Percent escapes stand for bytes, so a code point is encoded first: U+00E9 becomes
        // %c3%a9. Without code_points the value is already one byte.
        if (!style.code_points)
            return append_percent(out, value, style.upper_hex);
        std::string bytes;
        utf8::append(bytes, c);
        for (const char byte : bytes)
            append_percent(out, static_cast<unsigned char>(byte), style.upper_hex);
        return;
    }
}

// The escape letter of the character, or NUL when it has none.
char letter_of(char32_t c, std::string_view letters) {
    // letters holds pairs, the character and then its escape letter, so a line feed followed by n
    // yields n. An odd last character is ignored.
    for (std::size_t i = 0; i + 1 < letters.size(); i += 2) {
        if (static_cast<unsigned char>(letters[i]) == c)
            return letters[i + 1];
    }
    return '\0';
}

void append_one(std::string& out, char32_t c, const Style& style) {
    // Comes before the printable test, so that characters such as the quote or backslash can have
    // an escape although they could be shown.
    if (const char letter = letter_of(c, style.letters); letter != '\0') {
        out += '\\';
        out += letter;
        return;
    }
    if (!shown_as_is(c, style))
        return append_unprintable(out, c, style);
    if (style.code_points)
        utf8::append(out, c);
    else
        out += static_cast<char>(c);
}

// Alternates between a valid stretch, which is decoded, and the broken bytes after it. With at 3
// and fitting 1, three bytes are decoded, one is handled as broken, and the text goes on from the
// fifth. The loop ends only if at and fitting together are above zero.
void append_code_points(std::string& out, std::string_view text, const Style& style) {
    while (!text.empty()) {
        const auto broken = utf8::first_break(text);
        for (char32_t c : utf8::decode(text.substr(0, broken ? broken->at : text.size())))
            append_one(out, c, style);
        if (!broken)
            return;
        const std::string_view bytes = text.substr(broken->at, broken->fitting);
        // One replacement character stands for the whole broken piece and may itself be escaped by
        // the style. Kept bytes skip escaping altogether.
        if (style.broken == Broken::Replaced)
            append_one(out, U'\uFFFD', style);
        else if (style.broken == Broken::Kept)
            out.append(bytes);
        else
            for (const char byte : bytes)
                append_hex(out, static_cast<unsigned char>(byte), style.upper_hex);
        text.remove_prefix(broken->at + broken->fitting);
    }
}

} // namespace

void append_escaped(std::string& out, std::string_view text, const Style& style) {
    if (style.code_points)
        return append_code_points(out, text, style);
    // Runs that need no escape go out whole: JSON documents are mostly such runs.
    std::size_t plain_from = 0;
    // For "ab", a line feed and "cd" with the letter n, the loop stops at 2, appends "ab" and \n,
    // and sets plain_from to 3; "cd" follows after the loop.
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (letter_of(c, style.letters) == '\0' && shown_as_is(c, style))
            continue;
        out.append(text.substr(plain_from, at - plain_from));
        append_one(out, c, style);
        plain_from = at + 1;
    }
    out.append(text.substr(plain_from));
}

std::string escaped(std::string_view text, const Style& style) {
    std::string out;
    append_escaped(out, text, style);
    return out;
}

// Adds the outer quotes only. A quote inside the text is escaped just when the style says so,
// through its letters or also_unprintable.
std::string quoted(std::string_view text, const Style& style) {
    std::string out = "\"";
    append_escaped(out, text, style);
    out += '"';
    return out;
}

} // namespace core::quoting
