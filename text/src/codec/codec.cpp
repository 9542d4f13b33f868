/*
 * Turns file bytes into UTF-8 text whose breaks are line feeds, plus a TextFormat describing what
 * the bytes looked like, and turns such text back into bytes. Decoding has no refusal: bytes that
 * pass the UTF-8 check are taken as UTF-8, all others as Latin-1. Carriage returns are then folded
 * into line feeds while the ending of each break is noted in text order. Encoding replays those
 * endings against the line feeds it finds, so a per-break list must stay in step with edits that
 * add or remove line feeds.
 */
#include <text/codec.hpp>
#include <core/utf8.hpp>

#include "utf8_valid.hpp"

#include <core/fatal.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace text {

namespace {

std::string_view ending_bytes(LineEnding ending) {
    switch (ending) {
    case LineEnding::Lf:
        return "\n";
    case LineEnding::CrLf:
        return "\r\n";
    case LineEnding::Cr:
        return "\r";
    }
    return "\n";
}

void append_utf8(std::string& out, char32_t c) {
    core::utf8::append(out, c);
}

// Turns every CR LF, CR and LF of UTF-8 text into one line feed, recording the endings. Text without a
// carriage return is copied as it is.
DecodedText normalise_breaks(std::string_view utf8, Encoding encoding) {
    DecodedText out;
    out.format.encoding = encoding;
    // Without a carriage return no list is built, and line_endings keeps the value DecodedText was
    // constructed with.
    if (std::memchr(utf8.data(), '\r', utf8.size()) == nullptr) {
        out.text.assign(utf8);
        return out;
    }
    // One entry per line feed in the output, in order: "a\r\nb\rc\n" becomes "a\nb\nc\n" with
    // CrLf, Cr, Lf.
    std::vector<LineEnding> endings;
    out.text.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const void* hit = std::memchr(utf8.data() + i, '\r', utf8.size() - i);
        std::size_t cr = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - utf8.data()) : utf8.size();
        std::string_view run = utf8.substr(i, cr - i);
        out.text.append(run);
        // The run's own line feeds lie before the carriage return, so their entries must go in
        // before its entry.
        endings.insert(endings.end(), static_cast<std::size_t>(std::count(run.begin(), run.end(), '\n')),
                       LineEnding::Lf);
        if (cr == utf8.size())
            break;
        out.text.push_back('\n');
        // The bounds test makes a carriage return in the last byte a plain Cr. Skipping both bytes
        // of a pair keeps its line feed from being counted again as Lf in the next run.
        if (cr + 1 < utf8.size() && utf8[cr + 1] == '\n') {
            endings.push_back(LineEnding::CrLf);
            i = cr + 2;
        } else {
            endings.push_back(LineEnding::Cr);
            i = cr + 1;
        }
    }
    out.format.line_endings = LineEndings::from_list(std::move(endings));
    return out;
}

// Every byte is its own code point: ASCII stays one byte, 0x80–0xFF become two. Sized once and written
// in place, since this runs over whole files.
std::string latin1_to_utf8(std::string_view bytes) {
    // Each high byte grows by one: 41 E9 has one, giving three bytes, 41 C3 A9.
    const auto high = static_cast<std::size_t>(
        std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    std::string out;
    out.resize_and_overwrite(bytes.size() + high, [&](char* to, std::size_t) {
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                *to++ = c;
            } else {
                *to++ = static_cast<char>(0xC0 | (b >> 6));
                *to++ = static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        // The string takes this as its length, so it must equal the bytes written above.
        return bytes.size() + high;
    });
    return out;
}

} // namespace

// Collapses a list of equal endings to the uniform form, which carries no count and so fits a text
// with any number of breaks. The fallback matters only for an empty list.
LineEndings LineEndings::from_list(std::vector<LineEnding> endings, LineEnding fallback) {
    if (endings.empty())
        return uniform(fallback);
    LineEnding first = endings.front();
    if (std::all_of(endings.begin(), endings.end(), [&](LineEnding e) { return e == first; }))
        return uniform(first);
    return LineEndings{PerBreak{std::move(endings)}};
}

// A uniform ending is repeated to the requested count, while a stored list must match it exactly:
// 3 breaks against 2 entries is refused with both numbers.
std::expected<std::vector<LineEnding>, EncodeError> TextFormat::endings_for_breaks(std::size_t breaks) const {
    if (const auto* uniform = std::get_if<LineEndings::Uniform>(&line_endings.kind)) {
        return std::vector<LineEnding>(breaks, uniform->ending);
    }
    const auto& list = std::get<LineEndings::PerBreak>(line_endings.kind).endings;
    if (list.size() != breaks) {
        return std::unexpected(EncodeError{EncodeError::LineEndingCountMismatch{breaks, list.size()}});
    }
    return list;
}

