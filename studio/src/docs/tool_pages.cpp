/*
 * Holds the built-in help as Markdown in raw string literals: a reference and a command-line page
 * for each of five toolchains, and pages for three C headers. tool_reference and tool_command_line
 * map a toolchain id to its page by exact comparison, while the C pages are returned directly.
 * Results are views of static storage, so callers may keep them and nothing is copied or
 * formatted. The two lookups need the same set of ids, or a tool would have one page without the
 * other.
 */
#include <studio/docs/pages.hpp>

namespace studio::docs::pages {

namespace {

// Alternatives inside a table cell are separated by a slash, because a bare pipe would start
// another column. The address $0801 in the text is 2049, where a C64 BASIC program begins.
constexpr std::string_view acme_reference = R"(# ACME Reference

ACME is a cross-assembler for the 6502 family (6502, 6510, 65C02, 65816 and the MEGA65's 45GS02).

## Labels and symbols

`label` at the start of a line marks an address; `.local` labels live until the next global one;
`name = value` assigns a symbol. `*= $0801` sets the program counter.

## Pseudo opcodes

| Pseudo opcode | What it does |
|---|---|
| `!byte` / `!8` | stores bytes |
| `!word` / `!16` | stores little-endian words |
| `!text` / `!pet` / `!scr` | stores text as is, as PETSCII, as screen codes |
| `!fill n, v` | n bytes of value v |
| `!source "file"` | includes another source file |
| `!binary "file"` | includes a file's bytes |
| `!if` / `!else` / `!for` | conditional and repeated assembly |
| `!macro name {` … `}` and `+name` | defines and uses a macro |
| `!cpu 6510` | selects the processor |
| `!to "out.prg", cbm` | names the output file and its format |

## Expressions

`<` and `>` take the low and high byte; `$` hexadecimal, `%` binary, `&` octal; the usual
arithmetic, `AND`, `OR`, `XOR`, `<<` and `>>`.
)";

// The two -f formats differ by the load address in front: 100 bytes of code for $0801 make a
// 102-byte cbm file that starts with 01 08, low byte first, and a 100-byte plain file.
constexpr std::string_view acme_command_line = R"(# ACME Command Line

`acme [options] file…`

## Options

| Option | Meaning |
|---|---|
| `-o file` | output file |
| `-f cbm` / `-f plain` | output with or without the two-byte load address |
| `-l file` | writes a symbol list |
| `-r file` | writes a report (listing) |
| `-I path` | adds an include folder |
| `--cpu type` | selects the processor |
| `-DSYMBOL=value` | defines a symbol |
| `-v` | more messages |

## Error lines

Errors read `Error - File main.asm, line 12 (Zone <untitled>): …`; the studio turns them into
diagnostics you can click.
)";

// The constants say kick, but the id that selects them is kickassembler. The example address $0810
// lies 15 bytes above $0801, which leaves room for a BASIC line with a four-digit SYS: 2 link, 2
// line number, 1 token, 4 digits, 1 end of line and 2 end of program make 12.
constexpr std::string_view kick_reference = R"(# Kick Assembler Reference

Kick Assembler is a 6502 assembler with a scripting language, written in Java.

## Basics

`*= $0810` sets the program counter; `label:` marks an address; `.const` and `.var` define values.
`BasicUpstart2(start)` writes the BASIC line that starts your code.

## Directives

| Directive | What it does |
|---|---|
| `.byte` / `.word` / `.dword` | stores data |
| `.text` | stores text |
| `.fill n, expr` | n bytes computed from `i` |
| `.import source "file"` | includes a source file |
| `.import binary "file"` | includes a file's bytes |
| `.macro` / `.function` / `.pseudocommand` | reusable code |
| `.if` / `.for` / `.while` | conditional and repeated assembly |
| `.segment` / `.segmentdef` | places code in named segments |

## Scopes

`{ … }` opens a scope; `.namespace` names one; `!label` and `!+` / `!-` are multi-labels.
)";

// The options follow the source name here, and the jar is started through java, so a Java runtime
// must be present before any of them matter.
constexpr std::string_view kick_command_line = R"(# Kick Assembler Command Line

