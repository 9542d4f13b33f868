/*
 * Splits a line of Commodore BASIC into tokens, with the keyword table passed in to select the
 * dialect. Keywords are recognised at any position, even in the middle of letters, because this
 * BASIC allows programs without spaces. The scan therefore tries a keyword at each step before it
 * considers a number, and remembers where the last one ended. Variable names and operators get no
 * token, and nothing is carried over from line to line.
 */
#include "lang/chars.hpp"
#include "text/lang/basic/syntax.hpp"

#include <array>

namespace text::lang::basic::syntax {
namespace {

using namespace std::string_view_literals;
using context::Token;
using context::TokenKind;
using namespace chars;

// Order matters: keyword_at takes the first entry that fits, so a longer word must stand before
// its own prefix. INPUT# comes before INPUT, and GO comes last, after GOTO and GOSUB. Entries must
// be upper case and must not be empty. In TAB( and SPC( the parenthesis is part of the keyword, so
// a blank before it prevents the match.
constexpr std::array KEYWORDS_V2{
    "END"sv,  "FOR"sv,    "NEXT"sv,    "DATA"sv,  "INPUT#"sv, "INPUT"sv,  "DIM"sv,  "READ"sv, "LET"sv,  "GOTO"sv,
    "RUN"sv,  "IF"sv,     "RESTORE"sv, "GOSUB"sv, "RETURN"sv, "REM"sv,    "STOP"sv, "ON"sv,   "WAIT"sv, "LOAD"sv,
    "SAVE"sv, "VERIFY"sv, "DEF"sv,     "POKE"sv,  "PRINT#"sv, "PRINT"sv,  "CONT"sv, "LIST"sv, "CLR"sv,  "CMD"sv,
    "SYS"sv,  "OPEN"sv,   "CLOSE"sv,   "GET"sv,   "NEW"sv,    "TAB("sv,   "TO"sv,   "FN"sv,   "SPC("sv, "THEN"sv,
    "NOT"sv,  "STEP"sv,   "AND"sv,     "OR"sv,    "SGN"sv,    "INT"sv,    "ABS"sv,  "USR"sv,  "FRE"sv,  "POS"sv,
    "SQR"sv,  "RND"sv,    "LOG"sv,     "EXP"sv,   "COS"sv,    "SIN"sv,    "TAN"sv,  "ATN"sv,  "PEEK"sv, "LEN"sv,
    "STR$"sv, "VAL"sv,    "ASC"sv,     "CHR$"sv,  "LEFT$"sv,  "RIGHT$"sv, "MID$"sv, "GO"sv,
};

// The same ordering rule applies, with more cases to watch: FORMAT and FOREGROUND precede FOR,
// DOPEN and DOT precede DO, and LOG10 and LOG2 precede LOG. A new keyword has to be placed ahead
// of any entry it begins with.
constexpr std::array KEYWORDS_BASIC65{
    "END"sv,     "FORMAT"sv,   "FOREGROUND"sv, "FOR"sv,      "NEXT"sv,      "DATA"sv,     "INPUT#"sv,
    "INPUT"sv,   "DIM"sv,      "READ"sv,       "LET"sv,      "GOTO"sv,      "RUN"sv,      "IF"sv,
    "RESTORE"sv, "GOSUB"sv,    "RETURN"sv,     "REM"sv,      "STOP"sv,      "ON"sv,       "WAIT"sv,
    "LOADIFF"sv, "LOAD"sv,     "SAVEIFF"sv,    "SAVE"sv,     "VERIFY"sv,    "DEF"sv,      "POKE"sv,
    "PRINT#"sv,  "PRINT"sv,    "CONT"sv,       "LIST"sv,     "CLRBIT"sv,    "CLR"sv,      "CMD"sv,
    "SYS"sv,     "OPEN"sv,     "CLOSE"sv,      "GETKEY"sv,   "GET"sv,       "NEW"sv,      "TAB("sv,
    "TO"sv,      "FN"sv,       "SPC("sv,       "THEN"sv,     "NOT"sv,       "STEP"sv,     "AND"sv,
    "OR"sv,      "SGN"sv,      "INT"sv,        "ABS"sv,      "USR"sv,       "FREAD#"sv,   "FREEZER"sv,
    "FRE"sv,     "POS"sv,      "SQR"sv,        "RND"sv,      "LOG10"sv,     "LOG2"sv,     "LOG"sv,
    "EXP"sv,     "COS"sv,      "SIN"sv,        "TAN"sv,      "ATN"sv,       "PEEK"sv,     "LEN"sv,
    "STR$"sv,    "VAL"sv,      "ASC"sv,        "CHR$"sv,     "LEFT$"sv,     "RIGHT$"sv,   "MID$"sv,
    "GO64"sv,    "GO"sv,       "RGRAPHIC"sv,   "RCOLOR"sv,   "JOY"sv,       "RPEN"sv,     "DECBIN"sv,
    "DEC"sv,     "HEX$"sv,     "ERR$"sv,       "INSTR"sv,    "ELSE"sv,      "RESUME"sv,   "TRAP"sv,
    "TRON"sv,    "TROFF"sv,    "SOUND"sv,      "VOL"sv,      "AUTO"sv,      "PUDEF"sv,    "GRAPHIC"sv,
    "PAINT"sv,   "CHARDEF"sv,  "CHAR"sv,       "BOX"sv,      "CIRCLE"sv,    "PASTE"sv,    "CUT"sv,
    "LINE"sv,    "MERGE"sv,    "COLOR"sv,      "SCNCLR"sv,   "XOR"sv,       "HELP"sv,     "DOPEN"sv,
    "DOT"sv,     "DO"sv,       "LOOP"sv,       "EXIT"sv,     "DIRECTORY"sv, "DIR"sv,      "DSAVE"sv,
    "DLOAD"sv,   "HEADER"sv,   "SCRATCH"sv,    "COLLECT"sv,  "COPY"sv,      "RENAME"sv,   "BACKUP"sv,
    "DELETE"sv,  "RENUMBER"sv, "KEY"sv,        "MONITOR"sv,  "USING"sv,     "UNTIL"sv,    "WHILE"sv,
    "POT"sv,     "BUMP"sv,     "LPEN"sv,       "RSPPOS"sv,   "RSPRITE"sv,   "RSPCOLOR"sv, "RWINDOW"sv,
    "POINTER"sv, "MOD"sv,      "PIXEL"sv,      "RPALETTE"sv, "RSPEED"sv,    "RPLAY"sv,    "WPEEK"sv,
    "BANK"sv,    "FILTER"sv,   "PLAY"sv,       "TEMPO"sv,    "MOVSPR"sv,    "SPRITE"sv,   "SPRCOLOR"sv,
    "RREG"sv,    "ENVELOPE"sv, "SLEEP"sv,      "CATALOG"sv,  "APPEND"sv,    "DCLOSE"sv,   "BSAVE"sv,
    "BLOAD"sv,   "RECORD"sv,   "CONCAT"sv,     "DVERIFY"sv,  "DCLEAR"sv,    "SPRSAV"sv,   "COLLISION"sv,
    "BEGIN"sv,   "BEND"sv,     "WINDOW"sv,     "BOOT"sv,     "WPOKE"sv,     "FWRITE#"sv,  "DMA"sv,
    "EDMA"sv,    "MEM"sv,      "OFF"sv,        "FAST"sv,     "SPEED"sv,     "TYPE"sv,     "BVERIFY"sv,
    "ECTORY"sv,  "ERASE"sv,    "FIND"sv,       "CHANGE"sv,   "SETBIT"sv,    "SET"sv,      "SCREEN"sv,
    "POLYGON"sv, "ELLIPSE"sv,  "VIEWPORT"sv,   "GCOPY"sv,    "PEN"sv,       "PALETTE"sv,  "DMODE"sv,
    "DPAT"sv,    "GENLOCK"sv,  "BACKGROUND"sv, "BORDER"sv,   "HIGHLIGHT"sv, "MOUSE"sv,    "RMOUSE"sv,
    "DISK"sv,    "CURSOR"sv,   "RCURSOR"sv,    "EDIT"sv,     "FONT"sv,      "FGOTO"sv,    "FGOSUB"sv,
    "MOUNT"sv,   "CHDIR"sv,    "INFO"sv,       "BIT"sv,      "UNLOCK"sv,    "LOCK"sv,     "MKDIR"sv,
    "VSYNC"sv,   "HASBIT"sv,   "STRBIN$"sv,    "RDISK"sv,    "RSPRSYS"sv,   "RPT$"sv,
};

static_assert(KEYWORDS_V2.size() == 68);
static_assert(KEYWORDS_BASIC65.size() == 223);

} // namespace

std::span<const std::string_view> keywords_v2() {
    return KEYWORDS_V2;
}
std::span<const std::string_view> keywords_basic65() {
    return KEYWORDS_BASIC65;
}

// Returns the length of the first table entry that matches at index, ignoring the case of the
// line, or nothing. No word boundary is required on either side, so OR is found at index 2 of
// SCORE.
std::optional<std::size_t> keyword_at(std::u32string_view line, std::size_t index,
                                      std::span<const std::string_view> keywords) {
    for (std::string_view keyword : keywords) {
        // Clamping index keeps the subtraction from wrapping when index lies beyond the end; the
        // remaining length is then 0 and each non-empty keyword is skipped. The check also keeps
        // line[index + k] in range below.
        if (keyword.size() > line.size() - std::min(index, line.size()))
            continue;
        bool match = true;
        for (std::size_t k = 0; k < keyword.size(); ++k) {
            if (to_upper(line[index + k]) != static_cast<char32_t>(keyword[k])) {
                match = false;
                break;
            }
        }
        if (match)
            return keyword.size();
    }
    return std::nullopt;
}

std::vector<Token> tokenize(std::u32string_view line, std::span<const std::string_view> keywords) {
    std::vector<Token> out;
    auto emit = [&](std::size_t s, std::size_t e, TokenKind k) {
        out.push_back(Token{CharOffset(s), CharOffset(e), k});
    };
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n && line[i] == U' ')
        ++i;
    // Digits that open the line are its line number and become a Label. Only blanks may stand
    // before them, and a line without a number is accepted as well.
    if (i < n && is_digit(line[i])) {
        std::size_t j = i;
        while (j < n && is_digit(line[j]))
            ++j;
        emit(i, j, TokenKind::Label);
        i = j;
    }
    // A digit right after a keyword starts a number even though a letter precedes it (FORI=1TO10).
    std::size_t keyword_end = std::u32string_view::npos;
    while (i < n) {
        const char32_t c = line[i];
        // Strings are taken first, so keywords inside quotes are not marked. An unclosed string
        // runs to the end of the line.
        if (c == U'"') {
            std::size_t j = i + 1;
            while (j < n && line[j] != U'"')
                ++j;
            j = j < n ? j + 1 : n;
            emit(i, j, TokenKind::String);
            i = j;
            continue;
        }
        if (auto length = keyword_at(line, i, keywords)) {
            const std::size_t end = i + *length;
            emit(i, end, TokenKind::Mnemonic);
            const std::u32string_view word = line.substr(i, *length);
            // keyword_at reports only a length, so the word is read back from the line. The size
            // test comes first and keeps the index accesses in range.
            const bool is_data = word.size() == 4 && to_upper(word[0]) == U'D' && to_upper(word[1]) == U'A' &&
                                 to_upper(word[2]) == U'T' && to_upper(word[3]) == U'A';
            const bool is_rem =
                word.size() == 3 && to_upper(word[0]) == U'R' && to_upper(word[1]) == U'E' && to_upper(word[2]) == U'M';
            // Progress here relies on the keyword being non-empty; a zero length would repeat the
            // same position forever.
            i = end;
            keyword_end = end;
            // DATA items are skipped without tokens, since unquoted text there may contain keyword
            // letters. The statement ends at a colon outside quotes: in DATA "A:B",2:PRINT the
            // scan stops at the second colon, and PRINT is found as usual.
            if (is_data) {
                bool quoted = false;
                while (i < n && (quoted || line[i] != U':')) {
                    if (line[i] == U'"')
                        quoted = !quoted;
                    ++i;
                }
            } else if (is_rem) {
                // Everything after REM is a comment, colons included. A bare REM at the end of the
                // line gets no empty Comment token.
                if (i < n)
                    emit(i, n, TokenKind::Comment);
                break;
            }
            continue;
        }
        // The short form of PRINT is not in the tables, so it is marked here. A number may follow
        // directly, because a question mark does not count as part of a name below.
        if (c == U'?') {
            emit(i, i + 1, TokenKind::Mnemonic);
            ++i;
            continue;
        }
        const char32_t previous = i > 0 ? line[i - 1] : 0;
        // Tells digits inside a variable name from the start of a number. In X12 the 1 follows a
        // letter and the 2 follows a digit, so both are passed over.
        const bool after_name =
            i != keyword_end && (is_letter(previous) || is_digit(previous) || previous == U'$' || previous == U'%');
        // A leading point counts only when a digit follows, so .5 is a number while a lone point
        // is skipped.
        if (!after_name && (is_digit(c) || (c == U'.' && i + 1 < n && is_digit(line[i + 1])))) {
            std::size_t j = i;
            while (j < n && is_digit(line[j]))
                ++j;
            if (j < n && line[j] == U'.') {
                ++j;
                while (j < n && is_digit(line[j]))
                    ++j;
            }
            if (j < n && (line[j] == U'E' || line[j] == U'e')) {
                // Looks ahead with k and moves j only when the exponent has a digit. In A=1ELSE
                // the number stays 1, and the E is left for the keyword ELSE in a dialect that has
                // it.
                std::size_t k = j + 1;
                if (k < n && (line[k] == U'+' || line[k] == U'-'))
                    ++k;
                if (k < n && is_digit(line[k])) {
                    while (k < n && is_digit(line[k]))
                        ++k;
                    j = k;
                }
            }
            emit(i, j, TokenKind::Number);
            i = j;
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace text::lang::basic::syntax
