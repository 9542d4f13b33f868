/*
 * Holds four reference pages, two for the C64 and two for the Amiga, as Markdown text compiled
 * into the program. Each function returns a view of a string literal, so the text lives as long as
 * the program and no file is read at run time. catalog_for picks the pages by machine id and
 * copies each into a std::string for its entry. Nothing here computes the figures, so a number
 * that stands in two places has to be changed in both.
 */
#include <studio/docs/pages.hpp>

namespace studio::docs::pages {

// The 2061 in the SYS line is $080D in decimal, the address the last section gives for the machine
// code, so the two change together. The ranges follow from 40 × 25 = 1000 cells: $0400 + 999 is
// $07E7 and $D800 + 999 is $DBE7.
std::string_view c64_quick_reference() {
    // The text begins right after the bracket so that the heading is its first line. The literal
    // ends at the first closing bracket directly followed by a double quote, so that pair must not
    // occur inside any of these pages.
    return R"(# C64 Quick Reference

A one-page sheet of the addresses you reach for most while writing a C64 program.

## Memory map

| Range | What lives there |
|---|---|
| $0000–$0001 | 6510 port: data direction and memory configuration |
| $0002–$00FF | zero page (BASIC and KERNAL use most of it; $FB–$FE are free) |
| $0100–$01FF | processor stack |
| $0400–$07E7 | default screen memory (1000 bytes) |
| $0801 | start of BASIC programs (a PRG with `SYS 2061` starts here) |
| $A000–$BFFF | BASIC ROM (RAM underneath) |
| $C000–$CFFF | free RAM |
| $D000–$D3FF | VIC-II |
| $D400–$D7FF | SID |
| $D800–$DBE7 | colour memory (low nybbles) |
| $DC00 / $DD00 | CIA 1 / CIA 2 |
| $E000–$FFFF | KERNAL ROM (RAM underneath) |

## The processor port ($01)

Bits 0–2 select what the CPU sees: `%111` (default) BASIC, KERNAL and I/O; `%110` KERNAL and I/O;
`%101` I/O only; `%000` all RAM.

## Common VIC-II registers

| Address | Name | Use |
|---|---|---|
| $D011 | control 1 | bit 7 raster high bit, bit 4 screen on, bits 0–2 vertical scroll |
| $D012 | raster | current raster line / raster interrupt line |
| $D016 | control 2 | bit 4 multicolour, bits 0–2 horizontal scroll |
| $D018 | memory pointers | screen and character memory location |
| $D019 / $D01A | interrupt status / enable | acknowledge and enable raster interrupts |
| $D020 / $D021 | border / background colour | |

## Useful KERNAL routines

| Address | Name | What it does |
|---|---|---|
| $FFD2 | CHROUT | prints the character in A |
| $FFE4 | GETIN | reads a key into A (0 when none) |
| $FFBA / $FFBD | SETLFS / SETNAM | set up a file before OPEN or LOAD |
| $FFD5 / $FFD8 | LOAD / SAVE | load or save memory |

## A BASIC upstart

`10 SYS 2061` stored at $0801 starts the machine code that follows it at $080D.
)";
}

// The formula puts the last cell, x 39 and y 24, at $0400 + 960 + 39 = $07E7, which agrees with
// the range in the quick reference. For a moved screen, block 1 in bits 4–7 of $D018 means 1 ×
// $0400, so in bank 0 the screen is at $0400 and $0288 holds $04.
std::string_view c64_screen_memory() {
    // Each row of the colour table holds two colours eight apart, such as 2 red and 10 light red,
    // so eight rows cover the sixteen values of four bits.
    return R"(# Screen & Colour Memory

The C64's text screen is 40 columns by 25 rows. Each cell has a byte in screen memory (which
character) and a nybble in colour memory (which colour).

## Screen memory

By default screen memory starts at $0400: the cell at column x, row y is at $0400 + 40 × y + x.
The bytes are screen codes, not PETSCII: @ is 0, A–Z are 1–26, space is 32, digits are 48–57.
Adding 128 shows the character reversed.

## Colour memory

Colour memory is fixed at $D800 and has the same layout; only the low four bits of each byte count.

| Value | Colour | Value | Colour |
|---|---|---|---|
| 0 | black | 8 | orange |
| 1 | white | 9 | brown |
| 2 | red | 10 | light red |
| 3 | cyan | 11 | dark grey |
| 4 | purple | 12 | grey |
| 5 | green | 13 | light green |
| 6 | blue | 14 | light blue |
| 7 | yellow | 15 | light grey |

## Moving the screen

Bits 4–7 of $D018 choose the screen's 1 KB block inside the VIC bank; CIA 2 ($DD00, bits 0–1,
inverted) chooses the 16 KB bank. Tell the KERNAL about a moved screen through $0288 (its high byte).
)";
}

// A call added here that hands something out belongs beside the call that gives it back, since
// AmigaOS does not reclaim memory or close libraries when a program ends.
std::string_view amiga_exec() {
    return R"(# Amiga Exec Library

exec.library is the AmigaOS kernel: every other library is opened through it. Its base address is
always at location 4 (`move.l 4.w,a6`).

## Tasks and signals

Each task has 32 signal bits. `Wait(signals)` sleeps until one of them arrives; `Signal(task, bits)`
sends them. `AllocSignal(-1)` reserves a free bit, `FreeSignal` gives it back.

## Memory

`AllocMem(size, flags)` and `FreeMem(block, size)`; flags: `MEMF_CHIP` for memory the custom chips
can see, `MEMF_FAST`, `MEMF_PUBLIC`, `MEMF_CLEAR` to get it zeroed. `AllocVec`/`FreeVec` remember the
size for you.

## Messages and ports

A `MsgPort` receives `Message`s: `PutMsg(port, msg)`, `GetMsg(port)`, `ReplyMsg(msg)`, and
`WaitPort(port)` to sleep until one arrives. `CreateMsgPort`/`DeleteMsgPort` make private ports.

## Lists

Exec's doubly linked lists: `NewList`, `AddHead`, `AddTail`, `Remove`, `RemHead`, `Enqueue` (by
priority) and `FindName`.

## Libraries and devices

`OpenLibrary(name, version)` gives a library base or 0; always `CloseLibrary` what you opened.
Devices are opened with `OpenDevice` on an I/O request and driven with `DoIO`, `SendIO`, `WaitIO`
and `AbortIO`.

## Interrupts and exclusion

`Disable`/`Enable` stop and restart interrupts; `Forbid`/`Permit` stop task switching. Keep both
short. `AddIntServer` chains a server onto a hardware interrupt such as the vertical blank.
)";
}

// The message section gives its steps in the order a program must keep: Class and Code are read
// before ReplyMsg, because after the reply the message belongs to Intuition again.
std::string_view amiga_intuition() {
    return R"(# Amiga Intuition Library

intuition.library owns screens, windows and the input they receive.

## Screens

`OpenScreenTagList(NULL, tags)` opens a screen (`SA_Width`, `SA_Height`, `SA_Depth`,
`SA_DisplayID`, `SA_Title`); `CloseScreen` closes it once its windows are gone.
`LockPubScreen(NULL)` borrows the Workbench screen.

## Windows

`OpenWindowTagList(NULL, tags)` with `WA_Left`, `WA_Top`, `WA_Width`, `WA_Height`, `WA_Title`,
`WA_Flags` (`WFLG_CLOSEGADGET`, `WFLG_DRAGBAR`, `WFLG_DEPTHGADGET`, `WFLG_ACTIVATE`) and `WA_IDCMP`.
Draw through the window's `RPort` with graphics.library. `CloseWindow` when done.

## Messages (IDCMP)

Events arrive at the window's `UserPort` as `IntuiMessage`s: wait on its signal, `GetMsg` each
message, read `Class` and `Code`, then `ReplyMsg`. Common classes: `IDCMP_CLOSEWINDOW`,
`IDCMP_VANILLAKEY`, `IDCMP_MOUSEBUTTONS`, `IDCMP_GADGETUP`, `IDCMP_REFRESHWINDOW`.

## Requesters

`EasyRequestArgs(window, &easy, NULL, args)` shows a simple message with buttons and gives the one chosen.
)";
}

} // namespace studio::docs::pages
