| The player tests' tune that divides by zero and goes on, as a replay does when a note below
| its period table gives it a divisor of zero: TOS points the division-by-zero vector at an RTE,
| so the program continues with the quotient's register as it was. PLAY sounds a tone only once
| it got past such a division with the register unchanged. Assemble with
| tools/player/assemble_sndh.

        .text
base:
        bra.w   init
        bra.w   exit
        bra.w   play
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Divide"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "HDNS"

init:
        rts

play:
        moveq   #0,d1                   | the period table's entry for the note
        move.l  #1234,d2
        divu    d1,d2
        cmpi.l  #1234,d2
        bne.s   1f
        move.l  #0x00001C00,0xFFFF8800:w        | channel A period 284
        move.l  #0x01000100,0xFFFF8800:w
        move.l  #0x0707FE00,0xFFFF8800:w        | tone A only
        move.l  #0x08080F00,0xFFFF8800:w        | level 15
1:      rts

exit:
        move.l  #0x08000000,0xFFFF8800:w
        rts
