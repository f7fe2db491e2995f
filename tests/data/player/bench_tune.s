| A tune with the workload of a typical SNDH replay, for the player's benchmark: three voices
| stepped from pattern tables at 50 Hz (an arpeggio lead with a decaying level, a bass buzzing
| on the envelope, noise drums), and a "SID" voice: timer A toggles the lead's level at about
| 2.2 kHz, the most costly thing tunes commonly do. Assemble with tools/player/assemble_sndh.

        .macro  YM reg, value
        move.b  #\reg,0xFFFF8800:w
        move.b  \value,0xFFFF8802:w
        .endm

        .text
        bra.w   init
        bra.w   exit
        bra.w   play
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Benchmark groove"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "##01"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "HDNS"

| Replay state.
frame:          .word   0       | frames into the current step
step:           .word   0       | 0..31
lead_level:     .word   0
drum_level:     .word   0
sid_on:         .word   0
sid_level:      .word   0

init:
        movem.l d0-a6,-(sp)
        lea     frame(pc),a0
        clr.l   (a0)+
        clr.l   (a0)+
        clr.l   (a0)+
        YM      7, #0xD8                | tones A, B; noise C
        YM      11, #0x10
        YM      12, #0
        pea     sid(pc)                 | Xbtimer(A, divide by 10, 111, sid)
        move.w  #111,-(sp)
        move.w  #2,-(sp)
        clr.w   -(sp)
        move.w  #31,-(sp)
        trap    #14
        lea     12(sp),sp
        movem.l (sp)+,d0-a6
        rts

exit:
        clr.b   0xFFFFFA19:w
        bclr    #5,0xFFFFFA07:w
        YM      8, #0
        YM      9, #0
        YM      10, #0
        rts

sid:
        movem.l d0/a0,-(sp)
        lea     sid_on(pc),a0
        not.w   (a0)
        move.w  (a0)+,d0
        and.w   (a0),d0
        move.b  #8,0xFFFF8800:w
        move.b  d0,0xFFFF8802:w
        bclr    #5,0xFFFFFA0F:w
        movem.l (sp)+,d0/a0
        rte

play:
        movem.l d0-a6,-(sp)
        lea     frame(pc),a6
        lea     periods(pc),a5
        move.w  2(a6),d7                | step
        tst.w   (a6)
        bne     1f
        | A new step: notes and drums from the patterns.
        lea     bass(pc),a0
        moveq   #0,d0
        move.b  (a0,d7.w),d0
        add.w   d0,d0
        move.w  (a5,d0.w),d1
        YM      2, d1
        lsr.w   #8,d1
        YM      3, d1
        move.w  (a5,d0.w),d1
        lsr.w   #3,d1                   | envelope at the bass's pitch: a buzz
        YM      11, d1
        YM      9, #0x10
        YM      13, #0x0A
        move.w  #15,4(a6)               | the lead starts loud
        lea     drums(pc),a0
        tst.b   (a0,d7.w)
        beq.s   1f
        move.w  #15,6(a6)
        YM      6, #12
1:
        | Every frame: the lead's arpeggio and decay, the drum's decay.
        lea     lead(pc),a0
        moveq   #0,d0
        move.b  (a0,d7.w),d0
        moveq   #0,d1
        move.w  (a6),d1
        divu    #3,d1
        swap    d1                      | frame mod 3: root, third, fifth
        lea     chord(pc),a0
        add.b   (a0,d1.w),d0
        add.w   d0,d0
        move.w  (a5,d0.w),d1
        YM      0, d1
        lsr.w   #8,d1
        YM      1, d1
        move.w  4(a6),d0
        move.w  d0,10(a6)               | the SID voice toggles between 0 and this
        beq.s   2f
        subq.w  #1,4(a6)
2:      move.w  6(a6),d0
        move.b  #10,0xFFFF8800:w
        move.b  d0,0xFFFF8802:w
        beq.s   3f
        subq.w  #1,6(a6)
3:      addq.w  #1,(a6)
        cmpi.w  #6,(a6)
        bne.s   4f
        clr.w   (a6)
        addq.w  #1,d7
        andi.w  #31,d7
        move.w  d7,2(a6)
4:      movem.l (sp)+,d0-a6
        rts

chord:  .byte   0, 4, 7, 0
| Tone periods for 2 MHz, C2 upwards by semitones.
periods:
        .word   1911, 1804, 1703, 1607, 1517, 1432, 1351, 1276, 1204, 1136, 1073, 1012
        .word   956, 902, 851, 804, 758, 716, 676, 638, 602, 568, 536, 506
        .word   478, 451, 426, 402, 379, 358, 338, 319, 301, 284, 268, 253
        .word   239, 225, 213, 201, 190, 179, 169, 159, 150, 142, 134, 127
lead:   .byte   24, 24, 31, 31, 29, 29, 27, 26, 24, 24, 31, 31, 34, 33, 31, 29
        .byte   22, 22, 29, 29, 27, 27, 26, 24, 22, 22, 26, 29, 31, 29, 27, 26
bass:   .byte   0, 0, 12, 0, 0, 0, 12, 0, 5, 5, 17, 5, 7, 7, 19, 7
        .byte   10, 10, 22, 10, 10, 10, 22, 10, 3, 3, 15, 3, 7, 7, 19, 7
drums:  .byte   1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1
        .byte   1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1
        .even
