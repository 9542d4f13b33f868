// The sample projects' files, as the studio carries them.

#include <studio/samples/samples.hpp>

namespace studio::samples {

const std::vector<Sample>& all() {
    static const std::vector<Sample> table{
        {"c64-basic-hello",
         "C64 · BASIC",
         "petcat turns readable BASIC text into a PRG",
         {{"tamlore-project.json", R"sample({
  "version": 1,
  "name": "c64-basic-hello",
  "default_target": "c64-basic",
  "targets": [
    {
      "name": "c64-basic",
      "machine": "c64",
      "language": "basic",
      "dialect": "commodore-basic-v2",
      "toolchain": "petcat",
      "run_target": "vice-x64sc",
      "entry": "main.bas"
    },
    {
      "name": "c64-basic-hardware",
      "machine": "c64",
      "language": "basic",
      "dialect": "commodore-basic-v2",
      "toolchain": "petcat",
      "run_target": "c64-ultimate",
      "entry": "main.bas"
    }
  ]
}
)sample"},
          {"main.bas", R"sample(10 rem tamlore corvana hello demo
20 print chr$(147)
30 print "hello from tamlore corvana!"
40 print "basic v2, tokenized by petcat"
50 for i=0 to 15
60 poke 53280,i
70 for d=1 to 150:next d
80 next i
90 goto 50
)sample"}}},
        {"c64-asm-hello",
         "C64 · assembly",
         "why a PRG needs a BASIC upstart (BasicUpstart2)",
         {{"tamlore-project.json", R"sample({
  "version": 1,
  "name": "c64-asm-hello",
  "default_target": "c64-assembly",
  "targets": [
    {
      "name": "c64-assembly",
      "machine": "c64",
      "language": "6502-assembly",
      "dialect": "kickassembler",
      "toolchain": "kickassembler",
      "run_target": "vice-x64sc",
      "entry": "main.asm"
    },
    {
      "name": "c64-hardware",
      "machine": "c64",
      "language": "6502-assembly",
      "dialect": "kickassembler",
      "toolchain": "kickassembler",
      "run_target": "c64-ultimate",
      "entry": "main.asm"
    }
  ]
}
)sample"},
          {"main.asm", R"sample(// Hello, C64: a KickAssembler program.
//
// A C64 starts programs from BASIC: LOAD "PRG",8,1 and RUN. So a PRG carries a one-line BASIC program
// (10 SYS 2064) in front of the machine code; BasicUpstart2 writes that upstart for you at $0801.

BasicUpstart2(start)

        * = $0810 "program"
start:
        lda #0
        sta $d020               // black border
        sta $d021               // black background

        // Clear the 1000 screen cells in four passes of 250.
        ldx #0
        lda #$20
clear:  sta $0400,x
        sta $04fa,x
        sta $05f4,x
        sta $06ee,x
        inx
        cpx #250
        bne clear

        // "hello, c64!" in white at row 10, column 12.
        ldx #0
text:   lda message,x
        beq bar
        sta $0400 + 10*40 + 12,x
        lda #1
        sta $d800 + 10*40 + 12,x
        inx
        jmp text

        // A bar of 16 reverse blocks at row 12, column 12.
bar:    ldx #0
fill:   lda #$a0
        sta $0400 + 12*40 + 12,x
        lda colours,x
        sta $d800 + 12*40 + 12,x
        inx
        cpx #16
        bne fill

        // Once per frame, roll the bar's colours by one cell.
frame:  lda $d012
        cmp #$f8
        bne frame
        lda colours
        pha
        ldx #0
roll:   lda colours+1,x
        sta colours,x
        inx
        cpx #15
        bne roll
        pla
        sta colours+15
        ldx #0
paint:  lda colours,x
        sta $d800 + 12*40 + 12,x
        inx
        cpx #16
        bne paint
wait:   lda $d012
        cmp #$f8
        beq wait
        jmp frame

message:
        .text "hello, c64!"
        .byte 0
colours:
        .byte 6, 14, 3, 13, 5, 7, 1, 7, 5, 13, 3, 14, 6, 11, 12, 15
)sample"}}},
        {"c64-acme-hello",
         "C64 · assembly (ACME)",
         "the BASIC upstart KickAssembler writes for you, laid out by hand",
         {{"tamlore-project.json", R"sample({
  "version": 1,
  "name": "c64-acme-hello",
  "default_target": "c64-acme",
  "targets": [
    {
      "name": "c64-acme",
      "machine": "c64",
      "language": "6502-acme-assembly",
      "dialect": "acme",
      "toolchain": "acme",
      "run_target": "vice-x64sc",
      "entry": "main.asm"
    },
    {
      "name": "c64-hardware",
      "machine": "c64",
      "language": "6502-acme-assembly",
      "dialect": "acme",
      "toolchain": "acme",
      "run_target": "c64-ultimate",
      "entry": "main.asm"
    }
  ]
}
)sample"},
          {"main.asm", R"sample(; Hello, C64: an ACME program.
;
; A C64 starts programs from BASIC, so a PRG begins with a one-line BASIC program: 10 SYS 2061.
; KickAssembler writes that upstart for you; here it is laid out by hand, byte by byte.

        !cpu 6510
        * = $0801

        !word upstart_end       ; pointer to the next BASIC line
        !word 10                ; line number 10
        !byte $9e               ; the SYS token
        !text "2061"            ; the address of start, in decimal
        !byte 0                 ; end of the line
upstart_end:
        !word 0                 ; end of the BASIC program

start:
        lda #0
        sta $d020               ; black border
        sta $d021               ; black background

        ; Clear the 1000 screen cells in four passes of 250.
        ldx #0
        lda #$20
clear:  sta $0400,x
        sta $04fa,x
        sta $05f4,x
        sta $06ee,x
        inx
        cpx #250
        bne clear

        ; "hello, c64!" in white at row 10, column 12.
        ldx #0
text:   lda message,x
        beq bar
        sta $0400 + 10*40 + 12,x
        lda #1
        sta $d800 + 10*40 + 12,x
        inx
        jmp text

        ; A bar of 16 reverse blocks at row 12, column 12.
bar:    ldx #0
fill:   lda #$a0
        sta $0400 + 12*40 + 12,x
        lda colours,x
        sta $d800 + 12*40 + 12,x
        inx
        cpx #16
        bne fill

        ; Once per frame, roll the bar's colours by one cell.
frame:  lda $d012
        cmp #$f8
        bne frame
        lda colours
        pha
        ldx #0
roll:   lda colours+1,x
        sta colours,x
        inx
        cpx #15
        bne roll
        pla
        sta colours+15
        ldx #0
paint:  lda colours,x
        sta $d800 + 12*40 + 12,x
        inx
        cpx #16
        bne paint
wait:   lda $d012
        cmp #$f8
        beq wait
        jmp frame

message:
        !scr "hello, c64!"
        !byte 0
colours:
        !byte 6, 14, 3, 13, 5, 7, 1, 7, 5, 13, 3, 14, 6, 11, 12, 15

        ; The upstart above names start by number; keep it honest when code moves.
        !if start != 2061 {
                !error "the SYS address in the upstart is stale; start is now ", start
        }
)sample"}}},
        {"mega65-asm-hello",
         "MEGA65 · assembly",
         "the hand-laid $2001 BASIC 65 upstart, and the guard that keeps it honest",
         {{"tamlore-project.json", R"sample({
  "version": 1,
  "name": "mega65-asm-hello",
  "default_target": "mega65-assembly",
  "targets": [
    {
      "name": "mega65-assembly",
      "machine": "mega65",
      "language": "45gs02-assembly",
      "dialect": "acme",
      "toolchain": "acme",
      "run_target": "xemu-xmega65",
      "entry": "main.asm"
    },
    {
      "name": "mega65-hardware",
      "machine": "mega65",
      "language": "45gs02-assembly",
      "dialect": "acme",
      "toolchain": "acme",
      "run_target": "mega65-etherload",
      "entry": "main.asm"
    }
  ]
}
)sample"},
          {"main.asm", R"sample(; Hello, MEGA65: an ACME program for the 45GS02.
;
; BASIC 65 programs start at $2001, so the upstart (10 SYS 8205) is laid out by hand there.
; etherload clears no screen memory, so the program paints the whole text screen itself; the MEGA65
; boots in 80 x 25, which is why only 1024 cells ($0800 to $0BFF) are painted.

        !cpu m65
        * = $2001

        !word upstart_end       ; pointer to the next BASIC line
        !word 10                ; line number 10
        !byte $9e               ; the SYS token
        !text "8205"            ; the address of start, in decimal
        !byte 0                 ; end of the line
upstart_end:
        !word 0                 ; end of the BASIC program

start:
        ; 1024 cells of a filled circle in green.
        ldx #0
paint:  lda #$51
        sta $0800,x
        sta $0900,x
        sta $0a00,x
        sta $0b00,x
        lda #5
        sta $d800,x
        sta $d900,x
        sta $da00,x
        sta $db00,x
        inx
        bne paint
border: inc $d020
        jmp border

        !if start != 8205 {
                !error "the SYS address in the upstart is stale; start is now ", start
        }
)sample"}}},
        {"mega65-basic-hello",
         "MEGA65 · BASIC",
         "petcat -w65 turns BASIC 65 into a $2001 PRG",
         {{"tamlore-project.json", R"sample({
  "version": 1,
  "name": "mega65-basic-hello",
  "default_target": "mega65-basic",
  "targets": [
    {
      "name": "mega65-basic",
      "machine": "mega65",
      "language": "basic-65",
      "dialect": "basic-65",
      "toolchain": "petcat",
      "run_target": "xemu-xmega65",
      "entry": "main.bas"
    },
    {
      "name": "mega65-basic-hardware",
      "machine": "mega65",
      "language": "basic-65",
      "dialect": "basic-65",
      "toolchain": "petcat",
      "run_target": "mega65-etherload",
      "entry": "main.bas"
    }
  ]
}
)sample"},
          {"main.bas", R"sample(10 rem tamlore corvana hello demo
20 scnclr
30 border 0
40 print "hello from tamlore corvana!"
50 print "mega65 basic 65, tokenized by petcat"
60 for i=0 to 31
70 border i
80 sleep 0.05
90 next i
100 goto 60
)sample"}}},
        {"amiga-asm-hello",
         "Amiga · assembly",
         "hunks: an executable with no load address, and no OS print",
         {{"tamlore-project.json", R"sample({
  "version": 1,
  "name": "amiga-asm-hello",
  "default_target": "amiga-assembly",
  "targets": [
    {
      "name": "amiga-assembly",
      "machine": "amiga",
      "language": "68000-assembly",
      "dialect": "vasm-mot",
      "toolchain": "vasm",
      "run_target": "amiberry",
      "entry": "main.s"
    },
    {
      "name": "amiga-fsuae",
      "machine": "amiga",
      "language": "68000-assembly",
      "dialect": "vasm-mot",
      "toolchain": "vasm",
      "run_target": "fs-uae",
      "entry": "main.s"
    },
    {
      "name": "amiga-winuae",
      "machine": "amiga",
      "language": "68000-assembly",
      "dialect": "vasm-mot",
      "toolchain": "vasm",
      "run_target": "winuae",
      "entry": "main.s"
    },
    {
      "name": "apollo-hardware",
      "machine": "amiga",
      "language": "68000-assembly",
      "dialect": "vasm-mot",
      "toolchain": "vasm",
      "run_target": "apollo",
      "entry": "main.s"
    }
  ]
}
)sample"},
          {"main.s", R"sample(; Hello, Amiga: a vasm program (Motorola syntax).
;
; An Amiga executable has no load address: it is a list of hunks the system places wherever memory is
; free. vasm writes one with -Fhunkexe; the file starts with HUNK_HEADER, $000003F3.
; There is no ROM print routine to call: console output goes through dos.library.

        section code,code

start:
        move.l  4.w,a6                  ; exec.library
        lea     dosname(pc),a1
        moveq   #0,d0                   ; any version
        jsr     -552(a6)                ; OpenLibrary
        tst.l   d0
        beq.s   done
        move.l  d0,a6                   ; dos.library
        jsr     -60(a6)                 ; Output: the shell's output handle
        move.l  d0,d1
        beq.s   close
        lea     message(pc),a0
        move.l  a0,d2
        moveq   #message_end-message,d3
        jsr     -48(a6)                 ; Write
close:  move.l  a6,a1
        move.l  4.w,a6
        jsr     -414(a6)                ; CloseLibrary
done:   moveq   #0,d0
        rts

dosname:
        dc.b    "dos.library",0
message:
        dc.b    "hello, amiga!",10
message_end:
)sample"}}},
        {"amiga-c-hello",
         "Amiga · C",
         "vbcc links the C runtime into an Amiga executable",
         {{"tamlore-project.json", R"sample({
  "version": 1,
  "name": "amiga-c-hello",
  "default_target": "amiga-c",
  "targets": [
    {
      "name": "amiga-c",
      "machine": "amiga",
      "language": "c",
      "dialect": "c",
      "toolchain": "vbcc",
      "run_target": "amiberry",
      "entry": "main.c"
    },
    {
      "name": "amiga-c-fsuae",
      "machine": "amiga",
      "language": "c",
      "dialect": "c",
      "toolchain": "vbcc",
      "run_target": "fs-uae",
      "entry": "main.c"
    },
    {
      "name": "amiga-c-winuae",
      "machine": "amiga",
      "language": "c",
      "dialect": "c",
      "toolchain": "vbcc",
      "run_target": "winuae",
      "entry": "main.c"
    },
    {
      "name": "apollo-c",
      "machine": "amiga",
      "language": "c",
      "dialect": "c",
      "toolchain": "vbcc",
      "run_target": "apollo",
      "entry": "main.c"
    }
  ]
}
)sample"},
          {"main.c", R"sample(/* Hello, Amiga: a C program built with vbcc.
   Run it from the Amiga Shell on the shared deploy drive. */
#include <stdio.h>

int main(void)
{
    puts("hello, amiga from C!");
    return 0;
}
)sample"}}},
    };
    return table;
}

} // namespace studio::samples
