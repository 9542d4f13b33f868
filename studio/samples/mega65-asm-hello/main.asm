; Hello, MEGA65: an ACME program for the 45GS02.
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
