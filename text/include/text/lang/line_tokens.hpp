#pragma once

#include "text/context/token.hpp"

#include <string_view>
#include <vector>

namespace text::lang {

// Tokens of one line (offsets are character indexes within the line) and whether the line ends inside an
// unterminated block comment.
struct LineTokens {
    std::vector<context::Token> tokens;
    bool ends_in_block_comment = false;
};

using LineTokenizer = LineTokens (*)(std::u32string_view line, bool starts_in_block_comment);

} // namespace text::lang
