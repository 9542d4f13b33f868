; Hello, Amiga: a vasm program (Motorola syntax).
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
