// fish is published only as a WebAssembly grammar, which this program cannot load; its colours come from
// this tokenizer, which gives the token kinds of the published fish query (comments, strings, escapes,
// numbers, command names as functions, keywords and variable expansions as constants).

#include "context/injections.hpp"

#include "lang/chars.hpp"
#include "lang/utf.hpp"

#include <array>

namespace text::context {
namespace {

using namespace std::string_view_literals;
using lang::chars::is_digit;
using lang::chars::is_space;

// A word added here also makes the next word a command in scan(), unless scan() names it among its
// exceptions.
constexpr std::array KEYWORDS{"and"sv,  "begin"sv, "break"sv,  "builtin"sv, "case"sv,     "command"sv, "continue"sv,
                              "else"sv, "end"sv,   "exec"sv,   "for"sv,     "function"sv, "if"sv,      "in"sv,
                              "not"sv,  "or"sv,    "return"sv, "switch"sv,  "time"sv,     "while"sv};

bool is_keyword(std::u32string_view word) {
    for (auto k : KEYWORDS) {
        if (k.size() != word.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size(); ++i)
            same = same && static_cast<char32_t>(k[i]) == word[i];
        if (same)
            return true;
    }
    return false;
}

// Takes an optional sign, then digits with at most one dot: "-3.5", ".5" and "5." pass, while
// "1.2.3" and "1e5" fail at the second dot and the letter. `digits` rejects a lone sign or dot.
bool is_number(std::u32string_view word) {
    if (word.empty())
        return false;
    std::size_t i = word[0] == U'-' || word[0] == U'+' ? 1 : 0;
    bool digits = false, dot = false;
    for (; i < word.size(); ++i) {
        if (is_digit(word[i]))
            digits = true;
        else if (word[i] == U'.' && !dot)
            dot = true;
        else
            return false;
    }
    return digits;
}

// Each character listed here has its own branch in scan() ahead of the word branch. Keep the two
// in step: a character added here without a branch there would be stepped over without a token.
bool ends_word(char32_t c) {
    return is_space(c) || c == U';' || c == U'|' || c == U'&' || c == U'(' || c == U')' || c == U'<' || c == U'>' ||
           c == U'"' || c == U'\'' || c == U'$' || c == U'#';
}

// Positions inside the scanner count from the start of `line`; emit() adds `base` to turn them
// into document positions. `line` is a view, so its characters must outlive the scanner.
struct LineScanner {
    std::u32string_view line;
    std::size_t base;
    std::vector<SemanticToken>& out;

    void emit(std::size_t s, std::size_t e, TokenKind kind) {
        if (s >= e)
            return;
        const ContextKind context = kind == TokenKind::Comment  ? ContextKind::Comment
                                    : kind == TokenKind::String ? ContextKind::String
                                    : kind == TokenKind::Escape ? ContextKind::String
                                                                : ContextKind::Code;
        out.push_back(SemanticToken{base + s, base + e, kind, "fish", 0, 0, context});
    }

    // `i` stands on the dollar sign. The result lies past it even when no name follows, so the
    // calling loops move on: for "$HOME/x" at 0 the token is 0..5 and the scan goes on at 5.
    std::size_t variable(std::size_t i) {
        std::size_t j = i + 1;
        while (j < line.size() && (lang::chars::is_word_char(line[j])))
            ++j;
        if (j > i + 1)
            emit(i, j, TokenKind::Constant);
        return j > i + 1 ? j : i + 1;
    }

    // `command_position` says whether the next plain word names a command. In "if test 5; end",
    // `if` leaves it set, `test` becomes a Function and clears it, `5` is a Number, the semicolon
    // sets it again and `end` is a Keyword.
    void scan() {
        bool command_position = true;
        std::size_t i = 0;
        const std::size_t n = line.size();
        while (i < n) {
            const char32_t c = line[i];
            if (is_space(c)) {
                ++i;
                continue;
            }
            if (c == U'#') {
                emit(i, n, TokenKind::Comment);
                return;
            }
            if (c == U';' || c == U'|' || c == U'&' || c == U'(') {
                command_position = true;
                ++i;
                continue;
            }
            if (c == U')' || c == U'<' || c == U'>') {
                ++i;
                continue;
            }
            if (c == U'\'') {
                std::size_t j = i + 1;
                // A backslash takes the next character with it, so \' does not close the string.
                // That step may carry j past n, which the clamp below corrects; an unclosed string
                // ends with the line.
                while (j < n && line[j] != U'\'')
                    j += line[j] == U'\\' ? 2 : 1;
                j = std::min(j + 1, n);
                emit(i, j, TokenKind::String);
                i = j;
                command_position = false;
                continue;
            }
            if (c == U'"') {
                std::size_t j = i + 1;
                // `piece` marks where string text not yet emitted begins. For "a$b" with its
                // quotes the tokens are String 0..2, Constant 2..4 and String 4..5.
                std::size_t piece = i;
                while (j < n && line[j] != U'"') {
                    if (line[j] == U'\\' && j + 1 < n) {
                        emit(piece, j, TokenKind::String);
                        emit(j, j + 2, TokenKind::Escape);
                        j += 2;
                        piece = j;
                    } else if (line[j] == U'$') {
                        emit(piece, j, TokenKind::String);
                        j = variable(j);
                        piece = j;
                    } else {
                        ++j;
                    }
                }
                j = std::min(j + 1, n);
                emit(piece, j, TokenKind::String);
                i = j;
                command_position = false;
                continue;
            }
            if (c == U'$') {
                i = variable(i);
                command_position = false;
                continue;
            }
            if (c == U'\\' && i + 1 < n) {
                emit(i, i + 2, TokenKind::Escape);
                i += 2;
                continue;
            }
            std::size_t j = i;
            while (j < n && !ends_word(line[j]))
                j += line[j] == U'\\' && j + 1 < n ? 2 : 1;
            const std::u32string_view word = line.substr(i, j - i);
            if (is_keyword(word)) {
                emit(i, j, TokenKind::Keyword);
                // After a keyword such as if, and or not, a command follows.
                command_position = word != U"end" && word != U"in" && word != U"function" && word != U"for" &&
                                   word != U"case" && word != U"switch";
            } else if (is_number(word)) {
                emit(i, j, TokenKind::Number);
                command_position = false;
            } else if (command_position) {
                emit(i, j, TokenKind::Function);
                command_position = false;
            }
            i = j > i ? j : i + 1;
        }
    }
};

} // namespace

// Scans whole lines, even where a range starts in the middle of one, because a quote or command
// before the range decides how the rest is read. Tokens can therefore reach beyond the ranges.
std::vector<SemanticToken> fish_tokens(const Rope& text, const ScalarRanges& prepared) {
    std::vector<SemanticToken> out;
    const std::size_t lines = text.len_breaks() + 1;
    std::size_t next_line = 0;
    for (const ScalarRange& range : prepared) {
        const std::size_t first = std::max(next_line, text.breaks_before(CharOffset(range.start)));
        const std::size_t last = text.breaks_before(CharOffset(range.end));
        for (std::size_t line = first; line <= last && line < lines; ++line) {
            const std::size_t start = text.char_after_break(line).value;
            std::size_t end = line + 1 < lines ? text.char_after_break(line + 1).value - 1 : text.len_chars();
            const std::u32string chars = lang::to_u32(text.slice(CharOffset(start), CharOffset(end)));
            LineScanner{chars, start, out}.scan();
        }
        next_line = last + 1;
    }
    return out;
}

} // namespace text::context
