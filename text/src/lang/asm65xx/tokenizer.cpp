#include "lang/chars.hpp"
#include "text/lang/asm65xx/syntax.hpp"

namespace text::lang::asm65xx {
namespace {

using context::Token;
using context::TokenKind;
using namespace chars;

void emit(LineTokens& out, std::size_t start, std::size_t end, TokenKind kind) {
    out.tokens.push_back(Token{CharOffset(start), CharOffset(end), kind});
}

std::size_t find_block_end(std::u32string_view line, std::size_t from) {
    for (std::size_t i = from; i + 1 < line.size(); ++i)
        if (line[i] == U'*' && line[i + 1] == U'/')
            return i + 2;
    return std::u32string_view::npos;
}

} // namespace

LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment, const AsmDialect& d) {
    LineTokens out;
    const std::size_t n = line.size();
    std::size_t i = 0;

    if (starts_in_block_comment) {
        std::size_t end = find_block_end(line, 0);
        if (end == std::u32string_view::npos) {
            if (n > 0)
                emit(out, 0, n, TokenKind::Comment);
            out.ends_in_block_comment = true;
            return out;
        }
        emit(out, 0, end, TokenKind::Comment);
        i = end;
    } else if (d.anonymous_labels) {
        std::size_t j = 0;
        while (j < n && is_space(line[j]))
            ++j;
        if (j < n && (line[j] == U'+' || line[j] == U'-')) {
            std::size_t k = j;
            while (k < n && line[k] == line[j])
                ++k;
            if (k == n || is_space(line[k])) {
                emit(out, j, k, TokenKind::Label);
                i = k;
            }
        }
    }

    while (i < n) {
        const char32_t c = line[i];
        const char32_t next = i + 1 < n ? line[i + 1] : 0;
        if (c == U'!') {
            if (!d.bang_directives.empty()) {
                if (i + 1 < n && (is_letter(next) || is_digit(next))) {
                    std::size_t j = i + 1;
                    while (j < n && (is_letter(line[j]) || is_digit(line[j])))
                        ++j;
                    if (contains(d.bang_directives, lower_ascii(line.substr(i + 1, j - i - 1))))
                        emit(out, i, j, TokenKind::Directive);
                    i = j;
                } else {
                    ++i;
                }
            } else if (i + 1 < n && (is_word_start(next) || next == U'+' || next == U'-')) {
                std::size_t j = word_end(line, i + 1);
                while (j < n && (line[j] == U'+' || line[j] == U'-'))
                    ++j;
                if (j < n && line[j] == U':')
                    ++j;
                emit(out, i, j, TokenKind::Label);
                i = j;
            } else {
                ++i;
            }
        } else if (c == U'"' || c == U'\'') {
            std::size_t j = i + 1;
            while (j < n && line[j] != c)
                ++j;
            j = j < n ? j + 1 : n;
            emit(out, i, j, TokenKind::String);
            i = j;
        } else if (c == U'#') {
            if (i + 1 < n && is_word_start(next)) {
                std::size_t j = word_end(line, i + 1);
                if (!d.hash_directives.empty() &&
                    contains(d.hash_directives, lower_ascii(line.substr(i + 1, j - i - 1))))
                    emit(out, i, j, TokenKind::Directive);
                i = j;
            } else {
                ++i;
            }
        } else if (c == U'$' && is_hex_digit(next)) {
            std::size_t j = i + 1;
            while (j < n && is_hex_digit(line[j]))
                ++j;
            emit(out, i, j, TokenKind::Number);
            i = j;
        } else if (c == U'%' && (next == U'0' || next == U'1')) {
            std::size_t j = i + 1;
            while (j < n && (line[j] == U'0' || line[j] == U'1'))
                ++j;
            emit(out, i, j, TokenKind::Number);
            i = j;
        } else if (c == U'&' && d.ampersand_octal && next >= U'0' && next <= U'7') {
            std::size_t j = i + 1;
            while (j < n && line[j] >= U'0' && line[j] <= U'7')
                ++j;
            emit(out, i, j, TokenKind::Number);
            i = j;
        } else if (c == U'$' || c == U'%' || c == U'&') {
            ++i;
        } else if (c == U'.' && i + 1 < n && is_word_start(next)) {
            std::size_t j = word_end(line, i + 1);
            if (!d.dot_directives.empty()) {
                if (contains(d.dot_directives, lower_ascii(line.substr(i + 1, j - i - 1))))
                    emit(out, i, j, TokenKind::Directive);
            } else {
                if (j < n && line[j] == U':')
                    ++j;
                emit(out, i, j, TokenKind::Label);
            }
            i = j;
        } else if (c == U'/') {
            if (next == U'/' && d.slash_comments) {
                emit(out, i, n, TokenKind::Comment);
                return out;
            }
            if (next == U'*' && d.block_comments) {
                std::size_t end = find_block_end(line, i + 2);
                if (end == std::u32string_view::npos) {
                    emit(out, i, n, TokenKind::Comment);
                    out.ends_in_block_comment = true;
                    return out;
                }
                emit(out, i, end, TokenKind::Comment);
                i = end;
            } else {
                ++i;
            }
        } else if (is_digit(c)) {
            std::size_t j = i;
            while (j < n && is_digit(line[j]))
                ++j;
            if (j + 1 < n && line[j] == U'.' && is_digit(line[j + 1])) {
                ++j;
                while (j < n && is_digit(line[j]))
                    ++j;
            }
            emit(out, i, j, TokenKind::Number);
            i = j;
        } else if (c == U';' && d.semicolon_comments) {
            emit(out, i, n, TokenKind::Comment);
            return out;
        } else if (c == U'@') {
            if (d.at_strings && next == U'"') {
                std::size_t j = i + 2;
                while (j < n && line[j] != U'"')
                    j += line[j] == U'\\' ? 2 : 1;
                j = j < n ? j + 1 : n;
                emit(out, i, j, TokenKind::String);
                i = j;
            } else if (d.at_labels && i + 1 < n && is_word_start(next)) {
                std::size_t j = word_end(line, i + 1);
                if (j < n && line[j] == U':')
                    ++j;
                emit(out, i, j, TokenKind::Label);
                i = j;
            } else {
                ++i;
            }
        } else if (is_word_start(c)) {
            std::size_t j = word_end(line, i);
            if (j < n && line[j] == U':') {
                emit(out, i, j, TokenKind::Label);
            } else {
                const std::string word = lower_ascii(line.substr(i, j - i));
                if (contains(d.mnemonics, word))
                    emit(out, i, j, TokenKind::Mnemonic);
                else if (contains(d.illegal_mnemonics, word))
                    emit(out, i, j, TokenKind::IllegalMnemonic);
                else if (i == 0 && d.column0_labels)
                    emit(out, i, j, TokenKind::Label);
            }
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace text::lang::asm65xx

namespace text::lang::asm6502::syntax {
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
