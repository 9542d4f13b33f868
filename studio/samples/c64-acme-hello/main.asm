; Hello, C64: an ACME program.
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
