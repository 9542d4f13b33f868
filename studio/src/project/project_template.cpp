/*
 * Holds the built-in project templates and turns them into targets. A table row joins a machine,
 * language, dialect, toolchain and run target with an entry file name and its starter text.
 * `template_target` copies the settings but not the text, which goes to disk when a project is
 * created. `with_toolchain` searches the same table, so changing a row affects both new projects
 * and toolchain switches in existing ones.
 */
#include <studio/project/project_template.hpp>

#include <algorithm>

namespace studio::project {
namespace {

// The program block starts at $0810 to stay clear of the short BASIC line at $0801. The macro
// takes the address from the label, so there is no decimal number to keep in step.
constexpr std::string_view c64_kickassembler = "// C64 assembly — KickAssembler\n"
                                               "*=$0801 \"BASIC upstart\"\n"
                                               "BasicUpstart2(start)\n"
                                               "\n"
                                               "*=$0810 \"Program\"\n"
                                               "start:\n"
                                               "        inc $d020       // cycle the border colour\n"
                                               "        jmp start\n";

// The SYS number follows from the header's size: $0801 is 2049, and link and line number (4
// bytes), token (1), digits (4), end of line (1) and end of program (2) add 12, giving 2061. A
// header of another length moves `start`, and the closing `!if` then stops the assembly until the
// digits are updated.
constexpr std::string_view c64_acme =
    "; C64 assembly — ACME\n"
    "!cpu 6510\n"
    "        * = $0801\n"
    "\n"
    "; BASIC upstart: 10 SYS 2061 — the decimal address of `start` below.\n"
    "        !word eol, 10           ; link to next line, line number\n"
    "        !byte $9e               ; SYS token\n"
    "        !text \"2061\"\n"
    "        !byte 0                 ; end of line\n"
    "eol     !word 0                 ; end of program\n"
    "\n"
    "start\n"
    "        inc $d020               ; cycle the border colour\n"
    "        jmp start\n"
    "\n"
    "!if start != 2061 { !error \"upstart SYS address is stale; start is now \", start }\n";

// The last line jumps to itself, so the program keeps running and no ready prompt follows the
// greeting.
constexpr std::string_view c64_basic = "10 rem c64 basic — commodore basic v2\n"
                                       "20 print \"hello, c64!\"\n"
                                       "30 goto 30\n";

// Built like the C64 header but loaded at $2001, which is 8193; the same 12 header bytes put
// `start` at 8205. The closing `!if` guards that number as well.
constexpr std::string_view mega65_acme =
    "!cpu m65\n"
    "        * = $2001\n"
    "\n"
    "; BASIC 65 upstart: 10 SYS 8205 — the decimal address of `start` below.\n"
    "        !word eol, 10           ; link to next line, line number\n"
    "        !byte $9e               ; SYS token\n"
    "        !text \"8205\"\n"
    "        !byte 0                 ; end of line\n"
    "eol     !word 0                 ; end of program\n"
    "\n"
    "start\n"
    "        inc $d020               ; cycle the border colour\n"
    "        jmp start\n"
    "\n"
    "!if start != 8205 { !error \"upstart SYS address is stale; start is now \", start }\n";

constexpr std::string_view mega65_basic = "10 rem mega65 basic — basic 65\n"
                                          "20 border 0\n"
                                          "30 screen 0\n"
                                          "40 mouse on\n"
                                          "50 print \"hello, mega65!\"\n"
                                          "60 goto 60\n";

// Library calls go through the base in a6, so ExecBase must be loaded again before CloseLibrary.
// The move of the handle into d1 both passes it to Write and sets the flags that the following
// `beq` tests. `moveq` holds at most 127: the message is 14 bytes with its newline, and a text
// beyond that limit would need `move.l` for its length.
constexpr std::string_view amiga_vasm =
    "; Amiga assembly — vasm (Motorola syntax)\n"
    "; Prints to the shell it is run from: no OS \"print\" exists, so we open\n"
    "; dos.library through ExecBase and Write() to our process's output handle.\n"
    "\n"
    "        move.l  4.w,a6          ; ExecBase, the only absolute address in the OS\n"
    "        lea     dosname(pc),a1\n"
    "        moveq   #0,d0           ; any library version\n"
    "        jsr     -552(a6)        ; exec.library/OpenLibrary\n"
    "        tst.l   d0\n"
    "        beq.s   .out            ; no dos.library: nothing we can report to\n"
    "        move.l  d0,a6           ; DOSBase\n"
    "        jsr     -60(a6)         ; dos.library/Output — this shell's handle\n"
    "        move.l  d0,d1\n"
    "        beq.s   .close          ; no output handle (run from Workbench)\n"
    "        move.l  #msg,d2\n"
    "        moveq   #msglen,d3\n"
    "        jsr     -48(a6)         ; dos.library/Write\n"
    ".close\n"
    "        move.l  a6,a1\n"
    "        move.l  4.w,a6\n"
    "        jsr     -414(a6)        ; exec.library/CloseLibrary\n"
    ".out\n"
    "        moveq   #0,d0           ; shell return code: OK\n"
    "        rts\n"
    "\n"
    "dosname dc.b    'dos.library',0\n"
    "msg     dc.b    'hello, amiga!',10\n"
    "msglen  = *-msg\n";

constexpr std::string_view amiga_vbcc = "/* Amiga C — vbcc, AmigaOS 68k */\n"
                                        "#include <stdio.h>\n"
                                        "\n"
                                        "int main(void)\n"
                                        "{\n"
                                        "    puts(\"hello, amiga!\");\n"
                                        "    return 0;\n"
                                        "}\n";

} // namespace

// Order matters: the first row supplies the default target of a folder without a manifest, and
// `template_at` falls back to the last one. The values are positional strings, so two swapped
// neighbours would still compile. A pair of machine and toolchain occurs once in the table;
// `with_toolchain` takes the first match, so a second row with the same pair would not be reached
// there.
const std::array<ProjectTemplate, 7> templates = {{
    {"C64 Assembly (KickAssembler)", "c64-assembly", "c64", "6502-assembly", "kickassembler", "kickassembler",
     "vice-x64sc", "main.asm", c64_kickassembler},
    {"C64 Assembly (ACME)", "c64-acme", "c64", "6502-acme-assembly", "acme", "acme", "vice-x64sc", "main.asm",
     c64_acme},
    {"C64 BASIC (petcat)", "c64-basic", "c64", "basic", "commodore-basic-v2", "petcat", "vice-x64sc", "main.bas",
     c64_basic},
    {"MEGA65 Assembly (ACME)", "mega65-assembly", "mega65", "45gs02-assembly", "acme", "acme", "xemu-xmega65",
     "main.asm", mega65_acme},
    {"MEGA65 BASIC (petcat)", "mega65-basic", "mega65", "basic-65", "basic-65", "petcat", "xemu-xmega65", "main.bas",
     mega65_basic},
    {"Amiga Assembly (vasm)", "amiga-assembly", "amiga", "68000-assembly", "vasm-mot", "vasm", "amiberry", "main.s",
     amiga_vasm},
    {"Amiga C (vbcc)", "amiga-c", "amiga", "c", "c", "vbcc", "amiberry", "main.c", amiga_vbcc},
}};

// An index past the end gives the last template: with 7 rows, 7 and 20 both become 6.
const ProjectTemplate& template_at(std::size_t index) {
    return templates[std::min(index, templates.size() - 1)];
}

// The match is exact and case-sensitive; an empty result tells `create_in` to add no hardware
// target.
std::optional<std::string_view> hardware_run_target(std::string_view machine) {
    if (machine == "c64")
        return "c64-ultimate";
    if (machine == "mega65")
        return "mega65-etherload";
    if (machine == "amiga")
        return "apollo";
    return std::nullopt;
}

// The target is named after the template's id, such as "c64-acme". Fields not set here keep their
// defaults, among them `distribution`, which `distribution_settings` can then derive.
Target template_target(const ProjectTemplate& from) {
    Target target;
    target.name = from.id;
    target.machine = from.machine;
    target.language = from.language;
    target.dialect = from.dialect;
    target.toolchain = from.toolchain;
    target.run_target = from.run_target;
    target.entry = from.entry;
    return target;
}

Target with_toolchain(const Target& target, std::string_view toolchain) {
    Target copy = target;
    // Choosing the toolchain already in use changes nothing, so a language or dialect that differs
    // from the table survives.
    if (toolchain == target.toolchain)
        return copy;
    const auto row = std::ranges::find_if(
        templates, [&](const ProjectTemplate& t) { return t.machine == target.machine && t.toolchain == toolchain; });
    // Language and dialect follow the toolchain: a "c64" target going from "kickassembler" to
    // "acme" gets "6502-acme-assembly" and "acme". Name, entry and run target stay. With no
    // matching row, the toolchain alone changes.
    if (row != templates.end()) {
        copy.language = row->language;
        copy.dialect = row->dialect;
    }
    copy.toolchain = toolchain;
    return copy;
}

} // namespace studio::project
