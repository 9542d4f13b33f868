/*
 * Splits one line of 6502-family assembly into coloured tokens, with a dialect record deciding
 * which comments, labels, directives and mnemonics exist. The scan first settles what the line
 * start means, then hands each position to a step chosen by its first character, and that step
 * returns the next position. Text without a colour produces no token, so tokens can have gaps
 * between them. A block comment can span lines: the caller passes in whether the line starts
 * inside one and reads back whether it ends inside one.
 */
#include "lang/chars.hpp"
#include "text/lang/asm65xx/syntax.hpp"

namespace text::lang::asm65xx {
namespace {

using context::Token;
using context::TokenKind;
using namespace chars;

// Offsets are half-open and count UTF-32 characters, so the token for lda at the start of a line
// is 0 to 3.
void emit(LineTokens& out, std::size_t start, std::size_t end, TokenKind kind) {
    out.tokens.push_back(Token{CharOffset(start), CharOffset(end), kind});
}

// The result is the position just past the closing pair. Writing the test as i + 1 < size keeps an
// empty line from underflowing.
std::size_t find_block_end(std::u32string_view line, std::size_t from) {
    for (std::size_t i = from; i + 1 < line.size(); ++i)
        if (line[i] == U'*' && line[i + 1] == U'/')
            return i + 2;
    return std::u32string_view::npos;
}

// One pass over a line. Each step reads the token that starts at `i`, emits it when it is one the dialect
// colours, and returns where the next token may start; `line_done` when the rest of the line is a comment.
constexpr std::size_t line_done = std::u32string_view::npos;

// Lives for one line and owns nothing: the text, dialect and output must outlive it. It is filled
// by position, so line, d and out must stay the first three members in this order, with n computed
// from line. A step called at i has to return more than i, or the scan would not end.
struct Asm65xxLineScan {
    std::u32string_view line;
    const AsmDialect& d;
    LineTokens& out;
    std::size_t n = line.size();

    // Reading past the end gives 0, so a step can look one character ahead on the last one.
    char32_t at(std::size_t i) const { return i < n ? line[i] : 0; }

    // A line that goes on a block comment, or (in dialects with them) starts with an anonymous label.
    std::size_t line_start(bool starts_in_block_comment) {
        if (starts_in_block_comment) {
            std::size_t end = find_block_end(line, 0);
            if (end == std::u32string_view::npos) {
                // An empty line inside a comment gets no token, but the open state is still
                // carried on.
                if (n > 0)
                    emit(out, 0, n, TokenKind::Comment);
                out.ends_in_block_comment = true;
                return line_done;
            }
            emit(out, 0, end, TokenKind::Comment);
            return end;
        }
        if (!d.anonymous_labels)
            return 0;
        // A run of one sign counts as a label just when a space or the line end follows. In "  ++
        // lda" the label covers 2 to 4, while -1 or +- falls through and the line is scanned from
        // 0 in the ordinary way.
        std::size_t j = 0;
        while (j < n && is_space(line[j]))
            ++j;
        if (j < n && (line[j] == U'+' || line[j] == U'-')) {
            std::size_t k = j;
            while (k < n && line[k] == line[j])
                ++k;
            if (k == n || is_space(line[k])) {
                emit(out, j, k, TokenKind::Label);
                return k;
            }
        }
        return 0;
    }

    // `!` starts a directive in dialects that have them, else a label.
    std::size_t bang(std::size_t i) {
        const char32_t next = at(i + 1);
        if (!d.bang_directives.empty()) {
            if (i + 1 < n && (is_letter(next) || is_digit(next))) {
                std::size_t j = i + 1;
                while (j < n && (is_letter(line[j]) || is_digit(line[j])))
                    ++j;
                // An unknown name gets no colour but is still skipped as a whole, so that its
                // letters are not read as a mnemonic. For !byte the lookup sees the four letters
                // after the mark, and the token includes the mark.
                if (contains(d.bang_directives, lower_ascii(line.substr(i + 1, j - i - 1))))
                    emit(out, i, j, TokenKind::Directive);
                return j;
            }
            return i + 1;
        }
        if (i + 1 < n && (is_word_start(next) || next == U'+' || next == U'-')) {
            std::size_t j = word_end(line, i + 1);
            while (j < n && (line[j] == U'+' || line[j] == U'-'))
                ++j;
            if (j < n && line[j] == U':')
                ++j;
            emit(out, i, j, TokenKind::Label);
            return j;
        }
        return i + 1;
    }

