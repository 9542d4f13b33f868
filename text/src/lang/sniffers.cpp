/*
 * Judges from sample lines whether a text is 6502-family or 68000 assembly, numbered BASIC or C.
 * The assembly and C checks share one scheme: skip blank and comment lines, count the rest, count
 * those that look like the language, and demand both a minimum number of lines and a minimum
 * share. The BASIC check is strict instead, and a single unfitting line rejects the sample. The
 * 65xx and C checks rely on the tokenizers of those languages, so a change to the token kinds
 * there shifts the results here.
 */
#include "lang/sniffers.hpp"

#include "lang/chars.hpp"
#include "lang/utf.hpp"
#include "text/lang/asm68000/syntax.hpp"
#include "text/lang/basic/syntax.hpp"
#include "text/lang/c/syntax.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace text::lang::sniff {
namespace {

using context::TokenKind;
using namespace std::string_view_literals;

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits at blanks and tabs only and drops empty pieces, so runs of blanks do not raise the word
// count that the assembly checks depend on.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

constexpr std::array BASIC_V2_STATEMENTS{
    "END"sv,  "FOR"sv,  "NEXT"sv, "DATA"sv, "INPUT#"sv,  "INPUT"sv, "DIM"sv,    "READ"sv,   "LET"sv,
    "GOTO"sv, "GO"sv,   "RUN"sv,  "IF"sv,   "RESTORE"sv, "GOSUB"sv, "RETURN"sv, "REM"sv,    "STOP"sv,
    "ON"sv,   "WAIT"sv, "LOAD"sv, "SAVE"sv, "VERIFY"sv,  "DEF"sv,   "POKE"sv,   "PRINT#"sv, "PRINT"sv,
    "CONT"sv, "LIST"sv, "CLR"sv,  "CMD"sv,  "SYS"sv,     "OPEN"sv,  "CLOSE"sv,  "GET"sv,    "NEW"sv};

constexpr std::array BASIC65_STATEMENTS{
    "APPEND"sv,   "AUTO"sv,     "BACKGROUND"sv, "BACKUP"sv,   "BANK"sv,    "BEGIN"sv,   "BEND"sv,      "BIT"sv,
    "BLOAD"sv,    "BOOT"sv,     "BORDER"sv,     "BOX"sv,      "BSAVE"sv,   "BUMP"sv,    "BVERIFY"sv,   "CATALOG"sv,
    "CHANGE"sv,   "CHAR"sv,     "CHARDEF"sv,    "CHDIR"sv,    "CIRCLE"sv,  "CLRBIT"sv,  "COLLECT"sv,   "COLLISION"sv,
    "COLOR"sv,    "CONCAT"sv,   "COPY"sv,       "CURSOR"sv,   "CUT"sv,     "DCLEAR"sv,  "DCLOSE"sv,    "DEC"sv,
    "DELETE"sv,   "DIR"sv,      "DIRECTORY"sv,  "DISK"sv,     "DLOAD"sv,   "DMA"sv,     "DMODE"sv,     "DO"sv,
    "DOPEN"sv,    "DOT"sv,      "DPAT"sv,       "DSAVE"sv,    "DVERIFY"sv, "EDIT"sv,    "EDMA"sv,      "ELLIPSE"sv,
    "ELSE"sv,     "ENVELOPE"sv, "ERASE"sv,      "EXIT"sv,     "FAST"sv,    "FGOSUB"sv,  "FGOTO"sv,     "FILTER"sv,
    "FIND"sv,     "FONT"sv,     "FOREGROUND"sv, "FORMAT"sv,   "FREAD#"sv,  "FREEZER"sv, "FWRITE#"sv,   "GCOPY"sv,
    "GENLOCK"sv,  "GETKEY"sv,   "GO64"sv,       "GRAPHIC"sv,  "HEADER"sv,  "HELP"sv,    "HIGHLIGHT"sv, "INFO"sv,
    "KEY"sv,      "LINE"sv,     "LOADIFF"sv,    "LOCK"sv,     "LOOP"sv,    "MEM"sv,     "MERGE"sv,     "MKDIR"sv,
    "MONITOR"sv,  "MOUNT"sv,    "MOUSE"sv,      "MOVSPR"sv,   "OFF"sv,     "PAINT"sv,   "PALETTE"sv,   "PASTE"sv,
    "PEN"sv,      "PIXEL"sv,    "PLAY"sv,       "POLYGON"sv,  "PUDEF"sv,   "RCURSOR"sv, "RDISK"sv,     "RECORD"sv,
    "RENAME"sv,   "RENUMBER"sv, "RESUME"sv,     "RGRAPHIC"sv, "RMOUSE"sv,  "SAVEIFF"sv, "SCNCLR"sv,    "SCRATCH"sv,
    "SCREEN"sv,   "SET"sv,      "SETBIT"sv,     "SLEEP"sv,    "SOUND"sv,   "SPEED"sv,   "SPRCOLOR"sv,  "SPRITE"sv,
    "SPRSAV"sv,   "TEMPO"sv,    "TRAP"sv,       "TRON"sv,     "TROFF"sv,   "TYPE"sv,    "UNLOCK"sv,    "UNTIL"sv,
    "VIEWPORT"sv, "VOL"sv,      "VSYNC"sv,      "WHILE"sv,    "WINDOW"sv,  "WPOKE"sv};
// The sizes are deduced from the lists, so these checks catch an entry dropped or added by
// accident.
static_assert(BASIC_V2_STATEMENTS.size() == 36);
static_assert(BASIC65_STATEMENTS.size() == 126);

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '%';
}

