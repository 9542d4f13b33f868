/*
 * Declares one yes-or-no test for each supported language, taking the text as a span of lines; the
 * general 65xx test also needs the dialect to test against.
 */
#pragma once

#include "text/lang/asm65xx/syntax.hpp"

#include <span>
#include <string_view>

namespace text::lang::sniff {

bool asm65xx(std::span<const std::string_view> lines, const asm65xx::AsmDialect& dialect);
bool asm6502(std::span<const std::string_view> lines);
bool asm45gs02(std::span<const std::string_view> lines);
bool acme6502(std::span<const std::string_view> lines);
bool asm68000(std::span<const std::string_view> lines);
bool basic_v2(std::span<const std::string_view> lines);
bool basic65(std::span<const std::string_view> lines);
bool c(std::span<const std::string_view> lines);

} // namespace text::lang::sniff
