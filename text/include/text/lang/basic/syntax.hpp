#pragma once

#include "text/lang/line_tokens.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace text::lang::basic::syntax {

// Upper case; a keyword stands before every shorter keyword that is its prefix.
std::span<const std::string_view> keywords_v2();
std::span<const std::string_view> keywords_basic65();

std::vector<context::Token> tokenize(std::u32string_view line, std::span<const std::string_view> keywords);

// The length of the first keyword of the list that matches at `index` (lower-case letters taken as upper).
std::optional<std::size_t> keyword_at(std::u32string_view line, std::size_t index,
                                      std::span<const std::string_view> keywords);

} // namespace text::lang::basic::syntax