// Tells whether the text after a line number can open a BASIC statement: the ? shorthand for
// PRINT, a known word, or an assignment without LET. An empty rest gives false.
bool starts_a_statement(std::string_view rest) {
    if (rest.starts_with('?'))
        return true;
    // Words are matched as prefixes without a word boundary, because BASIC allows code without
    // blanks: "FORI=1TO10" has to match FOR.
    const std::string upper = chars::upper_ascii(rest);
    for (auto word : BASIC_V2_STATEMENTS)
        if (upper.starts_with(word))
            return true;
    for (auto word : BASIC65_STATEMENTS)
        if (upper.starts_with(word))
            return true;
    if (rest.empty() || !chars::is_letter(static_cast<unsigned char>(rest[0])))
        return false;
    // Looks for an assignment to a variable or an array element. In "A$(3) = 5" the name ends at
    // 2, the bracket closes at 4, and the blank at 5 is skipped to find the equals sign at 6.
    std::size_t i = 0;
    while (i < rest.size() && is_name_char(rest[i]))
        ++i;
    std::size_t j = i;
    while (j < rest.size() && (rest[j] == ' ' || rest[j] == '\t'))
        ++j;
    if (j < rest.size() && rest[j] == '=')
        return true;
    if (j < rest.size() && rest[j] == '(') {
        const auto close = rest.find(')', j);
        if (close == std::string_view::npos)
            return false;
        std::size_t k = close + 1;
        while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t'))
            ++k;
        return k < rest.size() && rest[k] == '=';
    }
    return false;
}

} // namespace

