#pragma once

// Hover help and the built-in reference pages of the retro languages and of vbcc's C extensions. Pages
// and hover answers come from the same constant tables.

#include "text/lang/language.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace text::lang {

struct Instruction6502Mode {
    std::string_view mode;
    std::string_view opcode;
    std::string_view cycles;
    std::uint8_t bytes = 0;
};

struct Instruction6502 {
    std::string_view name;
    std::string_view summary;
    std::string_view flags; // N V B D I Z C
    std::span<const Instruction6502Mode> modes;
};

struct Described {
    std::string_view name;
    std::string_view description;
};

struct Instruction45gs02 {
    std::string name; // lower case
    std::string summary;
    std::string generation;
    std::string flags; // N V E B D I Z C, empty when not documented
};

struct Instruction68000 {
    std::string name;
    std::string summary;
    std::string_view since;
    std::string_view flags; // X N Z V C, empty for none
};

struct Keyword {
    std::string_view keyword;
    std::string_view summary;
    std::string_view category;
};

namespace asm6502::help {
const Instruction6502* describe_mnemonic(std::string_view word);
const Described* describe_illegal(std::string_view word);
std::optional<Hover> hover(context::TokenKind kind, std::string_view text);
const std::string& instruction_set_page();
std::span<const Instruction6502> instructions();
std::span<const Described> illegal_opcodes();
} // namespace asm6502::help

namespace acme6502::help {
std::optional<Hover> hover(context::TokenKind kind, std::string_view text);
}

namespace asm45gs02::help {
std::optional<Instruction45gs02> describe_mnemonic(std::string_view word);
std::optional<Hover> hover(context::TokenKind kind, std::string_view text);
const std::string& instruction_set_page();
} // namespace asm45gs02::help

namespace asm68000::help {
std::optional<Instruction68000> describe_mnemonic(std::string_view word);
std::optional<Hover> hover(context::TokenKind kind, std::string_view text);
const std::string& instruction_set_page();
} // namespace asm68000::help

namespace basic::help {
const Keyword* describe_keyword(std::string_view word);
const Keyword* describe_keyword_basic65(std::string_view word);
std::optional<Hover> hover(context::TokenKind kind, std::string_view text);
std::optional<Hover> hover_basic65(context::TokenKind kind, std::string_view text);
const std::string& keyword_page();
const std::string& keyword_page_basic65();
} // namespace basic::help

namespace c::help {
const Described* describe_extension(std::string_view word);
std::optional<Hover> hover(context::TokenKind kind, std::string_view text);
} // namespace c::help

} // namespace text::lang
