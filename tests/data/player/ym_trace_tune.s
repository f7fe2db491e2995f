| The register trace's tune: PLAY call n (counted from 1) writes n + r to each sound register r
| from 0 to 12, and n to register 13 when n is a multiple of 4, so the registers after every
| call are known by construction (the chip keeps only its registers' bits: R1 holds
| (n + 1) & $0F, R8 (n + 8) & $1F, ...). A trace test reads them back. Assemble with
| tools/player/assemble_sndh.

        .equ    psg_select, 0xFFFF8800
        .equ    psg_write, 0xFFFF8802

        .text
base:
        bra.w   init
        bra.w   exit
        bra.w   play
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Register trace"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "##01"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "HDNS"

init:
        lea     count(pc),a0
        clr.b   (a0)
        rts

exit:
        rts

play:
        movem.l d0-d2/a0,-(sp)
        lea     count(pc),a0
        addq.b  #1,(a0)
        move.b  (a0),d1
        moveq   #0,d0
1:      move.b  d0,psg_select:w
        move.b  d1,d2
        add.b   d0,d2
        move.b  d2,psg_write:w
        addq.b  #1,d0
        cmpi.b  #13,d0
        bne.s   1b
        moveq   #3,d2
        and.b   d1,d2
        bne.s   2f
        move.b  d0,psg_select:w
        move.b  d1,psg_write:w
2:      movem.l (sp)+,d0-d2/a0
        rts

count:  .byte   0
        .even
