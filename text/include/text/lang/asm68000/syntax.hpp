#pragma once

#include "text/lang/line_tokens.hpp"

#include <span>
#include <string_view>

namespace text::lang::asm68000::syntax {

std::vector<context::Token> tokenize_line(std::u32string_view line);

// Case-insensitive; a word with a size suffix (.b .d .l .p .q .s .w .x) also counts by its base.
bool is_mnemonic(std::string_view word);
bool is_directive(std::string_view word);

std::span<const std::string_view> mnemonics(); // the 374 entries, lower case, in table order
std::span<const std::string_view> directives();

} // namespace text::lang::asm68000::syntax