`java -jar KickAss.jar file.asm [options]`

## Options

| Option | Meaning |
|---|---|
| `-o file` | output file |
| `-odir folder` | output folder |
| `-libdir folder` | adds a library folder |
| `-showmem` | prints the memory map |
| `-vicesymbols` | writes symbols for VICE |
| `-debugdump` | writes debug information |
| `:name=value` | defines a command-line variable |
)";

// Shows only the writing form of each dialect switch. The command-line page adds the reading form,
// which drops the w: -w65 tokenises and -65 lists.
constexpr std::string_view petcat_reference = R"(# petcat Reference

petcat (from VICE) turns BASIC program text into a tokenised PRG and back.

## Writing BASIC as text

Lines start with their number. Special keys and colours are written in braces, for example
`{clr}`, `{home}`, `{wht}`, `{down}`, `{rvs on}`.

## Dialects

| Switch | Dialect |
|---|---|
| `-w2` | BASIC V2 (C64) |
| `-w65` | BASIC 65 (MEGA65) |
| `-w10` | BASIC 10 |
)";

// The load address is read as hexadecimal, so a C64 program is given 0801 and not 2049.
constexpr std::string_view petcat_command_line = R"(# petcat Command Line

`petcat [options] [--] files…`

## Options

| Option | Meaning |
|---|---|
| `-w2`, `-w65` … | tokenise (write) in that dialect |
| `-2`, `-65` … | list (read) in that dialect |
| `-o file` | output file |
| `-l address` | load address of the PRG (hex) |
| `-text` | treat the input as plain text |
| `-h` / `-nh` | with or without a header |
)";

// Alignment matters on this processor, because a 68000 faults on a word or long access at an odd
// address. After three bytes from address 4, even moves on from 7 to 8; cnop 0,4 would take 6 to 8
// and leave 8 alone.
constexpr std::string_view vasm_reference = R"(# vasm Reference

vasm is a portable assembler; the studio uses its 68000 back end with Motorola syntax
(`vasmm68k_mot`).

## Syntax

Labels start in the first column (a colon is optional); instructions are indented.
`.l`, `.w` and `.b` choose the size. Comments start with `;` or `*` in the first column.

## Directives

| Directive | What it does |
|---|---|
| `section name,code` | starts a section (`code`, `data`, `bss`; `_c` for chip memory) |
| `dc.b` / `dc.w` / `dc.l` | stores data |
| `ds.b` / `ds.w` / `ds.l` | reserves space |
| `include "file"` | includes a source file |
| `incbin "file"` | includes a file's bytes |
| `macro` / `endm` | defines a macro |
| `if` / `else` / `endif` | conditional assembly |
| `xdef` / `xref` | exports and imports symbols |
| `even` / `cnop 0,4` | aligns |
)";

// The -F choice decides what follows: hunkexe output can be started as it is, while hunk output
// still has to pass through a linker.
constexpr std::string_view vasm_command_line = R"(# vasm Command Line

`vasmm68k_mot [options] file`

## Options

| Option | Meaning |
|---|---|
| `-Fhunkexe` | an AmigaOS executable |
| `-Fhunk` | an object file for a linker |
| `-Fbin` | raw binary |
| `-o file` | output file |
| `-I path` | adds an include folder |
| `-m68000` … `-m68080` | selects the processor |
| `-kick1hunks` | hunks a Kickstart 1.x loader understands |
| `-nosym` | leaves out symbols |
)";

// The integer sizes are listed because they change results: 300 * 200 is 60000, which fits the
// 32-bit int but not a signed 16-bit short, whose limit is 32767.
constexpr std::string_view vbcc_reference = R"(# vbcc Reference

vbcc is a C compiler; its `vc` front end compiles, assembles with vasm and links with vlink.

## Targets

The configuration picks the system: `+aos68k` for AmigaOS on a 68000, `+aos68km` for small-data
code. The NDK's headers (`proto/exec.h`, `proto/dos.h`, `intuition/intuition.h`) give the system
calls.

## Notes

- `int` is 32 bits; `short` 16.
- Call the OS through the `proto/` headers, which use the library bases (`SysBase`, `DOSBase`).
- `__chip` places data in chip memory.
)";

