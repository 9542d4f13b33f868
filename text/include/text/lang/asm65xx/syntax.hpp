/*
 * Splits assembly source into tokens one line at a time, with the dialects' differences held as
 * data: word lists and switches in a descriptor handed to one shared entry point. Block comments
 * can span lines, so each call takes the state the line above ended in.
 */
#pragma once

// The line tokenizer of the three 65xx assembly dialects, driven by a dialect descriptor.

#include "text/lang/line_tokens.hpp"

#include <span>
#include <string_view>

namespace text::lang::asm65xx {

// The spans do not own their words: the arrays behind them must outlive the descriptor. A list or
// switch left out of an initializer is empty or off.
struct AsmDialect {
    std::span<const std::string_view> dot_directives;
    std::span<const std::string_view> hash_directives;
    std::span<const std::string_view> bang_directives;
    std::span<const std::string_view> mnemonics;
    std::span<const std::string_view> illegal_mnemonics;
    bool semicolon_comments = false;
    bool slash_comments = false;
    bool block_comments = false;
    bool ampersand_octal = false;
    bool at_strings = false;
    bool at_labels = false;
    bool column0_labels = false;
    bool anonymous_labels = false;
};

extern const AsmDialect ASM6502; // KickAssembler syntax
extern const AsmDialect ACME6502;
extern const AsmDialect ASM45GS02; // ACME syntax

// The word lists, lower case, in their documented order.
std::span<const std::string_view> mnemonics_6502();
std::span<const std::string_view> mnemonics_45gs02();
std::span<const std::string_view> illegal_mnemonics_6502();
std::span<const std::string_view> illegal_mnemonics_acme();
std::span<const std::string_view> dot_directives();
std::span<const std::string_view> hash_directives();
std::span<const std::string_view> bang_directives();

// Pass the previous line's `ends_in_block_comment`, and false for the first line; when an edit
// flips that value, the lines below need tokenizing again.
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment, const AsmDialect& dialect);

} // namespace text::lang::asm65xx

namespace text::lang::asm6502::syntax {
// Without a dialect parameter the signature fits `LineTokenizer`, the pointer
// `outline::asm65xx::labels` takes.
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment);
}
namespace text::lang::asm45gs02::syntax {
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment);
}
namespace text::lang::acme6502::syntax {
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment);
}
