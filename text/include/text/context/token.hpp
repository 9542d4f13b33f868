#pragma once

// The painted vocabulary shared by every language: tokens with a kind, the kind of text at an offset, and
// the classified pieces a grammar layer produces before they are flattened.

#include "text/position.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace text::context {

// The numbers are stored in snapshots and take part in ordering.
enum class TokenKind : std::uint8_t {
    Comment = 0,
    String = 1,
    Number = 2,
    Mnemonic = 3,
    IllegalMnemonic = 4,
    Directive = 5,
    Label = 6,
    Keyword = 7,
    Function = 8,
    Type = 9,
    Variable = 10,
    Constant = 11,
    Property = 12,
    Escape = 13,
};

// One painted unit: start < end, in characters.
struct Token {
    CharOffset start;
    CharOffset end;
    TokenKind kind = TokenKind::Comment;
    friend bool operator==(const Token&, const Token&) = default;
};

enum class ContextKind : std::uint8_t {
    Code = 0,
    String = 1,
    RawString = 2, // a string in which backslash is no escape
    Comment = 3,
    Text = 4,    // markup outside embedded code, or a document without language
    Unknown = 5, // nothing prepared at that place
};

struct SyntaxContext {
    std::optional<std::uint32_t> depth;
    std::optional<std::string> language;
    std::uint64_t layer = 0;
    ContextKind kind = ContextKind::Unknown;
    friend bool operator==(const SyntaxContext&, const SyntaxContext&) = default;
};

// A character range as a request or a snapshot holds it. Unlike CharRange it may arrive reversed from a
// caller, which the syntax layer reports instead of trusting.
struct ScalarRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const ScalarRange&, const ScalarRange&) = default;
};

using ScalarRanges = std::vector<ScalarRange>;

// One classified piece of one layer before flattening.
struct SemanticToken {
    std::size_t start = 0;
    std::size_t end = 0;
    TokenKind kind = TokenKind::Comment;
    std::string language;
    std::uint64_t layer = 0;
    std::uint32_t depth = 0;
    ContextKind context = ContextKind::Code;
    friend bool operator==(const SemanticToken&, const SemanticToken&) = default;
};

struct ContextSpan {
    std::uint32_t depth = 0;
    std::string language;
    std::uint64_t layer = 0;
    ContextKind kind = ContextKind::Code;
    std::size_t start = 0;
    std::size_t end = 0;
};

} // namespace text::context
