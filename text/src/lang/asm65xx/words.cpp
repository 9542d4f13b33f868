/*
 * Holds the word lists for three 6502-family assembler dialects and bundles them with syntax
 * switches into AsmDialect constants. The lists are compile-time arrays private to this unit;
 * callers reach them through the span-returning functions or through a dialect that names them.
 * Directives are split by their prefix character, and documented mnemonics are kept apart from
 * undocumented ones. Two dialects share BANG_DIRECTIVES, and two share MNEMONICS_6502, so one edit
 * to either list changes both of its users. No lookup is done here.
 */
#include "text/lang/asm65xx/syntax.hpp"

#include <array>

namespace text::lang::asm65xx {
namespace {

using namespace std::string_view_literals;

// The documented instructions in lower case, used by ASM6502 and ACME6502 alike. The sv suffix
// matters: the array type is deduced from the entries, and plain literals would give an array of
// char pointers that cannot become a span of string_view.
constexpr std::array MNEMONICS_6502{
    "adc"sv, "and"sv, "asl"sv, "bcc"sv, "bcs"sv, "beq"sv, "bit"sv, "bmi"sv, "bne"sv, "bpl"sv, "brk"sv, "bvc"sv,
    "bvs"sv, "clc"sv, "cld"sv, "cli"sv, "clv"sv, "cmp"sv, "cpx"sv, "cpy"sv, "dec"sv, "dex"sv, "dey"sv, "eor"sv,
    "inc"sv, "inx"sv, "iny"sv, "jmp"sv, "jsr"sv, "lda"sv, "ldx"sv, "ldy"sv, "lsr"sv, "nop"sv, "ora"sv, "pha"sv,
    "php"sv, "pla"sv, "plp"sv, "rol"sv, "ror"sv, "rti"sv, "rts"sv, "sbc"sv, "sec"sv, "sed"sv, "sei"sv, "sta"sv,
    "stx"sv, "sty"sv, "tax"sv, "tay"sv, "tsx"sv, "txa"sv, "txs"sv, "tya"sv};

// Grouped by the CPU that introduced each instruction, which makes the total easy to check: 55 + 8
// + 32 + 34 + 2 + 14 = 145. The word asr is a documented instruction here, while both 6502
// dialects list it as an illegal one.
constexpr std::array MNEMONICS_45GS02{
    // the 6502 set without nop
    "adc"sv, "and"sv, "asl"sv, "bcc"sv, "bcs"sv, "beq"sv, "bit"sv, "bmi"sv, "bne"sv, "bpl"sv, "brk"sv, "bvc"sv, "bvs"sv,
    "clc"sv, "cld"sv, "cli"sv, "clv"sv, "cmp"sv, "cpx"sv, "cpy"sv, "dec"sv, "dex"sv, "dey"sv, "eor"sv, "inc"sv, "inx"sv,
    "iny"sv, "jmp"sv, "jsr"sv, "lda"sv, "ldx"sv, "ldy"sv, "lsr"sv, "ora"sv, "pha"sv, "php"sv, "pla"sv, "plp"sv, "rol"sv,
    "ror"sv, "rti"sv, "rts"sv, "sbc"sv, "sec"sv, "sed"sv, "sei"sv, "sta"sv, "stx"sv, "sty"sv, "tax"sv, "tay"sv, "tsx"sv,
    "txa"sv, "txs"sv, "tya"sv,
    // 65C02
    "bra"sv, "phx"sv, "phy"sv, "plx"sv, "ply"sv, "stz"sv, "trb"sv, "tsb"sv,
    // R65C02
    "bbr0"sv, "bbr1"sv, "bbr2"sv, "bbr3"sv, "bbr4"sv, "bbr5"sv, "bbr6"sv, "bbr7"sv, "bbs0"sv, "bbs1"sv, "bbs2"sv,
    "bbs3"sv, "bbs4"sv, "bbs5"sv, "bbs6"sv, "bbs7"sv, "rmb0"sv, "rmb1"sv, "rmb2"sv, "rmb3"sv, "rmb4"sv, "rmb5"sv,
    "rmb6"sv, "rmb7"sv, "smb0"sv, "smb1"sv, "smb2"sv, "smb3"sv, "smb4"sv, "smb5"sv, "smb6"sv, "smb7"sv,
    // 65CE02
    "asr"sv, "asw"sv, "bru"sv, "bsr"sv, "cle"sv, "cpz"sv, "dew"sv, "dez"sv, "inw"sv, "inz"sv, "lbcc"sv, "lbcs"sv,
    "lbeq"sv, "lbmi"sv, "lbne"sv, "lbpl"sv, "lbra"sv, "lbru"sv, "lbvc"sv, "lbvs"sv, "ldz"sv, "neg"sv, "phw"sv, "phz"sv,
    "plz"sv, "row"sv, "rtn"sv, "see"sv, "tab"sv, "taz"sv, "tba"sv, "tsy"sv, "tys"sv, "tza"sv,
    // 4502
    "eom"sv, "map"sv,
    // MEGA65 Q instructions
    "adcq"sv, "andq"sv, "aslq"sv, "cpq"sv, "deq"sv, "eorq"sv, "inq"sv, "ldq"sv, "lsrq"sv, "orq"sv, "rolq"sv, "rorq"sv,
    "sbcq"sv, "stq"sv};

// Alternative names of the same opcode are separate entries, because the table has no notion of
// aliases: isc, ins and isb all name one instruction. No entry also appears in MNEMONICS_6502, so
// a word is either legal or illegal, not both.
constexpr std::array ILLEGAL_6502{"ahx"sv, "sha"sv, "alr"sv, "asr"sv, "anc"sv, "anc2"sv, "arr"sv,  "axs"sv,
                                  "sbx"sv, "dcp"sv, "dcm"sv, "isc"sv, "ins"sv, "isb"sv,  "las"sv,  "lae"sv,
                                  "lds"sv, "lax"sv, "lxa"sv, "rla"sv, "rra"sv, "sax"sv,  "sbc2"sv, "shx"sv,
                                  "shy"sv, "slo"sv, "sre"sv, "tas"sv, "shs"sv, "xaa"sv,  "ane"sv};

// ACME's undocumented opcodes; alr, which ACME also accepts (as a name of asr), is listed with them.
constexpr std::array ILLEGAL_ACME{"alr"sv, "anc"sv, "ane"sv, "arr"sv, "asr"sv, "dcp"sv, "dop"sv, "isc"sv,
                                  "jam"sv, "las"sv, "lax"sv, "lxa"sv, "rla"sv, "rra"sv, "sax"sv, "sbx"sv,
                                  "sha"sv, "shx"sv, "shy"sv, "slo"sv, "sre"sv, "tas"sv, "top"sv};

// Entries are stored without the leading dot. Four of them (define, if, import, importonce) also
// occur in HASH_DIRECTIVES, so a lookup has to pick the list by the prefix character before it
// compares the word.
constexpr std::array DOT_DIRECTIVES{
    "align"sv,      "assert"sv,        "asserterror"sv, "break"sv,    "by"sv,       "byte"sv,
    "const"sv,      "cpu"sv,           "define"sv,      "disk"sv,     "dw"sv,       "dword"sv,
    "encoding"sv,   "enum"sv,          "error"sv,       "errorif"sv,  "eval"sv,     "file"sv,
    "filemodify"sv, "filenamespace"sv, "fill"sv,        "fillword"sv, "for"sv,      "function"sv,
    "if"sv,         "import"sv,        "importonce"sv,  "label"sv,    "lohifill"sv, "macro"sv,
    "memblock"sv,   "modify"sv,        "namespace"sv,   "pc"sv,       "plugin"sv,   "print"sv,
    "printnow"sv,   "pseudocommand"sv, "pseudopc"sv,    "return"sv,   "segment"sv,  "segmentdef"sv,
    "segmentout"sv, "struct"sv,        "te"sv,          "text"sv,     "var"sv,      "while"sv,
    "wo"sv,         "word"sv,          "zp"sv};

// Stored without the hash sign. The words elif, else and endif are found only in this list; the
// dot list has if but none of these three.
constexpr std::array HASH_DIRECTIVES{"define"sv, "elif"sv,     "else"sv,       "endif"sv, "if"sv,
                                     "import"sv, "importif"sv, "importonce"sv, "undef"sv};

// Stored without the exclamation mark. Some entries are nothing but digits, such as 08 and 16, so
// code that reads a directive name after the mark cannot insist on a letter first.
constexpr std::array BANG_DIRECTIVES{
    "08"sv,     "16"sv,      "24"sv,      "32"sv,    "8"sv,       "addr"sv,       "address"sv,   "al"sv,
    "align"sv,  "as"sv,      "be16"sv,    "be24"sv,  "be32"sv,    "bin"sv,        "binary"sv,    "by"sv,
    "byte"sv,   "cbm"sv,     "convtab"sv, "cpu"sv,   "ct"sv,      "do"sv,         "endoffile"sv, "eof"sv,
    "error"sv,  "fi"sv,      "fill"sv,    "for"sv,   "h"sv,       "hex"sv,        "if"sv,        "ifdef"sv,
    "ifndef"sv, "initmem"sv, "le16"sv,    "le24"sv,  "le32"sv,    "macro"sv,      "pet"sv,       "pseudopc"sv,
    "raw"sv,    "realpc"sv,  "rl"sv,      "rs"sv,    "scr"sv,     "scrxor"sv,     "serious"sv,   "set"sv,
    "skip"sv,   "sl"sv,      "source"sv,  "src"sv,   "subzone"sv, "symbollist"sv, "sz"sv,        "text"sv,
    "to"sv,     "tx"sv,      "warn"sv,    "while"sv, "wo"sv,      "word"sv,       "xor"sv,       "zn"sv,
    "zone"sv};

// The array sizes are deduced from the initializers, so an entry dropped or added by accident
// would otherwise go unnoticed. A deliberate change to a list must update its count here too, or
// the build stops.
static_assert(MNEMONICS_6502.size() == 56);
static_assert(MNEMONICS_45GS02.size() == 145);
static_assert(ILLEGAL_6502.size() == 31);
static_assert(ILLEGAL_ACME.size() == 23);
static_assert(DOT_DIRECTIVES.size() == 51);
static_assert(HASH_DIRECTIVES.size() == 9);
static_assert(BANG_DIRECTIVES.size() == 65);

} // namespace

// This and the six accessors below return views, not copies. The arrays have static storage, so a
// span stays valid for the whole run and the caller frees nothing.
std::span<const std::string_view> mnemonics_6502() {
    return MNEMONICS_6502;
}
std::span<const std::string_view> mnemonics_45gs02() {
    return MNEMONICS_45GS02;
}
std::span<const std::string_view> illegal_mnemonics_6502() {
    return ILLEGAL_6502;
}
std::span<const std::string_view> illegal_mnemonics_acme() {
    return ILLEGAL_ACME;
}
std::span<const std::string_view> dot_directives() {
    return DOT_DIRECTIVES;
}
std::span<const std::string_view> hash_directives() {
    return HASH_DIRECTIVES;
}
std::span<const std::string_view> bang_directives() {
    return BANG_DIRECTIVES;
}

// The only dialect here with dot and hash directives, at-sign strings and block comments. A
// semicolon does not start a comment in it.
const AsmDialect ASM6502{
    .dot_directives = DOT_DIRECTIVES,
    .hash_directives = HASH_DIRECTIVES,
    .bang_directives = {},
    .mnemonics = MNEMONICS_6502,
    .illegal_mnemonics = ILLEGAL_6502,
    .semicolon_comments = false,
    .slash_comments = true,
    .block_comments = true,
    .ampersand_octal = false,
    .at_strings = true,
    .at_labels = false,
    .column0_labels = false,
    .anonymous_labels = false,
};

// Differs from ASM6502 in every switch except slash_comments, and takes its illegal opcodes from
// ILLEGAL_ACME, which adds dop, jam and top but lacks names such as ahx and xaa.
const AsmDialect ACME6502{
    .dot_directives = {},
    .hash_directives = {},
    .bang_directives = BANG_DIRECTIVES,
    .mnemonics = MNEMONICS_6502,
    .illegal_mnemonics = ILLEGAL_ACME,
    .semicolon_comments = true,
    .slash_comments = true,
    .block_comments = false,
    .ampersand_octal = true,
    .at_strings = false,
    .at_labels = true,
    .column0_labels = true,
    .anonymous_labels = true,
};

// Same directives and switches as ACME6502; only the two mnemonic lists differ. The illegal list
// is empty, so asr is known here solely as a regular mnemonic.
const AsmDialect ASM45GS02{
    .dot_directives = {},
    .hash_directives = {},
    .bang_directives = BANG_DIRECTIVES,
    .mnemonics = MNEMONICS_45GS02,
    .illegal_mnemonics = {},
    .semicolon_comments = true,
    .slash_comments = true,
    .block_comments = false,
    .ampersand_octal = true,
    .at_strings = false,
    .at_labels = true,
    .column0_labels = true,
    .anonymous_labels = true,
};

} // namespace text::lang::asm65xx