// The tables and rules of the dialect come in as a parameter, so the three 65xx sniffers differ
// only in what their tokenizer recognizes.
bool asm65xx(std::span<const std::string_view> lines, const asm65xx::AsmDialect& dialect) {
    std::size_t counted = 0;
    std::size_t assembly = 0;
    for (std::string_view raw : lines) {
        const std::string_view line = trim(raw);
        // Comment lines are left out of both counts, so a long header does not lower the share. A
        // line with "*=" sets the program counter and is code, so it is kept.
        if (line.empty() || line.starts_with(';') || line.starts_with("//") || line.starts_with("/*") ||
            (line.starts_with('*') && !line.starts_with("*=")))
            continue;
        ++counted;
        const std::u32string chars = to_u32(line);
        // The name before :: is looked up among namespaces and types only, so asm65xx here means
        // the namespace, although a function of that name encloses the call.
        const auto result = asm65xx::tokenize_line_with_state(chars, false, dialect);
        bool looks = false;
        const context::Token* first = nullptr;
        for (const auto& token : result.tokens) {
            if (token.kind == TokenKind::Comment)
                continue;
            if (!first)
                first = &token;
            // Token offsets index the converted text, not the bytes of the line; the two differ as
            // soon as a character outside ASCII occurs.
            const char32_t lead = chars[token.start.value];
            // A directive or a number with an assembler prefix settles the line at once, wherever
            // it stands. The ampersand counts only in dialects that use it for octal.
            if (token.kind == TokenKind::Directive ||
                (token.kind == TokenKind::Number &&
                 (lead == U'$' || lead == U'%' || (lead == U'&' && dialect.ampersand_octal)))) {
                looks = true;
                break;
            }
        }
        // A mnemonic or label alone is weak evidence, since "and" is also an English word. The
        // code without its comment must therefore have fewer than four words: "lda foo ; load the
        // value" has two, while a sentence that begins with "and" soon has more.
        if (!looks && first &&
            (first->kind == TokenKind::Mnemonic || first->kind == TokenKind::IllegalMnemonic ||
             first->kind == TokenKind::Label)) {
            std::string_view code = line.substr(0, line.find(';'));
            code = code.substr(0, code.find("//"));
            looks = words(code).size() < 4;
        }
        if (looks)
            ++assembly;
    }
    // Needs at least five counted lines and 40 percent of them as assembly. With six lines the bar
    // is 2.4, so three must match.
    return counted > 4 && static_cast<float>(counted) * 0.4f <= static_cast<float>(assembly);
}

bool asm6502(std::span<const std::string_view> lines) {
    return asm65xx(lines, asm65xx::ASM6502);
}
bool asm45gs02(std::span<const std::string_view> lines) {
    return asm65xx(lines, asm65xx::ASM45GS02);
}
bool acme6502(std::span<const std::string_view> lines) {
    return asm65xx(lines, asm65xx::ACME6502);
}

bool asm68000(std::span<const std::string_view> lines) {
    using asm68000::syntax::is_directive;
    using asm68000::syntax::is_mnemonic;
    std::size_t counted = 0;
    std::size_t assembly = 0;
    for (std::string_view raw : lines) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.starts_with(';') || line.starts_with('*'))
            continue;
        ++counted;
        // Indentation is read from the raw line, because trimming has already removed it from the
        // other.
        const bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
        const auto parts = words(line);
        std::string_view first = parts.empty() ? std::string_view{} : parts[0];
        // Labels may end in one colon or two, and the name must be bare for the lookups below.
        while (first.ends_with(':'))
            first.remove_suffix(1);
        const bool ends_colon = line.ends_with(':');
        bool counts = false;
        // Column decides the meaning. A mnemonic needs indentation or a line that ends in a colon,
        // and other indented lines need a directive. At the left margin a name counts as a label
        // if the line ends in a colon or if a mnemonic follows, as in "loop: rts".
        if (is_mnemonic(first))
            counts = indented || ends_colon;
        else if (indented)
            counts = is_directive(first);
        else if (ends_colon)
            counts = true;
        else if (!is_directive(first))
            counts = parts.size() > 1 && is_mnemonic(parts[1]);
        if (counts)
            ++assembly;
    }
    // At least six counted lines, half of them assembly: three of six pass.
    return counted > 5 && 2 * assembly >= counted;
}

