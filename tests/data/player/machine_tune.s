| The player tests' second tune: what a tune finds on the machine it is started on, one subsong
| per pattern. Results go to the block at offset $80. Assemble with tools/player/assemble_sndh.
|
|  1  tone written only by byte writes to the sound chip's odd addresses: channel A at period
|     284, level 15 (a fixed pitch a test measures against the chip's clock)
|  2  a VBL routine put straight into TOS's VBL list ($4D2), counting
|  3  what a program finds of TOS: its basepage through the OS header, the serial buffer record,
|     the DTA, the memory parameter block, the sound cookie and the 200 Hz counter over a
|     Vsync; INIT divides by each, as a replay routine that sizes its tables would, then a tone
|  4  an INIT that precalculates for two seconds (by the 200 Hz counter), then a tone
|  5  an INIT that starts an interrupt storm (timer A as fast as it goes) and never returns
|  6  the PLAY slot left as the file has it: a branch 32 KB back, out of the tune
|  7  a replay that sets its tempo from the system ticks between INIT and its first PLAY (it
|     divides by them: zero if PLAY came at once)
| Every other subsong's INIT points the PLAY slot at the real PLAY first.

        .equ    hz_200, 0x4BA
        .equ    sysbase, 0x4F2
        .equ    p_cookies, 0x5A0
        .equ    vbl_slot, 0x4D2

        .macro  YMODD reg, value
        move.b  #\reg,0xFFFF8801:w
        move.b  #\value,0xFFFF8803:w
        .endm

        .text
base:
        bra.w   init
        bra.w   exit
        .word   0x6000, 0x8000          | PLAY: bra.w 32 KB back, until INIT says otherwise
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Machine state"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "##07"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "HDNS"

        .org    0x80
results:
r_vbls:         .long   0               | $80 VBL routine calls
r_plays:        .long   0               | $84 PLAY calls
r_tbase:        .long   0               | $88 the basepage's p_tbase
r_tlen:         .long   0               | $8C its p_tlen
r_iorec:        .long   0               | $90 the keyboard's buffer record: buffer address
r_bufsize:      .long   0               | $94 and size
r_dta:          .long   0               | $98 Fgetdta
r_free:         .long   0               | $9C the free block's length (Getmpb)
r_snd:          .long   0               | $A0 the _SND cookie's value
r_ticks:        .long   0               | $A4 200 Hz ticks over one Vsync
r_quotient:     .long   0               | $A8 the sum of what INIT's divisions gave
mpb:            .space  12              | $AC Getmpb fills this
r_mode:         .long   0               | $B8 the subsong
r_hz_init:      .long   0               | $BC the 200 Hz counter as INIT returned
r_tempo:        .long   0               | $C0 ticks between INIT and the first PLAY

init:
        movem.l d0-a6,-(sp)
        lea     results(pc),a6
        lea     base+8(pc),a0
        cmpi.w  #6,d0
        beq.s   1f
        move.w  #0x6000,(a0)+
        move.w  #play-10,(a0)
1:      move.l  d0,(r_mode-results)(a6)
        YMODD   7, 0xFF
        YMODD   8, 0
        cmpi.w  #2,d0
        beq.s   init_vbl
        cmpi.w  #3,d0
        beq.s   init_probe
        cmpi.w  #4,d0
        beq     init_long
        cmpi.w  #5,d0
        beq     init_storm
        cmpi.w  #6,d0
        beq.s   init_done
        move.l  hz_200:w,(r_hz_init-results)(a6)
tone:
        YMODD   0, 284 & 0xFF
        YMODD   1, 284 >> 8
        YMODD   7, 0xFE
        YMODD   8, 15
init_done:
        movem.l (sp)+,d0-a6
        rts

init_vbl:
        lea     vbl_count(pc),a0
        move.l  a0,vbl_slot:w
        bra.s   init_done

vbl_count:
        lea     r_vbls(pc),a0           | the VBL saves every register for its queue
        addq.l  #1,(a0)
        rts

init_probe:
        moveq   #0,d7                   | sum of the quotients
        move.l  #1000000,d6             | the dividend
        movea.l sysbase:w,a0            | OS header -> os_run -> the running program's basepage
        movea.l 0x28(a0),a0
        movea.l (a0),a0
        move.l  8(a0),(r_tbase-results)(a6)
        move.l  12(a0),d0
        move.l  d0,(r_tlen-results)(a6)
        bsr     divide
        move.w  #1,-(sp)                | Iorec(1): the keyboard's buffer record
        move.w  #14,-(sp)
        trap    #14
        addq.l  #4,sp
        movea.l d0,a0
        move.l  (a0),(r_iorec-results)(a6)
        moveq   #0,d0
        move.w  4(a0),d0
        move.l  d0,(r_bufsize-results)(a6)
        bsr     divide
        move.w  #0x2F,-(sp)             | Fgetdta
        trap    #1
        addq.l  #2,sp
        move.l  d0,(r_dta-results)(a6)
        pea     mpb(pc)                 | Getmpb
        move.w  #0,-(sp)
        trap    #13
        addq.l  #6,sp
        movea.l mpb(pc),a0
        move.l  8(a0),d0
        move.l  d0,(r_free-results)(a6)
        lsr.l   #8,d0
        bsr     divide
        movea.l p_cookies:w,a0          | the _SND cookie
2:      move.l  (a0)+,d0
        beq.s   3f
        move.l  (a0)+,d1
        cmpi.l  #0x5F534E44,d0
        bne.s   2b
        move.l  d1,(r_snd-results)(a6)
        move.l  d1,d0
        bsr     divide
3:      move.w  #37,-(sp)               | Vsync, then count the 200 Hz ticks over the next one
        trap    #14
        move.l  hz_200:w,d5
        trap    #14
        addq.l  #2,sp
        move.l  hz_200:w,d0
        sub.l   d5,d0
        move.l  d0,(r_ticks-results)(a6)
        bsr     divide
        move.l  d7,(r_quotient-results)(a6)
        bra     tone

| d7 += d6 / d0 (as a word): a zero divisor stops the tune with a division by zero.
divide:
        move.l  d6,d1
        divu    d0,d1
        andi.l  #0xFFFF,d1
        add.l   d1,d7
        rts

init_long:
        move.l  hz_200:w,d0
        addi.l  #400,d0
1:      cmp.l   hz_200:w,d0
        bhi.s   1b
        bra     tone

init_storm:
        lea     storm(pc),a0
        move.l  a0,0x134:w              | timer A's vector
        move.b  #1,0xFFFFFA1F:w         | data 1
        move.b  #1,0xFFFFFA19:w         | divide by 4: 614400 interrupts a second
        bset    #5,0xFFFFFA07:w
        bset    #5,0xFFFFFA13:w
1:      bra.s   1b

storm:
        move.l  a0,-(sp)
        lea     r_vbls(pc),a0
        addq.l  #1,(a0)
        movea.l (sp)+,a0
        bclr    #5,0xFFFFFA0F:w
        rte

play:
        lea     results(pc),a0
        addq.l  #1,(r_plays-results)(a0)
        YMODD   0, 284 & 0xFF
        cmpi.l  #7,(r_mode-results)(a0)
        bne.s   1f
        tst.l   (r_tempo-results)(a0)
        bne.s   1f
        move.l  hz_200:w,d0
        sub.l   (r_hz_init-results)(a0),d0
        move.l  d0,(r_tempo-results)(a0)
        move.l  #1000,d1
        divu    d0,d1
1:      rts

exit:
        YMODD   8, 0
        rts
