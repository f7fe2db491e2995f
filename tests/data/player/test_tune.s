| The player tests' tune: one subsong per feature, each easy to measure in the rendered sound
| or in the results block at offset $80. Assemble with tools/player/assemble_sndh.
|
|  1  tone: channel A at period 284 (441.3 Hz), level 15, for 50 PLAY calls, then level 0
|  2  envelope: channel B on the envelope, shape $C (rising saw) at period 100 (78.3 Hz)
|  3  timer: Xbtimer starts timer A at 2457600 / (10 * 111) Hz; its handler toggles channel A's
|     level between 0 and 15 with tone and noise off (a 1107 Hz square) and counts
|  4  DMA sound: a 100-sample square (500.7 Hz) at 50066 Hz, repeated, YM switched off through
|     the microwire; timer A counts frame ends (event mode, every 10th frame interrupts)
|  5  INIT never returns
|  6  PLAY never returns
|  7  PLAY runs an illegal instruction
|  8  TOS calls: results stored in the results block

        .macro  YM reg, value
        move.b  #\reg,0xFFFF8800:w
        move.b  #\value,0xFFFF8802:w
        .endm

        .text
        bra.w   init
        bra.w   exit
        bra.w   play
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Player test tones"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "YEAR"
        .asciz  "2024"
        .ascii  "##08"
        .ascii  "!#02"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "TIME"
        .word   2, 2, 2, 2, 0, 0, 0, 2
        .ascii  "HDNS"

        .org    0x80
results:
r_subsong:      .long   0               | $80 the subsong INIT got
r_frames:       .long   0               | $84 PLAY calls
r_ticks:        .long   0               | $88 interrupts counted by a handler
r_tos:          .space  48              | $8C TOS call results (see subsong 8)

init:
        movem.l d0-a6,-(sp)
        lea     results(pc),a6
        andi.l  #0xFF,d0
        move.l  d0,(a6)
        clr.l   4(a6)
        clr.l   8(a6)
        YM      7, 0xFF
        YM      8, 0
        YM      9, 0
        YM      10, 0
        cmpi.w  #1,d0
        beq.s   init_tone
        cmpi.w  #2,d0
        beq.s   init_envelope
        cmpi.w  #3,d0
        beq     init_timer
        cmpi.w  #4,d0
        beq     init_dma
        cmpi.w  #5,d0
        beq.s   init_forever
        cmpi.w  #8,d0
        beq     init_tos
init_done:
        movem.l (sp)+,d0-a6
        rts

init_forever:
        bra.s   init_forever

init_tone:
        YM      0, 284 & 0xFF
        YM      1, 284 >> 8
        YM      7, 0xFE                 | tone A only
        YM      8, 15
        bra     init_done

init_envelope:
        YM      11, 100
        YM      12, 0
        YM      9, 0x10                 | channel B follows the envelope
        YM      13, 0x0C
        bra     init_done

init_timer:
        pea     timer_a(pc)
        move.w  #111,-(sp)              | data
        move.w  #2,-(sp)                | control: divide by 10
        clr.w   -(sp)                   | timer A
        move.w  #31,-(sp)               | Xbtimer
        trap    #14
        lea     12(sp),sp
        bra     init_done

timer_a:
        move.l  a0,-(sp)
        lea     results(pc),a0
        addq.l  #1,8(a0)
        move.b  #8,0xFFFF8800:w
        btst    #0,11(a0)
        beq.s   1f
        move.b  #15,0xFFFF8802:w
        bra.s   2f
1:      move.b  #0,0xFFFF8802:w
2:      bclr    #5,0xFFFFFA0F:w         | end of interrupt
        move.l  (sp)+,a0
        rte

init_dma:
        lea     image_end(pc),a0
        move.l  a0,d0
        addq.l  #1,d0
        andi.w  #0xFFFE,d0
        movea.l d0,a0
        moveq   #49,d1
1:      move.b  #0x60,50(a0)
        move.b  #0xA0,(a0)+
        dbra    d1,1b
        lea     -50(a0),a0              | the frame: 50 low samples, then 50 high ones
        move.l  a0,d0
        move.b  d0,0xFFFF8907:w
        lsr.l   #8,d0
        move.b  d0,0xFFFF8905:w
        lsr.l   #8,d0
        move.b  d0,0xFFFF8903:w
        lea     100(a0),a0
        move.l  a0,d0
        move.b  d0,0xFFFF8913:w
        lsr.l   #8,d0
        move.b  d0,0xFFFF8911:w
        lsr.l   #8,d0
        move.b  d0,0xFFFF890F:w
        move.b  #0x83,0xFFFF8921:w      | mono, 50066 Hz
        move.w  #0x07FF,0xFFFF8924:w
        move.w  #0x0402,0xFFFF8922:w    | mixer: DMA sound only
        pea     dma_frames(pc)
        move.w  #10,-(sp)               | every 10th frame end
        move.w  #8,-(sp)                | event count mode
        clr.w   -(sp)
        move.w  #31,-(sp)
        trap    #14
        lea     12(sp),sp
        move.b  #3,0xFFFF8901:w         | play, repeat
        bra     init_done

