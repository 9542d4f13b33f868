; Loads the first program of drive 8 and types RUN: what the studio sends after mounting a disk image.
        * = $0801
        !word next              ; BASIC line 10: SYS 2061
        !word 10
        !byte $9e
        !text "2061"
        !byte 0
next    !word 0                 ; end of the BASIC program

        ldx #loader_end - loader - 1
copy    lda loader_image,x      ; the loader runs from the cassette buffer, out of the way of the LOAD
        sta loader,x
        dex
        bpl copy
        jmp loader

loader_image
!pseudopc $033c {
loader  lda #1                  ; SETLFS 1, 8, 1: load to the address in the file
        ldx #8
        ldy #1
        jsr $ffba
        lda #1                  ; SETNAM "*"
        ldx #<name
        ldy #>name
        jsr $ffbd
        lda #0                  ; LOAD
        jsr $ffd5
        bcs ready               ; no RUN after a failed load
        stx $2d                 ; end of the BASIC program
        sty $2e
        jsr $a533               ; relink the lines
        ldx #3
keys    lda run,x               ; RUN and RETURN into the keyboard buffer
        sta $0277,x
        dex
        bpl keys
        lda #4
        sta $c6
ready   jmp $a474               ; BASIC's READY loop reads the keys
name    !text "*"
run     !byte $52, $55, $4e, $0d
loader_end
}
