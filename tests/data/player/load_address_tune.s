| The player tests' tune that cares where it was loaded, as some tracker replays do: INIT
| copies its handler down to the 512-byte boundary below it and fills a table of where the
| handler went, unless the code at that boundary is not zero, which it takes for "copied
| already". A tune loaded with the handler itself on such a boundary skips the table, and its
| PLAY then calls through an empty one. A player loads a tune wherever its memory happens to
| be, so that is rare on an ST; a machine that always loads on a 512-byte boundary meets it
| every time. Assemble with tools/player/assemble_sndh.

        .text
base:
        bra.w   init
        bra.w   exit
        bra.w   play
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Load address"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "HDNS"

table:  .long   0                       | where the handler lies once copied

init:
        lea     handler(pc),a0
        move.l  a0,d0
        andi.w  #0xFE00,d0              | the 512-byte boundary at or below it
        movea.l d0,a1
        tst.w   (a1)
        bne.s   1f                      | code there already: taken for a copy made before
        lea     table(pc),a2
        move.l  a1,(a2)
        moveq   #(handler_end-handler)/2-1,d1
2:      move.w  (a0)+,(a1)+
        dbra    d1,2b
1:      rts

play:
        movea.l table(pc),a0
        jmp     (a0)

exit:
        move.l  #0x08000000,0xFFFF8800:w
        rts

        .org    0x200                   | a 512-byte boundary of the file, zeros below
handler:
        move.l  #0x00001C00,0xFFFF8800:w        | channel A period 284
        move.l  #0x01000100,0xFFFF8800:w
        move.l  #0x0707FE00,0xFFFF8800:w        | tone A only
        move.l  #0x08080F00,0xFFFF8800:w        | level 15
        rts
handler_end:
