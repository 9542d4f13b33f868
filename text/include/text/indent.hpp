#pragma once

// What a new line opened after the caret starts with: the current line's indentation, one level deeper when
// the text before the caret opens a block. The decision reads the document's syntax context (comments and
// strings do not open blocks) and the language's opening words, block keywords and indented blocks.

#include <text/position.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace text {
class TextDocument;
}

namespace text::indent {

struct Opening {
    std::string indent;                 // the text to start the new line with
    std::optional<std::string> closing; // the indentation of a further line for a brace found after the caret
    friend bool operator==(const Opening&, const Opening&) = default;
};

Opening opening_indent(const TextDocument& document, CharOffset offset, std::size_t width);

// Whether the word ending at `last` (back to the nearest space, tab or semicolon on the line) is one of the
// words and, inside a string, begins its own painted token.
bool trailing_word_opens(const TextDocument& document, CharOffset line_start, CharOffset last,
                         std::span<const std::string_view> words);

} // namespace text::indent