// The -l options concern linking, so they have no effect on a run with -c, which stops before that
// stage.
constexpr std::string_view vbcc_command_line = R"(# vbcc Command Line

`vc [options] files…`

## Options

| Option | Meaning |
|---|---|
| `+aos68k` | the AmigaOS 68000 configuration |
| `-o file` | output file |
| `-c` | compile only |
| `-O1` … `-O4` | optimisation |
| `-I path` | adds an include folder |
| `-lamiga` | links amiga.lib |
| `-lauto` | opens libraries automatically |
| `-cpu=68020` | selects the processor |
)";

} // namespace

// The comparison is case-sensitive and takes the adapter id, not the tool's display name. These
// five ids are the ones all_adapter_schemas lists as toolchains.
std::string_view tool_reference(std::string_view toolchain) {
    if (toolchain == "acme")
        return acme_reference;
    if (toolchain == "kickassembler")
        return kick_reference;
    if (toolchain == "petcat")
        return petcat_reference;
    if (toolchain == "vasm")
        return vasm_reference;
    if (toolchain == "vbcc")
        return vbcc_reference;
    // An unknown id gives an empty view, not an error, so a caller can test empty() to learn that
    // there is no page.
    return {};
}

// Mirrors tool_reference branch by branch; a new toolchain needs an entry in both.
std::string_view tool_command_line(std::string_view toolchain) {
    if (toolchain == "acme")
        return acme_command_line;
    if (toolchain == "kickassembler")
        return kick_command_line;
    if (toolchain == "petcat")
        return petcat_command_line;
    if (toolchain == "vasm")
        return vasm_command_line;
    if (toolchain == "vbcc")
        return vbcc_command_line;
    return {};
}

// For fread the element size comes before the count, and the result counts whole elements: asking
// for ten elements of 4 bytes with 22 bytes left returns 5.
std::string_view c_stdio() {
    return R"(# stdio.h — Input and Output

## Files

`FILE *fopen(const char *name, const char *mode)`: opens a file; NULL on failure.
`int fclose(FILE *f)`: closes it. `size_t fread(void *p, size_t size, size_t n, FILE *f)` and
`fwrite` move blocks. `int fseek(FILE *f, long offset, int whence)` and `long ftell(FILE *f)`.

## Formatted output

`int printf(const char *format, ...)`, `fprintf`, `sprintf`, `snprintf`. On AmigaOS a program
started from Workbench has no console: open one or write to a file.

## Characters and lines

`int fgetc(FILE *f)`, `int fputc(int c, FILE *f)`, `char *fgets(char *s, int n, FILE *f)`,
`int puts(const char *s)`.
)";
}

// The argument order of calloc, count before size, is the reverse of fread's on the stdio page, so
// the two prototypes should not be made alike.
std::string_view c_stdlib() {
    return R"(# stdlib.h — Utilities and Memory

## Memory

`void *malloc(size_t n)`, `void *calloc(size_t n, size_t size)`, `void *realloc(void *p, size_t n)`,
`void free(void *p)`. Memory the custom chips must see comes from `AllocMem` with `MEMF_CHIP`.

## Numbers

`int atoi(const char *s)`, `long strtol(const char *s, char **end, int base)`, `int abs(int)`,
`int rand(void)` and `void srand(unsigned)`.

## Leaving

`void exit(int status)`, `int atexit(void (*f)(void))`.
)";
}

// The overlap remark belongs to memmove alone: moving a buffer up by one byte within itself is
// undefined with memcpy.
std::string_view c_string() {
    return R"(# string.h — Bytes and Strings

## Bytes

`void *memcpy(void *d, const void *s, size_t n)`, `memmove` (overlap allowed), `memset`, `memcmp`.

## Strings

`size_t strlen(const char *s)`, `char *strcpy(char *d, const char *s)`, `strncpy`, `strcat`,
`int strcmp(const char *a, const char *b)`, `strncmp`, `char *strchr(const char *s, int c)`,
`strrchr`, `strstr`.
)";
}

} // namespace studio::docs::pages