std::string debug_string(const EncodeError& error) {
    struct Visitor {
        std::string operator()(const EncodeError::UnexpectedCarriageReturn&) const {
            return "UnexpectedCarriageReturn";
        }
        std::string operator()(const EncodeError::LineEndingCountMismatch& e) const {
            return fmt::format("LineEndingCountMismatch {{ text_breaks: {}, metadata_breaks: {} }}", e.text_breaks,
                               e.metadata_breaks);
        }
        std::string operator()(const EncodeError::UnrepresentableLatin1& e) const {
            std::string character;
            append_utf8(character, e.character);
            return fmt::format("UnrepresentableLatin1 {{ character: '{}' }}", character);
        }
    };
    return std::visit(Visitor{}, error.kind);
}

namespace codec {

DecodedText decode(std::string_view bytes) {
    // Plain UTF-8 without carriage returns is kept as it is: the copy is made by the check, piece by piece.
    Utf8Check check;
    std::string copy;
    // The size handed to the operation is not used: g++ 12's library passes the capacity there.
    copy.resize_and_overwrite(bytes.size(), [&](char* out, std::size_t) {
        check = codec::check_utf8(bytes, out);
        // Returning 0 drops the copy when the bytes need more work; the paths below start again
        // from the original bytes.
        return check.valid && !check.carriage_return ? bytes.size() : 0;
    });
    if (check.valid && !check.carriage_return) {
        return DecodedText{std::move(copy), TextFormat{LineEndings::uniform(LineEnding::Lf), Encoding::Utf8}};
    }
    if (check.valid)
        return normalise_breaks(bytes, Encoding::Utf8);
    // Widening to UTF-8 comes first because the break scan expects it; carriage returns and line
    // feeds keep their byte values.
    return normalise_breaks(latin1_to_utf8(bytes), Encoding::Latin1);
}

// Checks the caller's string in place and takes its storage only when it is plain; otherwise the
// string is just read and a new text is built.
DecodedText decode(std::string&& bytes) {
    Utf8Check check = codec::check_utf8(bytes);
    if (check.valid && !check.carriage_return) {
        return DecodedText{std::move(bytes), TextFormat{LineEndings::uniform(LineEnding::Lf), Encoding::Utf8}};
    }
    if (check.valid)
        return normalise_breaks(bytes, Encoding::Utf8);
    return normalise_breaks(latin1_to_utf8(bytes), Encoding::Latin1);
}

std::expected<std::string, EncodeError> encode(std::string_view text, const TextFormat& format) {
    if (text.find('\r') != std::string_view::npos) {
        return std::unexpected(EncodeError{EncodeError::UnexpectedCarriageReturn{}});
    }
    const std::vector<LineEnding>* list = nullptr;
    LineEnding uniform = LineEnding::Lf;
    if (const auto* u = std::get_if<LineEndings::Uniform>(&format.line_endings.kind)) {
        uniform = u->ending;
    } else {
        // Comparing the counts before writing guarantees that the index into the list below stays
        // within it.
        list = &std::get<LineEndings::PerBreak>(format.line_endings.kind).endings;
        std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        if (breaks != list->size()) {
            return std::unexpected(EncodeError{EncodeError::LineEndingCountMismatch{breaks, list->size()}});
        }
    }
    std::string with_endings;
    std::string_view source = text;
    if (list != nullptr || uniform != LineEnding::Lf) {
        // The extra sixteenth is only a head start for two-byte endings (1600 bytes reserve 1700);
        // the string still grows if more is needed.
        with_endings.reserve(text.size() + text.size() / 16);
        std::size_t index = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t next = text.find('\n', i);
            // Text after the last line feed has no break, so it uses no list entry.
            if (next == std::string_view::npos) {
                with_endings.append(text.substr(i));
                break;
            }
            with_endings.append(text.substr(i, next - i));
            with_endings.append(ending_bytes(list ? (*list)[index++] : uniform));
            i = next + 1;
        }
        // From here source views with_endings, which therefore has to live until the function
        // returns.
        source = with_endings;
    }
    if (format.encoding == Encoding::Utf8)
        return std::string(source);
    std::string out;
    out.reserve(source.size());
    const auto* p = reinterpret_cast<const unsigned char*>(source.data());
    for (std::size_t i = 0; i < source.size();) {
        unsigned char b = p[i];
        char32_t c;
        std::size_t len;
        // The lead byte selects the sequence length and how many of its bits count: C3 A9 gives (3
        // << 6) | 29 hex = E9, which goes out as one byte.
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if (b < 0xE0) {
            c = (char32_t(b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            len = 2;
        } else if (b < 0xF0) {
            c = (char32_t(b & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            len = 3;
        } else {
            c = (char32_t(b & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) | (char32_t(p[i + 2] & 0x3F) << 6) |
                (p[i + 3] & 0x3F);
            len = 4;
        }
        if (i + len > source.size())
            core::fatal("text to encode is not UTF-8");
        // Latin-1 bytes equal their code points, so FF is the highest that fits. A character such
        // as U+20AC fails the whole call, and no partial output is returned.
        if (c > 0xFF)
            return std::unexpected(EncodeError{EncodeError::UnrepresentableLatin1{c}});
        out.push_back(static_cast<char>(c));
        i += len;
    }
    return out;
}

} // namespace codec

} // namespace text
