| An STE DMA tune for the player's benchmark, with the workload of tunes that mix samples in
| software: PLAY at 50 Hz mixes the next 20 ms of two voices (a saw on the left, a triangle on
| the right, stepped through a melody) into one of two buffers and hands it to the DMA sound,
| which plays 25,033 stereo frames a second and takes the new buffer at the end of the frame it
| plays; the microwire sets the volume, a balance towards the right and some treble; a bass note
| plays on the sound chip. Assemble with tools/player/assemble_sndh.

        .text
        bra.w   init
        bra.w   exit
        bra.w   play
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Benchmark DMA"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "##01"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "HDNS"

        .equ    FRAMES, 501             | stereo frames per buffer: 20 ms at 25,033 Hz
        .equ    WAVES, 0                | beyond the image: two waves of 256 signed bytes
        .equ    BUFFER0, 512            | then two buffers of FRAMES byte pairs
        .equ    BUFFER1, 512 + 2 * FRAMES

| Replay state.
frame:          .word   0       | PLAY calls
back:           .word   0       | the buffer PLAY fills next: 0 or 1
phase_l:        .word   0
phase_r:        .word   0

init:
        movem.l d0-a6,-(sp)
        lea     frame(pc),a0
        clr.l   (a0)+
        clr.l   (a0)+
        | The waves: a saw, then a triangle.
        bsr     work_area
        lea     WAVES+256(a0),a1
        moveq   #0,d1
1:      move.b  d1,d0
        eori.b  #0x80,d0
        asr.b   #1,d0
        move.b  d0,WAVES(a0,d1.w)
        move.w  d1,d0
        cmpi.w  #128,d0
        blt.s   2f
        eori.w  #255,d0
2:      subi.w  #64,d0
        move.b  d0,(a1,d1.w)
        addq.w  #1,d1
        cmpi.w  #256,d1
        bne.s   1b
        | The mixer chip: volume -6 dB, left -4 dB, treble +4 dB.
        move.w  #0x07FF,0xFFFF8924:w
        move.w  #0x04C0+37,0xFFFF8922:w
        bsr.s   microwire_wait
        move.w  #0x0540+18,0xFFFF8922:w
        bsr.s   microwire_wait
        move.w  #0x0480+8,0xFFFF8922:w
        bsr.s   microwire_wait
        | A bass note on the sound chip's channel A.
        move.b  #0,0xFFFF8800:w
        move.b  #0xFA,0xFFFF8802:w
        move.b  #1,0xFFFF8800:w
        move.b  #0x06,0xFFFF8802:w
        move.b  #7,0xFFFF8800:w
        move.b  #0xFE,0xFFFF8802:w
        move.b  #8,0xFFFF8800:w
        move.b  #9,0xFFFF8802:w
        | Both buffers filled once, the first playing: stereo, 25,033 Hz, repeated.
        bsr     mix
        bsr     mix
        move.b  #0x01,0xFFFF8921:w
        move.b  #0x03,0xFFFF8901:w
        movem.l (sp)+,d0-a6
        rts

| Waits until the microwire has shifted its word out.
microwire_wait:
        cmpi.w  #0x07FF,0xFFFF8924:w
        bne.s   microwire_wait
        rts

| a0: where the waves and buffers lie, past the image, on an even address.
work_area:
        lea     image_end(pc),a0
        move.l  a0,d0
        addq.l  #1,d0
        andi.w  #0xFFFE,d0
        movea.l d0,a0
        rts

exit:
        clr.b   0xFFFF8901:w
        move.b  #8,0xFFFF8800:w
        clr.b   0xFFFF8802:w
        rts

play:
        movem.l d0-a6,-(sp)
        bsr.s   mix
        lea     frame(pc),a6
        addq.w  #1,(a6)
        movem.l (sp)+,d0-a6
        rts

| Mixes the back buffer, hands it to the DMA sound for its next frame and swaps.
mix:
        bsr.s   work_area
        lea     WAVES(a0),a1
        lea     WAVES+256(a0),a2
        lea     frame(pc),a6
        move.w  (a6),d0                 | the melody's note: every 8 PLAY calls
        lsr.w   #3,d0
        andi.w  #7,d0
        add.w   d0,d0
        lea     steps(pc),a3
        move.w  (a3,d0.w),d1            | left step
        move.w  d1,d3
        lsr.w   #1,d3                   | right: an octave down
        lea     BUFFER0(a0),a4
        tst.w   2(a6)
        beq.s   1f
        lea     BUFFER1(a0),a4
1:      movea.l a4,a0
        move.w  4(a6),d0
        move.w  6(a6),d2
        move.w  #FRAMES-1,d7
2:      move.w  d0,d4
        lsr.w   #8,d4
        move.b  (a1,d4.w),(a0)+
        add.w   d1,d0
        move.w  d2,d4
        lsr.w   #8,d4
        move.b  (a2,d4.w),(a0)+
        add.w   d3,d2
        dbra    d7,2b
        move.w  d0,4(a6)
        move.w  d2,6(a6)
        | The frame: a4 to a0, taken by the DMA sound when its current frame ends.
        move.l  a4,d0
        move.b  d0,0xFFFF8907:w
        lsr.l   #8,d0
        move.b  d0,0xFFFF8905:w
        lsr.l   #8,d0
        move.b  d0,0xFFFF8903:w
        move.l  a0,d0
        move.b  d0,0xFFFF8913:w
        lsr.l   #8,d0
        move.b  d0,0xFFFF8911:w
        lsr.l   #8,d0
        move.b  d0,0xFFFF890F:w
        eori.w  #1,2(a6)
        rts

| Phase steps per frame (of 65536 per wave cycle): a minor arpeggio around 440 Hz.
steps:  .word   1152, 1370, 1726, 2304, 1726, 1370, 1152, 862
        .even
image_end:
