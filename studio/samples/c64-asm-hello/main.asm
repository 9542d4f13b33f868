// Hello, C64: a KickAssembler program.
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