bool basic_v2(std::span<const std::string_view> lines) {
    std::optional<std::uint32_t> previous;
    std::size_t numbered = 0;
    for (std::string_view raw : lines) {
        const std::string_view line = trim(raw);
        if (line.empty())
            continue;
        std::size_t digits = 0;
        while (digits < line.size() && chars::is_digit(static_cast<unsigned char>(line[digits])))
            ++digits;
        std::uint32_t number = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + digits, number);
        // A line without a number, one too large for 32 bits or one above 63999, the highest that
        // BASIC V2 accepts, rules out the whole sample.
        if (digits == 0 || ec != std::errc() || number > 63999)
            return false;
        // Numbers must rise strictly, so a repeated number fails as well. This keeps out numbered
        // data in no order.
        if (previous && number <= *previous)
            return false;
        std::string_view rest = line.substr(digits);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        // A bare number with nothing behind it fails here too.
        if (!starts_a_statement(rest))
            return false;
        previous = number;
        ++numbered;
    }
    return numbered >= 3;
}

// Accepts a subset of what basic_v2 accepts: the same numbered form plus at least one word known
// from BASIC 65. The words are searched anywhere in the line, since a statement can also follow a
// colon or THEN.
bool basic65(std::span<const std::string_view> lines) {
    if (!basic_v2(lines))
        return false;
    for (std::string_view line : lines) {
        const std::string upper = chars::upper_ascii(line);
        for (auto word : BASIC65_STATEMENTS)
            if (upper.find(word) != std::string::npos)
                return true;
        // WPEEK, LOG10 and LOG2 are functions, which stand inside expressions and so are absent
        // from the statement table.
        for (auto word : {"WPOKE"sv, "WPEEK"sv, "LOG10"sv, "LOG2"sv})
            if (upper.find(word) != std::string::npos)
                return true;
    }
    return false;
}

bool c(std::span<const std::string_view> lines) {
    bool in_comment = false;
    bool structure = false;
    std::size_t counted = 0;
    std::size_t scored = 0;
    for (std::string_view raw : lines) {
        const std::u32string line = to_u32(raw);
        const auto result = c::syntax::tokenize_line_with_state(line, in_comment);
        // The state has to be carried on before the line can be skipped below, or the lines inside
        // a long comment would be read as code.
        in_comment = result.ends_in_block_comment;
        auto in_comment_token = [&](std::size_t index) {
            for (const auto& token : result.tokens)
                if (token.kind == TokenKind::Comment && token.start.value <= index && index < token.end.value)
                    return true;
            return false;
        };
        std::optional<char32_t> last_code;
        // Walks backwards to the last character that is neither white space nor comment, so "x =
        // 1; // set" yields the semicolon. The decrement sits in the condition because the index
        // is unsigned and could not go below zero. A line with no such character is not counted.
        for (std::size_t i = line.size(); i-- > 0;) {
            if (!chars::is_space(line[i]) && !in_comment_token(i)) {
                last_code = line[i];
                break;
            }
        }
        if (!last_code)
            continue;
        ++counted;
        const context::Token* first = nullptr;
        for (const auto& token : result.tokens)
            if (token.kind != TokenKind::Comment) {
                first = &token;
                break;
            }
        bool scores = false;
        if (first && (first->kind == TokenKind::Mnemonic || first->kind == TokenKind::IllegalMnemonic ||
                      first->kind == TokenKind::Directive)) {
            // Plain identifiers yield no token, so the first token can stand in mid-line, like
            // sizeof in "count = sizeof buf". Only a keyword, type, extension or directive that
            // really opens the line scores and marks the sample as structured.
            bool only_space = true;
            for (std::size_t i = 0; i < first->start.value; ++i)
                if (!chars::is_space(line[i]))
                    only_space = false;
            if (only_space) {
                scores = true;
                structure = true;
            }
        }
        // Lines with other openings can still score by their ending, as most C statements and
        // blocks close this way.
        if (!scores)
            scores = *last_code == U';' || *last_code == U'{' || *last_code == U'}';
        if (scores)
            ++scored;
    }
    // Semicolons and braces alone are not enough, as many languages share them; at least one line
    // must have set the structure flag. With five counted lines, three must score, since twice two
    // is less than five.
    return structure && counted > 4 && 2 * scored >= counted;
}

} // namespace text::lang::sniff