    // The string ends at the next quote of the same kind, with no escapes, so a double quote may
    // stand inside single quotes. Without a closing quote it runs to the end of the line.
    std::size_t quoted(std::size_t i) {
        const char32_t c = line[i];
        std::size_t j = i + 1;
        while (j < n && line[j] != c)
            ++j;
        j = j < n ? j + 1 : n;
        emit(out, i, j, TokenKind::String);
        return j;
    }

    std::size_t hash(std::size_t i) {
        // The word after the sign is consumed whether or not it is a directive, so an immediate
        // operand with a mnemonic's name stays uncoloured. For #$20 just the sign is skipped, and
        // the number is read next.
        if (i + 1 < n && is_word_start(at(i + 1))) {
            std::size_t j = word_end(line, i + 1);
            if (!d.hash_directives.empty() && contains(d.hash_directives, lower_ascii(line.substr(i + 1, j - i - 1))))
                emit(out, i, j, TokenKind::Directive);
            return j;
        }
        return i + 1;
    }

    // A number after its radix sign: `$` hex, `%` binary, `&` octal; a sign without digits is skipped.
    std::size_t radix_number(std::size_t i) {
        const char32_t c = line[i];
        const char32_t next = at(i + 1);
        // The token starts at the sign, so $D020 is one token of five characters. In %12 it stops
        // after %1, and the 2 becomes a decimal number of its own.
        auto digits = [&](auto is_digit_of) {
            std::size_t j = i + 1;
            while (j < n && is_digit_of(line[j]))
                ++j;
            emit(out, i, j, TokenKind::Number);
            return j;
        };
        if (c == U'$' && is_hex_digit(next))
            return digits([](char32_t x) { return is_hex_digit(x); });
        if (c == U'%' && (next == U'0' || next == U'1'))
            return digits([](char32_t x) { return x == U'0' || x == U'1'; });
        if (c == U'&' && d.ampersand_octal && next >= U'0' && next <= U'7')
            return digits([](char32_t x) { return x >= U'0' && x <= U'7'; });
        return i + 1;
    }

    // `.word`: a directive in dialects that have dot directives, else a local label.
    std::size_t dot(std::size_t i) {
        std::size_t j = word_end(line, i + 1);
        // In a dialect with dot directives an unknown name is passed over without a token; the
        // label form takes a following colon into the token.
        if (!d.dot_directives.empty()) {
            if (contains(d.dot_directives, lower_ascii(line.substr(i + 1, j - i - 1))))
                emit(out, i, j, TokenKind::Directive);
        } else {
            if (j < n && line[j] == U':')
                ++j;
            emit(out, i, j, TokenKind::Label);
        }
        return j;
    }

    std::size_t slash(std::size_t i) {
        const char32_t next = at(i + 1);
        if (next == U'/' && d.slash_comments) {
            emit(out, i, n, TokenKind::Comment);
            return line_done;
        }
        if (next == U'*' && d.block_comments) {
            std::size_t end = find_block_end(line, i + 2);
            if (end == std::u32string_view::npos) {
                emit(out, i, n, TokenKind::Comment);
                out.ends_in_block_comment = true;
                return line_done;
            }
            emit(out, i, end, TokenKind::Comment);
            return end;
        }
        return i + 1;
    }

    std::size_t decimal(std::size_t i) {
        std::size_t j = i;
        while (j < n && is_digit(line[j]))
            ++j;
        // The point belongs to the number just when a digit follows: 1.5 is one token, while 1.
        // ends before the point.
        if (j + 1 < n && line[j] == U'.' && is_digit(line[j + 1])) {
            ++j;
            while (j < n && is_digit(line[j]))
                ++j;
        }
        emit(out, i, j, TokenKind::Number);
        return j;
    }

