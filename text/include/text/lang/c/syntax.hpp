#pragma once

#include "text/lang/line_tokens.hpp"

#include <span>
#include <string_view>

namespace text::lang::c::syntax {

// The line tokenizer behind the C content sniffer: keywords and known types as Mnemonic, vbcc extensions
// as IllegalMnemonic, preprocessor lines as Directive.
LineTokens tokenize_line_with_state(std::u32string_view line, bool starts_in_block_comment);

std::span<const std::string_view> keywords();

} // namespace text::lang::c::syntax

namespace text::lang::c {

bool is_known_type(std::string_view word);      // AmigaOS type names
bool is_known_extension(std::string_view word); // vbcc keywords
bool is_known_constant(std::string_view word);  // NULL TRUE FALSE
std::span<const std::string_view> known_extensions();

} // namespace text::lang::c
