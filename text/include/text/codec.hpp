#pragma once

// File bytes to editable text and back. Inside the editor every line break is one line feed; the format
// remembers the encoding (UTF-8 or Latin-1) and the ending each break had in the file, so that saving
// writes back exactly what was read.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace text {

enum class LineEnding : std::uint8_t { Lf, CrLf, Cr };

struct LineEndings {
    struct Uniform {
        LineEnding ending;
        friend bool operator==(const Uniform&, const Uniform&) = default;
    };
    // One entry per line feed, in text order; only used while the entries are not all alike.
    struct PerBreak {
        std::vector<LineEnding> endings;
        friend bool operator==(const PerBreak&, const PerBreak&) = default;
    };
    std::variant<Uniform, PerBreak> kind;

    static LineEndings uniform(LineEnding ending) { return {Uniform{ending}}; }
    // Uniform when the list is empty (with the fallback) or all alike; PerBreak otherwise.
    static LineEndings from_list(std::vector<LineEnding> endings, LineEnding fallback = LineEnding::Lf);
    friend bool operator==(const LineEndings&, const LineEndings&) = default;
};

enum class Encoding : std::uint8_t { Utf8, Latin1 };

struct EncodeError;

struct TextFormat {
    LineEndings line_endings;
    Encoding encoding = Encoding::Utf8;

    // The explicit per-break list for a text with that many line feeds.
    std::expected<std::vector<LineEnding>, EncodeError> endings_for_breaks(std::size_t breaks) const;
    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

struct DecodedText {
    std::string text; // every break one line feed, no carriage return
    TextFormat format;
};

struct EncodeError {
    struct UnexpectedCarriageReturn {
        friend bool operator==(const UnexpectedCarriageReturn&, const UnexpectedCarriageReturn&) = default;
    };
    struct LineEndingCountMismatch {
        std::size_t text_breaks;
        std::size_t metadata_breaks;
        friend bool operator==(const LineEndingCountMismatch&, const LineEndingCountMismatch&) = default;
    };
    struct UnrepresentableLatin1 {
        char32_t character;
        friend bool operator==(const UnrepresentableLatin1&, const UnrepresentableLatin1&) = default;
    };
    std::variant<UnexpectedCarriageReturn, LineEndingCountMismatch, UnrepresentableLatin1> kind;
    friend bool operator==(const EncodeError&, const EncodeError&) = default;
};

// "UnexpectedCarriageReturn", "LineEndingCountMismatch { text_breaks: 1, metadata_breaks: 3 }",
// "UnrepresentableLatin1 { character: 'ā' }".
std::string debug_string(const EncodeError& error);

namespace codec {

// Never fails: valid UTF-8 is taken as UTF-8, anything else as Latin-1 (one character per byte).
DecodedText decode(std::string_view bytes);
// The same, reusing the storage of the bytes when they need no change (valid UTF-8 without carriage returns).
DecodedText decode(std::string&& bytes);

std::expected<std::string, EncodeError> encode(std::string_view text, const TextFormat& format);

} // namespace codec

} // namespace text