    // `@"…"` is a string and `@name` a label, in the dialects that have them.
    std::size_t at_sign(std::size_t i) {
        const char32_t next = at(i + 1);
        if (d.at_strings && next == U'"') {
            std::size_t j = i + 2;
            while (j < n && line[j] != U'"')
                j += line[j] == U'\\' ? 2 : 1;
            // An escape moves two characters and can step past the end when a backslash is last,
            // so the position is clamped to n.
            j = j < n ? j + 1 : n;
            emit(out, i, j, TokenKind::String);
            return j;
        }
        if (d.at_labels && i + 1 < n && is_word_start(next)) {
            std::size_t j = word_end(line, i + 1);
            if (j < n && line[j] == U':')
                ++j;
            emit(out, i, j, TokenKind::Label);
            return j;
        }
        return i + 1;
    }

    // A word is a label before `:`, else a mnemonic, an illegal one, or a label in column 0.
    std::size_t word(std::size_t i) {
        std::size_t j = word_end(line, i);
        if (j < n && line[j] == U':') {
            emit(out, i, j, TokenKind::Label);
        } else {
            // Lowering the word makes the lookup case-insensitive. Mnemonics are tried before the
            // column 0 rule, so lda at the start of a line stays a mnemonic, while lda: has
            // already become a label above. An unknown word elsewhere gets no token.
            const std::string lowered = lower_ascii(line.substr(i, j - i));
            if (contains(d.mnemonics, lowered))
                emit(out, i, j, TokenKind::Mnemonic);
            else if (contains(d.illegal_mnemonics, lowered))
                emit(out, i, j, TokenKind::IllegalMnemonic);
            else if (i == 0 && d.column0_labels)
                emit(out, i, j, TokenKind::Label);
        }
        return j;
    }

    // The first character alone picks the step. Spaces, operators and signs the dialect does not
    // use fall to the last line and are passed over one at a time.
    std::size_t token(std::size_t i) {
        const char32_t c = line[i];
        const char32_t next = at(i + 1);
        if (c == U'!')
            return bang(i);
        if (c == U'"' || c == U'\'')
            return quoted(i);
        if (c == U'#')
            return hash(i);
        if (c == U'$' || c == U'%' || c == U'&')
            return radix_number(i);
        if (c == U'.' && i + 1 < n && is_word_start(next))
            return dot(i);
        if (c == U'/')
            return slash(i);
        if (is_digit(c))
            return decimal(i);
        if (c == U';' && d.semicolon_comments) {
            emit(out, i, n, TokenKind::Comment);
            return line_done;
        }
        if (c == U'@')
            return at_sign(i);
        if (is_word_start(c))
            return word(i);
        return i + 1;
    }
};

} // namespace

LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment, const AsmDialect& d) {
    LineTokens out;
    Asm65xxLineScan scan{line, d, out};
    // The loop has no increment because each step returns the next position; line_done is the
    // largest size_t value and so ends it at once.
    for (std::size_t i = scan.line_start(starts_in_block_comment); i < scan.n;)
        i = scan.token(i);
    return out;
}

} // namespace text::lang::asm65xx

namespace text::lang::asm6502::syntax {
// The three wrappers differ just in the dialect they bind. Lines must be passed in order, with the
// end state of one given as the start state of the next.
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment) {
    return asm65xx::tokenize_line_with_state(line, starts_in_block_comment, asm65xx::ASM6502);
}
} // namespace text::lang::asm6502::syntax
namespace text::lang::asm45gs02::syntax {
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment) {
    return asm65xx::tokenize_line_with_state(line, starts_in_block_comment, asm65xx::ASM45GS02);
}
} // namespace text::lang::asm45gs02::syntax
namespace text::lang::acme6502::syntax {
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment) {
    return asm65xx::tokenize_line_with_state(line, starts_in_block_comment, asm65xx::ACME6502);
}
} // namespace text::lang::acme6502::syntax