dma_frames:
        move.l  a0,-(sp)
        lea     results(pc),a0
        addq.l  #1,8(a0)
        bclr    #5,0xFFFFFA0F:w
        move.l  (sp)+,a0
        rte

| Subsong 8: each call's result goes to the next long of r_tos.
init_tos:
        lea     r_tos(pc),a5
        move.l  #1000,-(sp)             | Malloc(1000)
        move.w  #0x48,-(sp)
        trap    #1
        addq.l  #6,sp
        move.l  d0,(a5)+
        moveq   #-1,d0                  | Malloc(-1): largest free block
        move.l  d0,-(sp)
        move.w  #0x48,-(sp)
        trap    #1
        addq.l  #6,sp
        move.l  d0,(a5)+
        pea     in_super(pc)            | Supexec(in_super)
        move.w  #38,-(sp)
        trap    #14
        addq.l  #6,sp
        move.l  d0,(a5)+
        pea     1.w                     | Super(1): supervisor state?
        move.w  #0x20,-(sp)
        trap    #1
        addq.l  #6,sp
        move.l  d0,(a5)+
        move.w  #0x88,-(sp)             | Giaccess(11, 8 | write)
        move.w  #11,-(sp)
        move.w  #28,-(sp)
        trap    #14
        addq.l  #6,sp
        move.w  #8,-(sp)                | Giaccess(0, 8): read it back
        clr.w   -(sp)
        move.w  #28,-(sp)
        trap    #14
        addq.l  #6,sp
        move.l  d0,(a5)+
        moveq   #-1,d2                  | the _SND cookie
        movea.l 0x5A0:w,a0
1:      move.l  (a0)+,d1
        beq.s   2f
        move.l  (a0)+,d0
        cmpi.l  #0x5F534E44,d1
        bne.s   1b
        move.l  d0,d2
2:      move.l  d2,(a5)+
        pea     -1.w                    | Setexc(69, -1): timer C's vector
        move.w  #69,-(sp)
        move.w  #5,-(sp)
        trap    #13
        addq.l  #8,sp
        move.l  d0,(a5)+
        move.w  #17,-(sp)               | Random()
        trap    #14
        addq.l  #2,sp
        move.l  d0,(a5)+
        move.l  0x466:w,d3              | Vsync(): at least one frame passes
        move.w  #37,-(sp)
        trap    #14
        addq.l  #2,sp
        move.l  0x466:w,d0
        sub.l   d3,d0
        move.l  d0,(a5)+
        pea     sound_list(pc)          | Dosound(list)
        move.w  #32,-(sp)
        trap    #14
        addq.l  #6,sp
        move.w  #34,-(sp)               | Kbdvbase()
        trap    #14
        addq.l  #2,sp
        move.l  d0,(a5)+
        bra     init_done

in_super:
        move.w  sr,d0
        andi.l  #0x2000,d0
        ori.l   #0x12340000,d0
        rts

sound_list:
        .byte   0, 0x55, 1, 0x02, 0x82, 0
        .even

play:
        movem.l d0-a6,-(sp)
        lea     results(pc),a6
        addq.l  #1,4(a6)
        move.l  (a6),d0
        cmpi.w  #1,d0
        beq.s   play_tone
        cmpi.w  #6,d0
        beq.s   play_forever
        cmpi.w  #7,d0
        beq.s   play_crash
play_done:
        movem.l (sp)+,d0-a6
        rts

play_tone:
        cmpi.l  #50,4(a6)
        bls.s   play_done
        YM      8, 0
        bra.s   play_done

play_forever:
        bra.s   play_forever

play_crash:
        illegal

exit:
        movem.l d0-a6,-(sp)
        clr.b   0xFFFF8901:w            | DMA sound off
        clr.b   0xFFFFFA19:w            | timer A off
        bclr    #5,0xFFFFFA07:w
        YM      8, 0
        YM      9, 0
        YM      10, 0
        movem.l (sp)+,d0-a6
        rts

image_end:
