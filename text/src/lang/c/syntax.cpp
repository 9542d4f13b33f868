/*
 * Splits a line of C into tokens and answers lookups in the word tables that the tokenizer relies
 * on. The scan runs left to right with one index, and each branch moves that index past what it
 * consumed. The only state passed between lines is whether a block comment is still open, so lines
 * must be tokenized in order, with ends_in_block_comment of one handed to the next call. Plain
 * identifiers, operators and most punctuation yield no token, so consumers have to expect gaps.
 */
#include "lang/chars.hpp"
#include "text/lang/c/syntax.hpp"

#include <array>

namespace text::lang::c {
namespace {

using namespace std::string_view_literals;
using context::Token;
using context::TokenKind;
using namespace chars;

constexpr std::array KEYWORDS{
    "auto"sv,           "break"sv,        "case"sv,     "char"sv,     "const"sv,      "continue"sv,
    "default"sv,        "do"sv,           "double"sv,   "else"sv,     "enum"sv,       "extern"sv,
    "float"sv,          "for"sv,          "goto"sv,     "if"sv,       "inline"sv,     "int"sv,
    "long"sv,           "register"sv,     "restrict"sv, "return"sv,   "short"sv,      "signed"sv,
    "sizeof"sv,         "static"sv,       "struct"sv,   "switch"sv,   "typedef"sv,    "union"sv,
    "unsigned"sv,       "void"sv,         "volatile"sv, "while"sv,    "_Alignas"sv,   "_Alignof"sv,
    "_Atomic"sv,        "_Bool"sv,        "_Complex"sv, "_Generic"sv, "_Imaginary"sv, "_Noreturn"sv,
    "_Static_assert"sv, "_Thread_local"sv};

// Matching is exact, so "BYTE" is a known type while "Byte" stays a plain identifier. The
// tokenizer gives these words the same kind as keywords.
constexpr std::array KNOWN_TYPES{"APTR"sv,     "BOOL"sv,     "BYTE"sv,     "CPTR"sv,       "LONG"sv,        "RPTR"sv,
                                 "TEXT"sv,     "WORD"sv,     "COUNT"sv,    "FLOAT"sv,      "SHORT"sv,       "UBYTE"sv,
                                 "ULONG"sv,    "UWORD"sv,    "DOUBLE"sv,   "STRPTR"sv,     "UCOUNT"sv,      "USHORT"sv,
                                 "BYTEBITS"sv, "LONGBITS"sv, "WORDBITS"sv, "CONST_APTR"sv, "CONST_STRPTR"sv};

constexpr std::array KNOWN_EXTENSIONS{
    "__far"sv,      "__reg"sv,       "__attr"sv,      "__chip"sv,         "__near"sv,          "__entry"sv,
    "__vattr"sv,    "__fp0ret"sv,    "__saveds"sv,    "__typeof"sv,       "__alignof"sv,       "__regargs"sv,
    "__section"sv,  "__stdargs"sv,   "__offsetof"sv,  "__readsmem"sv,     "__regsused"sv,      "__varsused"sv,
    "__vbccargs"sv, "__interrupt"sv, "__writesmem"sv, "__varsmodified"sv, "__amigainterrupt"sv};

// The array sizes are deduced from the lists, so an entry added or lost would otherwise go
// unnoticed. Change the number together with its table.
static_assert(KEYWORDS.size() == 44);
static_assert(KNOWN_TYPES.size() == 23);
static_assert(KNOWN_EXTENSIONS.size() == 23);

// Unlike lower_ascii this keeps the case, because C words are case-sensitive and "If" must not
// match "if".
std::string narrow(std::u32string_view word) {
    std::string out;
    for (char32_t c : word)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
    return out;
}

} // namespace

bool is_known_type(std::string_view word) {
    return contains(KNOWN_TYPES, word);
}
bool is_known_extension(std::string_view word) {
    return contains(KNOWN_EXTENSIONS, word);
}
bool is_known_constant(std::string_view word) {
    return word == "NULL" || word == "TRUE" || word == "FALSE";
}
// The span views a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const std::string_view> known_extensions() {
    return KNOWN_EXTENSIONS;
}

namespace syntax {

std::span<const std::string_view> keywords() {
    return KEYWORDS;
}

// Token offsets count code points in the line and the end is exclusive: "x = 0x1F;" gives a single
// Number token from 4 to 8, as the x, the equals sign and the semicolon yield nothing.
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment) {
    LineTokens out;
    auto emit = [&](std::size_t s, std::size_t e, TokenKind k) {
        out.tokens.push_back(Token{CharOffset(s), CharOffset(e), k});
    };
    auto block_end = [&](std::size_t from) -> std::size_t {
        for (std::size_t i = from; i + 1 < line.size(); ++i)
            if (line[i] == U'*' && line[i + 1] == U'/')
                return i + 2;
        return std::u32string_view::npos;
    };
    const std::size_t n = line.size();
    std::size_t i = 0;
    if (starts_in_block_comment) {
        const std::size_t end = block_end(0);
        // An empty line within a comment gets no token, yet the open state must still be passed
        // on, or the next line would be read as code.
        if (end == std::u32string_view::npos) {
            if (n > 0)
                emit(0, n, TokenKind::Comment);
            out.ends_in_block_comment = true;
            return out;
        }
        emit(0, end, TokenKind::Comment);
        i = end;
        while (i < n && is_space(line[i]))
            ++i;
    }
    bool emitted_before = false;
    const std::size_t first_code = [&] {
        std::size_t k = i;
        while (k < n && is_space(line[k]))
            ++k;
        return k;
    }();
    while (i < n) {
        const char32_t c = line[i];
        const char32_t next = i + 1 < n ? line[i + 1] : 0;
        const std::size_t tokens_before = out.tokens.size();
        if (c == U'"' || c == U'\'') {
            std::size_t j = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // literal. That step can carry j past n when the line ends in a backslash; the clamp
            // below brings it back.
            while (j < n && line[j] != c)
                j += line[j] == U'\\' ? 2 : 1;
            j = j < n ? j + 1 : n;
            emit(i, j, TokenKind::String);
            i = j;
        } else if (c == U'#' && !emitted_before && i == first_code) {
            // Blanks between # and the word are allowed, and the token covers both: "#  define" is
            // one directive.
            std::size_t j = i + 1;
            while (j < n && (line[j] == U' ' || line[j] == U'\t'))
                ++j;
            if (j < n && is_word_start(line[j])) {
                const std::size_t word_start = j;
                j = word_end(line, j);
                emit(i, j, TokenKind::Directive);
                const std::string word = narrow(line.substr(word_start, j - word_start));
                i = j;
                // Only after these words does < open a path, which is then tokenized as a string.
                // A path in double quotes is left to the string branch on the next round.
                if (word == "include" || word == "import" || word == "include_next") {
                    std::size_t k = j;
                    while (k < n && (line[k] == U' ' || line[k] == U'\t'))
                        ++k;
                    if (k < n && line[k] == U'<') {
                        std::size_t e = k + 1;
                        while (e < n && line[e] != U'>')
                            ++e;
                        e = e < n ? e + 1 : n;
                        emit(k, e, TokenKind::String);
                        i = e;
                    }
                }
            } else {
                emit(i, i + 1, TokenKind::Directive);
                i = i + 1;
            }
        } else if (is_digit(c) || (c == U'.' && is_digit(next))) {
            // A sign belongs to the number only after its exponent letter, which is e in decimal
            // and p in hex. So "1e+5" is one token, while "0xe+1" stops after "0xe", where e is a
            // digit.
            const bool hex = c == U'0' && (next == U'x' || next == U'X');
            std::size_t j = i;
            while (j < n) {
                const char32_t d = line[j];
                if (is_digit(d) || is_letter(d) || d == U'.') {
                    ++j;
                    const char32_t lower = to_lower(d);
                    if (j < n && (line[j] == U'+' || line[j] == U'-') &&
                        ((!hex && lower == U'e') || (hex && lower == U'p')))
                        ++j;
                } else {
                    break;
                }
            }
            emit(i, j, TokenKind::Number);
            i = j;
        } else if (c == U'/' && next == U'/') {
            emit(i, n, TokenKind::Comment);
            i = n;
        } else if (c == U'/' && next == U'*') {
            const std::size_t end = block_end(i + 2);
            if (end == std::u32string_view::npos) {
                emit(i, n, TokenKind::Comment);
                out.ends_in_block_comment = true;
                return out;
            }
            emit(i, end, TokenKind::Comment);
            i = end;
        } else if (is_word_start(c)) {
            const std::size_t j = word_end(line, i);
            const std::string word = narrow(line.substr(i, j - i));
            if (contains(KEYWORDS, word) || is_known_type(word))
                emit(i, j, TokenKind::Mnemonic);
            else if (is_known_extension(word))
                emit(i, j, TokenKind::IllegalMnemonic);
            else if (is_known_constant(word))
                emit(i, j, TokenKind::Number);
            else if (!emitted_before && j < n && line[j] == U':' && !(j + 1 < n && line[j + 1] == U':'))
                emit(i, j + 1, TokenKind::Label);
            // A label token includes its colon, so the scan resumes at the end of the token, not
            // of the word. A plain identifier emitted nothing and resumes at j.
            i = out.tokens.size() > tokens_before ? out.tokens.back().end.value : j;
        } else {
            ++i;
        }
        if (out.tokens.size() > tokens_before)
            emitted_before = true;
    }
    return out;
}

} // namespace syntax
} // namespace text::lang::c
