/*
 * Splits one line of 68000 assembler source into coloured tokens and tells whether a word is a
 * mnemonic or a directive. The tokenizer walks the line once from left to right and lets the first
 * character of each piece choose the branch; words are narrowed to ASCII and checked against the
 * two tables. Column 0 carries meaning: it decides about star comments, dot labels and labels
 * without a colon. No state passes from one line to the next, so each call stands alone.
 */
#include "lang/chars.hpp"
#include "text/lang/asm68000/syntax.hpp"

#include <array>

namespace text::lang::asm68000::syntax {
namespace {

using namespace std::string_view_literals;
using context::Token;
using context::TokenKind;
using namespace chars;

// Entries must be lower case, because in_table lowers the word before it compares. None carries a
// size suffix; in_table strips that, so add covers add.b, add.w and add.l.
constexpr std::array MNEMONICS{
    "abcd"sv,     "add"sv,      "adda"sv,     "addi"sv,      "addq"sv,     "addx"sv,     "and"sv,      "andi"sv,
    "asl"sv,      "asr"sv,      "bcc"sv,      "bchg"sv,      "bclr"sv,     "bcs"sv,      "beq"sv,      "bfchg"sv,
    "bfclr"sv,    "bfexts"sv,   "bfextu"sv,   "bfffo"sv,     "bfins"sv,    "bfset"sv,    "bftst"sv,    "bge"sv,
    "bgt"sv,      "bhi"sv,      "bhs"sv,      "bkpt"sv,      "ble"sv,      "blo"sv,      "bls"sv,      "blt"sv,
    "bmi"sv,      "bne"sv,      "bpl"sv,      "bra"sv,       "bset"sv,     "bsr"sv,      "btst"sv,     "bvc"sv,
    "bvs"sv,      "callm"sv,    "cas"sv,      "cas2"sv,      "chk"sv,      "chk2"sv,     "cinva"sv,    "cinvl"sv,
    "cinvp"sv,    "clr"sv,      "cmp"sv,      "cmp2"sv,      "cmpa"sv,     "cmpi"sv,     "cmpm"sv,     "cpusha"sv,
    "cpushl"sv,   "cpushp"sv,   "dbcc"sv,     "dbcs"sv,      "dbeq"sv,     "dbf"sv,      "dbge"sv,     "dbgt"sv,
    "dbhi"sv,     "dbhs"sv,     "dble"sv,     "dblo"sv,      "dbls"sv,     "dblt"sv,     "dbmi"sv,     "dbne"sv,
    "dbpl"sv,     "dbra"sv,     "dbt"sv,      "dbvc"sv,      "dbvs"sv,     "divs"sv,     "divsl"sv,    "divu"sv,
    "divul"sv,    "eor"sv,      "eori"sv,     "exg"sv,       "ext"sv,      "extb"sv,     "fabs"sv,     "facos"sv,
    "fadd"sv,     "fasin"sv,    "fatan"sv,    "fatanh"sv,    "fbeq"sv,     "fbf"sv,      "fbge"sv,     "fbgl"sv,
    "fbgle"sv,    "fbgt"sv,     "fble"sv,     "fblt"sv,      "fbne"sv,     "fbnge"sv,    "fbngl"sv,    "fbngle"sv,
    "fbngt"sv,    "fbnle"sv,    "fbnlt"sv,    "fboge"sv,     "fbogl"sv,    "fbogt"sv,    "fbole"sv,    "fbolt"sv,
    "fbor"sv,     "fbseq"sv,    "fbsf"sv,     "fbsne"sv,     "fbst"sv,     "fbt"sv,      "fbueq"sv,    "fbuge"sv,
    "fbugt"sv,    "fbule"sv,    "fbult"sv,    "fbun"sv,      "fcmp"sv,     "fcos"sv,     "fcosh"sv,    "fdabs"sv,
    "fdadd"sv,    "fdbeq"sv,    "fdbf"sv,     "fdbge"sv,     "fdbgl"sv,    "fdbgle"sv,   "fdbgt"sv,    "fdble"sv,
    "fdblt"sv,    "fdbne"sv,    "fdbnge"sv,   "fdbngl"sv,    "fdbngle"sv,  "fdbngt"sv,   "fdbnle"sv,   "fdbnlt"sv,
    "fdboge"sv,   "fdbogl"sv,   "fdbogt"sv,   "fdbole"sv,    "fdbolt"sv,   "fdbor"sv,    "fdbra"sv,    "fdbseq"sv,
    "fdbsf"sv,    "fdbsne"sv,   "fdbst"sv,    "fdbt"sv,      "fdbueq"sv,   "fdbuge"sv,   "fdbugt"sv,   "fdbule"sv,
    "fdbult"sv,   "fdbun"sv,    "fddiv"sv,    "fdiv"sv,      "fdmove"sv,   "fdmul"sv,    "fdneg"sv,    "fdsqrt"sv,
    "fdsub"sv,    "fetox"sv,    "fetoxm1"sv,  "fgetexp"sv,   "fgetman"sv,  "fint"sv,     "fintrz"sv,   "flog10"sv,
    "flog2"sv,    "flogn"sv,    "flognp1"sv,  "fmod"sv,      "fmove"sv,    "fmovecr"sv,  "fmovem"sv,   "fmul"sv,
    "fneg"sv,     "fnop"sv,     "frem"sv,     "frestore"sv,  "fsabs"sv,    "fsadd"sv,    "fsave"sv,    "fscale"sv,
    "fsdiv"sv,    "fseq"sv,     "fsf"sv,      "fsge"sv,      "fsgl"sv,     "fsgldiv"sv,  "fsgle"sv,    "fsglmul"sv,
    "fsgt"sv,     "fsin"sv,     "fsincos"sv,  "fsinh"sv,     "fsle"sv,     "fslt"sv,     "fsmove"sv,   "fsmul"sv,
    "fsne"sv,     "fsneg"sv,    "fsnge"sv,    "fsngl"sv,     "fsngle"sv,   "fsngt"sv,    "fsnle"sv,    "fsnlt"sv,
    "fsoge"sv,    "fsogl"sv,    "fsogt"sv,    "fsole"sv,     "fsolt"sv,    "fsor"sv,     "fsqrt"sv,    "fsseq"sv,
    "fssf"sv,     "fssne"sv,    "fssqrt"sv,   "fsst"sv,      "fssub"sv,    "fst"sv,      "fsub"sv,     "fsueq"sv,
    "fsuge"sv,    "fsugt"sv,    "fsule"sv,    "fsult"sv,     "fsun"sv,     "ftan"sv,     "ftanh"sv,    "ftentox"sv,
    "ftrapeq"sv,  "ftrapf"sv,   "ftrapge"sv,  "ftrapgl"sv,   "ftrapgle"sv, "ftrapgt"sv,  "ftraple"sv,  "ftraplt"sv,
    "ftrapne"sv,  "ftrapnge"sv, "ftrapngl"sv, "ftrapngle"sv, "ftrapngt"sv, "ftrapnle"sv, "ftrapnlt"sv, "ftrapoge"sv,
    "ftrapogl"sv, "ftrapogt"sv, "ftrapole"sv, "ftrapolt"sv,  "ftrapor"sv,  "ftrapseq"sv, "ftrapsf"sv,  "ftrapsne"sv,
    "ftrapst"sv,  "ftrapt"sv,   "ftrapueq"sv, "ftrapuge"sv,  "ftrapugt"sv, "ftrapule"sv, "ftrapult"sv, "ftrapun"sv,
    "ftst"sv,     "ftwotox"sv,  "illegal"sv,  "jmp"sv,       "jsr"sv,      "lea"sv,      "line_a"sv,   "line_f"sv,
    "linea"sv,    "linef"sv,    "link"sv,     "lsl"sv,       "lsr"sv,      "move"sv,     "move16"sv,   "movea"sv,
    "movec"sv,    "movem"sv,    "movep"sv,    "moveq"sv,     "moves"sv,    "muls"sv,     "mulu"sv,     "nbcd"sv,
    "neg"sv,      "negx"sv,     "nop"sv,      "not"sv,       "or"sv,       "ori"sv,      "pack"sv,     "pea"sv,
    "pflush"sv,   "pflusha"sv,  "pflushan"sv, "pflushn"sv,   "ploadr"sv,   "ploadw"sv,   "pmove"sv,    "pmovefd"sv,
    "ptestr"sv,   "ptestw"sv,   "reset"sv,    "rol"sv,       "ror"sv,      "roxl"sv,     "roxr"sv,     "rtd"sv,
    "rte"sv,      "rtm"sv,      "rtr"sv,      "rts"sv,       "sbcd"sv,     "scc"sv,      "scs"sv,      "seq"sv,
    "sf"sv,       "sge"sv,      "sgt"sv,      "shi"sv,       "shs"sv,      "sle"sv,      "slo"sv,      "sls"sv,
    "slt"sv,      "smi"sv,      "sne"sv,      "spl"sv,       "st"sv,       "stop"sv,     "sub"sv,      "suba"sv,
    "subi"sv,     "subq"sv,     "subx"sv,     "svc"sv,       "svs"sv,      "swap"sv,     "tas"sv,      "trap"sv,
    "trapcc"sv,   "trapcs"sv,   "trapeq"sv,   "trapf"sv,     "trapge"sv,   "trapgt"sv,   "traphi"sv,   "traphs"sv,
    "traple"sv,   "traplo"sv,   "trapls"sv,   "traplt"sv,    "trapmi"sv,   "trapne"sv,   "trappl"sv,   "trapt"sv,
    "trapv"sv,    "trapvc"sv,   "trapvs"sv,   "tst"sv,       "unlk"sv,     "unpk"sv,
};

// Dotted forms such as dc.b are listed although their base word is listed as well, so whoever
// reads directives() sees them spelled out. Recognition does not depend on them: dr.q is not
// listed, yet it is accepted through dr.
constexpr std::array DIRECTIVES{
    "align"sv,       "assert"sv,   "auto"sv,      "blk"sv,        "blk.b"sv,      "blk.d"sv,  "blk.l"sv,   "blk.p"sv,
    "blk.q"sv,       "blk.s"sv,    "blk.w"sv,     "blk.x"sv,      "bss"sv,        "bss_c"sv,  "bss_f"sv,   "cargs"sv,
    "clrfo"sv,       "clrso"sv,    "cnop"sv,      "code"sv,       "code_c"sv,     "code_f"sv, "comm"sv,    "comment"sv,
    "cseg"sv,        "data"sv,     "data_c"sv,    "data_f"sv,     "db"sv,         "dc"sv,     "dc.b"sv,    "dc.d"sv,
    "dc.l"sv,        "dc.p"sv,     "dc.q"sv,      "dc.s"sv,       "dc.w"sv,       "dc.x"sv,   "dcb"sv,     "dcb.b"sv,
    "dcb.d"sv,       "dcb.l"sv,    "dcb.p"sv,     "dcb.q"sv,      "dcb.s"sv,      "dcb.w"sv,  "dcb.x"sv,   "debug"sv,
    "dl"sv,          "dr"sv,       "dr.b"sv,      "dr.l"sv,       "dr.w"sv,       "ds"sv,     "ds.b"sv,    "ds.d"sv,
    "ds.l"sv,        "ds.p"sv,     "ds.q"sv,      "ds.s"sv,       "ds.w"sv,       "ds.x"sv,   "dseg"sv,    "dsource"sv,
    "dw"sv,          "dx"sv,       "dx.b"sv,      "dx.d"sv,       "dx.l"sv,       "dx.p"sv,   "dx.q"sv,    "dx.s"sv,
    "dx.w"sv,        "dx.x"sv,     "echo"sv,      "einline"sv,    "elif"sv,       "else"sv,   "elseif"sv,  "end"sv,
    "endc"sv,        "endif"sv,    "endm"sv,      "endr"sv,       "entry"sv,      "erem"sv,   "estruct"sv, "even"sv,
    "export"sv,      "extrn"sv,    "fail"sv,      "fo"sv,         "fo.b"sv,       "fo.d"sv,   "fo.l"sv,    "fo.p"sv,
    "fo.q"sv,        "fo.s"sv,     "fo.w"sv,      "fo.x"sv,       "global"sv,     "idnt"sv,   "if"sv,      "if1"sv,
    "if2"sv,         "ifb"sv,      "ifc"sv,       "ifd"sv,        "ifeq"sv,       "ifge"sv,   "ifgt"sv,    "ifle"sv,
    "iflt"sv,        "ifmacrod"sv, "ifmacrond"sv, "ifmi"sv,       "ifnb"sv,       "ifnc"sv,   "ifnd"sv,    "ifne"sv,
    "ifp1"sv,        "ifpl"sv,     "image"sv,     "import"sv,     "incbin"sv,     "incdir"sv, "include"sv, "inline"sv,
    "jumperr"sv,     "jumpptr"sv,  "list"sv,      "llen"sv,       "load"sv,       "local"sv,  "macro"sv,   "mask2"sv,
    "mexit"sv,       "module"sv,   "msource"sv,   "nolist"sv,     "nopage"sv,     "nref"sv,   "odd"sv,     "offset"sv,
    "org"sv,         "output"sv,   "page"sv,      "plen"sv,       "popsection"sv, "printt"sv, "printv"sv,  "public"sv,
    "pushsection"sv, "rem"sv,      "rept"sv,      "rorg"sv,       "rs"sv,         "rs.b"sv,   "rs.d"sv,    "rs.l"sv,
    "rs.p"sv,        "rs.q"sv,     "rs.s"sv,      "rs.w"sv,       "rs.x"sv,       "rseven"sv, "rsreset"sv, "rsset"sv,
    "section"sv,     "setfo"sv,    "setso"sv,     "showoffset"sv, "so"sv,         "so.b"sv,   "so.d"sv,    "so.l"sv,
    "so.p"sv,        "so.q"sv,     "so.s"sv,      "so.w"sv,       "so.x"sv,       "spc"sv,    "struct"sv,  "symdebug"sv,
    "text"sv,        "ttl"sv,      "vdebug"sv,    "weak"sv,       "xdef"sv,       "xref"sv,   "xref.l"sv,
};

// Deduced sizes are pinned, so a change to either table must be matched here.
static_assert(MNEMONICS.size() == 374);
static_assert(DIRECTIVES.size() == 191);

// Expects a lower-case letter; in_table calls it only on text that is already lowered.
bool is_size_letter(char c) {
    switch (c) {
    case 'b':
    case 'd':
    case 'l':
    case 'p':
    case 'q':
    case 's':
    case 'w':
    case 'x':
        return true;
    default:
        return false;
    }
}

bool in_table(std::span<const std::string_view> table, std::string_view word) {
    const std::string lower = lower_ascii(word);
    if (contains(table, lower))
        return true;
    const auto dot = lower.find('.');
    if (dot == std::string::npos)
        return false;
    // These views point into lower, so they must not outlive this function.
    const std::string_view rest = std::string_view(lower).substr(dot + 1);
    return rest.size() == 1 && is_size_letter(rest[0]) && contains(table, std::string_view(lower).substr(0, dot));
}

// Replaces each character outside ASCII with 0x7F, which occurs in no table entry. A bare cast
// would keep only the low byte: U+0161 would turn into 0x61, the letter a, and a foreign word
// could pass for a mnemonic.
std::string narrow(std::u32string_view word) {
    std::string out;
    for (char32_t c : word)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
    return out;
}

} // namespace

std::span<const std::string_view> mnemonics() {
    return MNEMONICS;
}
std::span<const std::string_view> directives() {
    return DIRECTIVES;
}
bool is_mnemonic(std::string_view word) {
    return in_table(MNEMONICS, word);
}
bool is_directive(std::string_view word) {
    return in_table(DIRECTIVES, word);
}

// Returns tokens in ascending order without overlap, each covering a half-open range of code point
// indexes. Text that fits no kind, such as blanks, operators and register names, gets no token.
// For "start move.l 5,d0" the result is Label 0 to 5, Mnemonic 6 to 12 and Number 13 to 14; d0 is
// left out. An empty line gives an empty vector.
std::vector<Token> tokenize_line(std::u32string_view line) {
    std::vector<Token> out;
    auto emit = [&](std::size_t s, std::size_t e, TokenKind k) {
        out.push_back(Token{CharOffset(s), CharOffset(e), k});
    };
    const std::size_t n = line.size();
    // A star starts a comment only as the very first character. Further right it is skipped like
    // other operators, since it can also mean multiplication or the current address.
    if (n > 0 && line[0] == U'*') {
        emit(0, n, TokenKind::Comment);
        return out;
    }
    auto alnum = [](char32_t c) { return is_letter(c) || is_digit(c); };
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = line[i];
        // Zero stands for the end of the line and matches none of the tests below.
        const char32_t next = i + 1 < n ? line[i + 1] : 0;
        // The string ends at the same quote character that opened it, so the other kind may appear
        // inside. There is no escape handling: a doubled quote, as in 'it''s', yields two adjacent
        // String tokens, which together still cover the whole text. Taking strings before the
        // semicolon test keeps a semicolon inside quotes from starting a comment.
        if (c == U'"' || c == U'\'') {
            std::size_t j = i + 1;
            while (j < n && line[j] != c)
                ++j;
            // Includes the closing quote, or stops at the end of the line when the string is left
            // open.
            j = j < n ? j + 1 : n;
            emit(i, j, TokenKind::String);
            i = j;
        } else if (c == U'$' || c == U'%' || c == U'@') {
            // Digits are not checked against the base, so letters and digits of any value are
            // taken after the prefix.
            std::size_t j = i + 1;
            while (j < n && alnum(line[j]))
                ++j;
            // A prefix with nothing after it, such as a percent sign used as an operator, gets no
            // token and is stepped over.
            if (j > i + 1)
                emit(i, j, TokenKind::Number);
            i = j > i + 1 ? j : i + 1;
        } else if (c == U'.') {
            // A dot opens a label only in column 0. The token stops before a following colon, so
            // ".loop:" gives Label 0 to 5 and the colon is skipped. Elsewhere just the dot is
            // passed over, and the name after it goes through the word branch on the next round.
            if (i == 0 && (alnum(next) || next == U'_')) {
                std::size_t j = 1;
                while (j < n && (alnum(line[j]) || line[j] == U'_'))
                    ++j;
                emit(0, j, TokenKind::Label);
                i = j;
            } else {
                ++i;
            }
        } else if (c == U';') {
            // The comment takes the rest of the line, so the scan can end here.
            emit(i, n, TokenKind::Comment);
            break;
        } else if (is_digit(c)) {
            // Letters are taken along with the digits, which keeps a run such as 10a in one piece
            // instead of leaving a stray word behind.
            std::size_t j = i;
            while (j < n && alnum(line[j]))
                ++j;
            // Digits closed by a dollar sign form a local label: 1$ becomes one Label of two
            // characters, both where it is defined and where a branch refers to it. Without the
            // dollar sign the run is a Number.
            if (j < n && line[j] == U'$')
                emit(i, j + 1, TokenKind::Label), j = j + 1;
            else
                emit(i, j, TokenKind::Number);
            i = j;
        } else if (is_word_start(c)) {
            std::size_t j = i;
            // Dots belong to the word, so move.l reaches the tables in one piece together with its
            // suffix.
            while (j < n && (is_word_char(line[j]) || line[j] == U'.'))
                ++j;
            // Tested before the tables, so a name followed by a colon is a label even when it is
            // spelled like an instruction: "add:" gives Label 0 to 4. The closing character is
            // part of the token.
            if (j < n && (line[j] == U'$' || line[j] == U':')) {
                emit(i, j + 1, TokenKind::Label);
                i = j + 1;
                continue;
            }
            // The offsets i and j come from the original line; the narrowed copy serves only for
            // the lookup.
            const std::string word = narrow(line.substr(i, j - i));
            // The tables come before the column test, so an instruction written in column 0 is
            // still a Mnemonic. An unknown word is a Label only in column 0; further right it is
            // taken for an operand and gets no token.
            if (is_mnemonic(word))
                emit(i, j, TokenKind::Mnemonic);
            else if (is_directive(word))
                emit(i, j, TokenKind::Directive);
            else if (i == 0)
                emit(i, j, TokenKind::Label);
            i = j;
        } else {
            // Steps over one character, which guarantees progress on input that no branch accepts.
            ++i;
        }
    }
    return out;
}

} // namespace text::lang::asm68000::syntax
