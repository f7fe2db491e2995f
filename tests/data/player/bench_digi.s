| A digi tune for the player's benchmark, with the workload of tunes that play samples through
| the sound chip: timer A at about 8 kHz writes the next 4-bit sample of a decaying drum to
| channel A's level (tone and noise off there), timer B toggles channel C's level 2,000 times
| a second (a 1 kHz "SID" voice), and PLAY at 50 Hz steps tones on channels B and C from a pattern.
| Assemble with tools/player/assemble_sndh.

        .text
        bra.w   init
        bra.w   exit
        bra.w   play
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Benchmark digi"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "##01"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "HDNS"

| Replay state.
frame:          .word   0       | PLAY calls into the current step
step:           .word   0       | 0..15
digi_pos:       .word   0       | next sample, 0..1023
sid_on:         .word   0
sid_level:      .word   0

        .equ    SAMPLES, 1024

init:
        movem.l d0-a6,-(sp)
        lea     frame(pc),a0
        clr.l   (a0)+
        clr.l   (a0)+
        clr.w   (a0)+
        | The sample, built beyond the image: a triangle of 32 samples whose level decays.
        lea     image_end(pc),a0
        moveq   #0,d1
1:      move.w  d1,d0
        andi.w  #31,d0
        cmpi.w  #16,d0
        blt.s   2f
        eori.w  #31,d0
2:      move.w  #SAMPLES,d2
        sub.w   d1,d2
        mulu    d2,d0
        lsr.l   #8,d0
        lsr.l   #2,d0
        move.b  d0,(a0)+
        addq.w  #1,d1
        cmpi.w  #SAMPLES,d1
        bne.s   1b
        move.b  #7,0xFFFF8800:w         | tones B, C; channel A follows its level only
        move.b  #0xF9,0xFFFF8802:w
        pea     digi(pc)                | Xbtimer(A, divide by 4, 77, digi): 7979 Hz
        move.w  #77,-(sp)
        move.w  #1,-(sp)
        clr.w   -(sp)
        move.w  #31,-(sp)
        trap    #14
        lea     12(sp),sp
        pea     sid(pc)                 | Xbtimer(B, divide by 10, 123, sid): 1998 Hz
        move.w  #123,-(sp)
        move.w  #2,-(sp)
        move.w  #1,-(sp)
        move.w  #31,-(sp)
        trap    #14
        lea     12(sp),sp
        movem.l (sp)+,d0-a6
        rts

exit:
        clr.b   0xFFFFFA19:w
        clr.b   0xFFFFFA1B:w
        bclr    #5,0xFFFFFA07:w
        bclr    #0,0xFFFFFA07:w
        move.b  #8,0xFFFF8800:w
        clr.b   0xFFFF8802:w
        move.b  #9,0xFFFF8800:w
        clr.b   0xFFFF8802:w
        move.b  #10,0xFFFF8800:w
        clr.b   0xFFFF8802:w
        rts

digi:
        movem.l d0/a0,-(sp)
        lea     digi_pos(pc),a0
        move.w  (a0),d0
        addq.w  #1,d0
        andi.w  #SAMPLES-1,d0
        move.w  d0,(a0)
        lea     image_end(pc),a0
        move.b  (a0,d0.w),d0
        move.b  #8,0xFFFF8800:w
        move.b  d0,0xFFFF8802:w
        bclr    #5,0xFFFFFA0F:w
        movem.l (sp)+,d0/a0
        rte

sid:
        movem.l d0/a0,-(sp)
        lea     sid_on(pc),a0
        not.w   (a0)
        move.w  (a0)+,d0
        and.w   (a0),d0
        move.b  #10,0xFFFF8800:w
        move.b  d0,0xFFFF8802:w
        bclr    #0,0xFFFFFA0F:w
        movem.l (sp)+,d0/a0
        rte

play:
        movem.l d0-a6,-(sp)
        lea     frame(pc),a6
        lea     periods(pc),a5
        move.w  2(a6),d7
        lea     notes(pc),a0
        moveq   #0,d0
        move.b  (a0,d7.w),d0
        add.w   d0,d0
        move.w  (a5,d0.w),d1
        move.b  #2,0xFFFF8800:w         | channel B: the note
        move.b  d1,0xFFFF8802:w
        lsr.w   #8,d1
        move.b  #3,0xFFFF8800:w
        move.b  d1,0xFFFF8802:w
        move.b  #9,0xFFFF8800:w
        move.b  #11,0xFFFF8802:w
        move.w  (a5,d0.w),d1            | channel C: an octave down, for the SID voice
        add.w   d1,d1
        move.b  #4,0xFFFF8800:w
        move.b  d1,0xFFFF8802:w
        lsr.w   #8,d1
        move.b  #5,0xFFFF8800:w
        move.b  d1,0xFFFF8802:w
        move.w  #12,8(a6)               | the SID voice toggles between 0 and this
        addq.w  #1,(a6)
        cmpi.w  #8,(a6)
        bne.s   1f
        clr.w   (a6)
        addq.w  #1,d7
        andi.w  #15,d7
        move.w  d7,2(a6)
        clr.w   4(a6)                   | every step restarts the drum
1:      movem.l (sp)+,d0-a6
        rts

| Tone periods for 2 MHz, C3 upwards by semitones.
periods:
        .word   956, 902, 851, 804, 758, 716, 676, 638, 602, 568, 536, 506
        .word   478, 451, 426, 402, 379, 358, 338, 319, 301, 284, 268, 253
notes:  .byte   0, 7, 12, 7, 3, 10, 15, 10, 5, 12, 17, 12, 7, 14, 19, 14
        .even
image_end:
