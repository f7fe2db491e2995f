| Our replay routine, shared by both tunes. Three channels, each stepping through its own order
| list of patterns; every tick each sounding note runs its instrument's volume, arpeggio and
| mixer tables, a delayed vibrato and a pitch slide, and a buzz instrument drives the chip's
| envelope at the note's pitch. The envelope period is a whole number, so a buzz is only in
| tune low down: buzz parts stay in the bass. A shadow of registers 0-12 goes to the chip every
| tick; register 13 only when a buzz note starts, because writing it restarts the envelope.
|
| The including file defines `base` (the first byte of the file), `songs`, `SONG_COUNT`,
| `instruments` and `vars` (VARS_SIZE bytes the routine owns). Everything is addressed
| relative to the program counter, so the file runs wherever it is loaded.

	.set	YM_SELECT, 0xFFFF8800	| short absolute: register number here,
	.set	YM_DATA, 2		| its value two bytes on

| Channel state.
	.set	CH_SEQ, 0		| next order list entry
	.set	CH_SEQSTART, 4		| the order list
	.set	CH_PAT, 8		| next pattern byte
	.set	CH_INS, 12		| instrument
	.set	CH_VOLP, 16		| position in the volume table
	.set	CH_ARPP, 20		| ... arpeggio table
	.set	CH_MIXP, 24		| ... mixer table
	.set	CH_ROWS, 28		| rows until the next event (word)
	.set	CH_SLIDE, 30		| accumulated slide (word)
	.set	CH_PERIOD, 32		| tone period sent to the chip (word)
	.set	CH_DUR, 34		| rows per event
	.set	CH_TRANS, 35		| transpose of the current pattern
	.set	CH_NOTE, 36
	.set	CH_VIBT, 37		| ticks before the vibrato starts
	.set	CH_VIBPH, 38		| vibrato phase, 256 per cycle
	.set	CH_ON, 39		| a note sounds
	.set	CH_VOL, 40		| level register value: 0..15, 16 = envelope
	.set	CH_MIX, 41		| mixer table value of this tick
	.set	CH_SIZE, 42

| Global state.
	.set	G_TICK, 0		| ticks left in the current row
	.set	G_SPEEDA, 1
	.set	G_SPEEDB, 2
	.set	G_SPSEL, 3		| which speed the next row takes
	.set	G_ENVTRIG, 4		| write register 13 this tick
	.set	G_ENVSHAPE, 5
	.set	G_PLAYING, 6
	.set	G_ENVPER, 8		| word
	.set	G_REGS, 10		| shadow of registers 0..12 (and a spare)
	.set	G_CH, 24
	.set	VARS_SIZE, G_CH + 3 * CH_SIZE

| Instrument layout (see `instr` in music.inc).
	.set	I_VOL, 0
	.set	I_ARP, 2
	.set	I_MIX, 4
	.set	I_SLIDE, 6
	.set	I_VDEL, 8
	.set	I_VSPD, 9
	.set	I_VDEP, 10
	.set	I_BUZZ, 11
	.set	I_FIX, 12
	.set	I_SIZE_SHIFT, 4

	.set	MAX_NOTE, 95
	.set	MAX_PERIOD, 4095

| ---- INIT: d0 = subtune 1..SONG_COUNT (anything else plays the first) -------------------------

init:
	movem.l	%d0-%d7/%a0-%a6,-(%sp)
	lea	base(%pc),%a4
	lea	vars(%pc),%a6
	move.l	%a6,%a0
	move.w	#VARS_SIZE - 1,%d1
1:	clr.b	(%a0)+
	dbra	%d1,1b

	subq.w	#1,%d0
	cmp.w	#SONG_COUNT,%d0
	blo.s	2f
	moveq	#0,%d0
2:	lsl.w	#3,%d0
	lea	songs(%pc),%a0
	add.w	%d0,%a0
	move.b	(%a0)+,G_SPEEDA(%a6)
	move.b	(%a0)+,G_SPEEDB(%a6)
	lea	G_CH(%a6),%a1
	moveq	#2,%d7
3:	move.w	(%a0)+,%d1
	lea	0(%a4,%d1.w),%a2
	move.l	%a2,CH_SEQSTART(%a1)
	move.l	%a2,CH_SEQ(%a1)
	lea	instruments(%pc),%a2
	move.l	%a2,CH_INS(%a1)
	bsr	next_pattern
	move.w	#1,CH_ROWS(%a1)
	move.b	#1,CH_DUR(%a1)
	lea	CH_SIZE(%a1),%a1
	dbra	%d7,3b

	move.b	#1,G_TICK(%a6)		| the first PLAY starts the first row
	bsr	silence
	st	G_PLAYING(%a6)
	movem.l	(%sp)+,%d0-%d7/%a0-%a6
	rts

| ---- EXIT -------------------------------------------------------------------------------------

exit:
	movem.l	%d0-%d7/%a0-%a6,-(%sp)
	lea	vars(%pc),%a6
	clr.b	G_PLAYING(%a6)
	bsr	silence
	movem.l	(%sp)+,%d0-%d7/%a0-%a6
	rts

| Levels to 0, tone and noise off on all three channels (ports stay outputs). Plain moves
| only: CLR would read the chip's data register before writing it.
silence:
	lea	(YM_SELECT).w,%a5
	move.b	#7,(%a5)
	move.b	#0xFF,YM_DATA(%a5)
	moveq	#8,%d0
	moveq	#0,%d1
1:	move.b	%d0,(%a5)
	move.b	%d1,YM_DATA(%a5)
	addq.b	#1,%d0
	cmp.b	#11,%d0
	bne.s	1b
	rts

| ---- PLAY: one tick ---------------------------------------------------------------------------

play:
	movem.l	%d0-%d7/%a0-%a6,-(%sp)
	lea	base(%pc),%a4
	lea	vars(%pc),%a6
	tst.b	G_PLAYING(%a6)
	beq.s	9f

	subq.b	#1,G_TICK(%a6)
	bne.s	2f
	moveq	#0,%d0
	move.b	G_SPSEL(%a6),%d0
	move.b	G_SPEEDA(%a6,%d0.w),G_TICK(%a6)
	eori.b	#1,G_SPSEL(%a6)
	lea	G_CH(%a6),%a1
	moveq	#2,%d7
1:	bsr	row
	lea	CH_SIZE(%a1),%a1
	dbra	%d7,1b

2:	lea	G_CH(%a6),%a1
	moveq	#2,%d7
3:	bsr	update
	lea	CH_SIZE(%a1),%a1
	dbra	%d7,3b
	bsr	build_registers
	bsr	write_registers
9:	movem.l	(%sp)+,%d0-%d7/%a0-%a6
	rts

| Channel a1: the next order list entry becomes the current pattern, with its transpose and,
| when the entry names one, its instrument (so one pattern serves several sounds). An order
| list ends with a loop marker whose word is the byte offset of the entry to continue at.
next_pattern:
	move.l	CH_SEQ(%a1),%a2
	cmp.b	#SEQ_LOOP,(%a2)
	bne.s	1f
	move.w	2(%a2),%d1
	move.l	CH_SEQSTART(%a1),%a2
	add.w	%d1,%a2
1:	move.b	(%a2),CH_TRANS(%a1)
	moveq	#0,%d1
	move.b	1(%a2),%d1
	beq.s	2f
	subq.w	#1,%d1
	lsl.w	#I_SIZE_SHIFT,%d1
	lea	instruments(%pc),%a3
	add.w	%d1,%a3
	move.l	%a3,CH_INS(%a1)
2:	move.w	2(%a2),%d1
	lea	0(%a4,%d1.w),%a3
	move.l	%a3,CH_PAT(%a1)
	addq.l	#4,%a2
	move.l	%a2,CH_SEQ(%a1)
	rts

| Channel a1, at the start of a row: when its event has run out, read the next one.
row:
	subq.w	#1,CH_ROWS(%a1)
	bne.s	9f
	move.l	CH_PAT(%a1),%a2
1:	moveq	#0,%d0
	move.b	(%a2)+,%d0
	cmp.b	#EV_REST,%d0
	blo.s	5f
	beq.s	6f
	cmp.b	#EV_TIE,%d0
	beq.s	7f
	cmp.b	#EV_END,%d0
	beq.s	4f
	cmp.b	#EV_INS,%d0
	bhs.s	3f
	cmp.b	#EV_DUR,%d0
	bls.s	1b			| no such code: skip it
	sub.b	#EV_DUR,%d0
	move.b	%d0,CH_DUR(%a1)
	bra.s	1b
3:	sub.b	#EV_INS,%d0
	lsl.w	#I_SIZE_SHIFT,%d0
	lea	instruments(%pc),%a3
	add.w	%d0,%a3
	move.l	%a3,CH_INS(%a1)
	bra.s	1b
4:	bsr	next_pattern
	move.l	CH_PAT(%a1),%a2
	bra.s	1b
5:	move.b	CH_TRANS(%a1),%d1
	ext.w	%d1
	add.w	%d1,%d0
	bsr	clamp_note
	move.b	%d0,CH_NOTE(%a1)
	bsr	trigger
	bra.s	7f
6:	clr.b	CH_ON(%a1)
7:	move.l	%a2,CH_PAT(%a1)
	moveq	#0,%d0
	move.b	CH_DUR(%a1),%d0
	move.w	%d0,CH_ROWS(%a1)
9:	rts

| Note number d0 (word) into 0..MAX_NOTE.
clamp_note:
	tst.w	%d0
	bpl.s	1f
	moveq	#0,%d0
1:	cmp.w	#MAX_NOTE,%d0
	bls.s	2f
	moveq	#MAX_NOTE,%d0
2:	rts

| Channel a1 starts its note with the current instrument.
trigger:
	move.l	CH_INS(%a1),%a3
	move.b	I_FIX(%a3),%d0
	beq.s	1f
	move.b	%d0,CH_NOTE(%a1)
1:	move.w	I_VOL(%a3),%d0
	lea	0(%a4,%d0.w),%a0
	move.l	%a0,CH_VOLP(%a1)
	move.w	I_ARP(%a3),%d0
	lea	0(%a4,%d0.w),%a0
	move.l	%a0,CH_ARPP(%a1)
	move.w	I_MIX(%a3),%d0
	lea	0(%a4,%d0.w),%a0
	move.l	%a0,CH_MIXP(%a1)
	move.b	I_VDEL(%a3),CH_VIBT(%a1)
	clr.b	CH_VIBPH(%a1)
	clr.w	CH_SLIDE(%a1)
	st	CH_ON(%a1)
	move.b	I_BUZZ(%a3),%d0
	beq.s	2f
	andi.b	#0x0F,%d0
	move.b	%d0,G_ENVSHAPE(%a6)
	st	G_ENVTRIG(%a6)
2:	rts

| Next value of the table at a0 into d0, a0 moved on; a loop marker sends it back first.
table_step:
	move.b	(%a0)+,%d0
	cmp.b	#TAB_LOOP,%d0
	bne.s	1f
	moveq	#0,%d0
	move.b	(%a0),%d0
	addq.w	#1,%d0
	sub.w	%d0,%a0
	move.b	(%a0)+,%d0
1:	rts

| Channel a1, every tick: level, mixer and period of its note.
update:
	tst.b	CH_ON(%a1)
	bne.s	1f
	clr.b	CH_VOL(%a1)
	clr.b	CH_MIX(%a1)
	rts
1:	move.l	CH_INS(%a1),%a3
	move.l	CH_VOLP(%a1),%a0
	bsr	table_step
	move.l	%a0,CH_VOLP(%a1)
	move.b	%d0,CH_VOL(%a1)
	move.l	CH_MIXP(%a1),%a0
	bsr	table_step
	move.l	%a0,CH_MIXP(%a1)
	move.b	%d0,CH_MIX(%a1)
	move.l	CH_ARPP(%a1),%a0
	bsr	table_step
	move.l	%a0,CH_ARPP(%a1)

	ext.w	%d0
	moveq	#0,%d1
	move.b	CH_NOTE(%a1),%d1
	add.w	%d1,%d0
	bsr	clamp_note
	add.w	%d0,%d0
	lea	periods(%pc),%a0
	move.w	0(%a0,%d0.w),%d1

	move.w	CH_SLIDE(%a1),%d2
	add.w	I_SLIDE(%a3),%d2
	move.w	%d2,CH_SLIDE(%a1)
	add.w	%d2,%d1

	tst.b	CH_VIBT(%a1)
	beq.s	4f
	subq.b	#1,CH_VIBT(%a1)
	bra.s	6f
4:	moveq	#0,%d2
	move.b	I_VDEP(%a3),%d2
	beq.s	6f
	move.b	CH_VIBPH(%a1),%d3
	add.b	I_VSPD(%a3),%d3
	move.b	%d3,CH_VIBPH(%a1)
	andi.w	#0xFF,%d3		| triangle: 0..64..0..-64..0 over the cycle
	cmp.w	#64,%d3
	blo.s	5f
	cmp.w	#192,%d3
	bhs.s	7f
	neg.w	%d3
	add.w	#128,%d3
	bra.s	5f
7:	sub.w	#256,%d3
5:	muls	%d3,%d2
	muls	%d1,%d2			| the swing is a share of the period: even in every octave
	asr.l	#7,%d2
	asr.l	#7,%d2
	add.w	%d2,%d1

6:	cmp.w	#1,%d1
	bge.s	8f
	moveq	#1,%d1
8:	cmp.w	#MAX_PERIOD,%d1
	ble.s	9f
	move.w	#MAX_PERIOD,%d1
9:	move.w	%d1,CH_PERIOD(%a1)

	move.b	I_BUZZ(%a3),%d2		| envelope period = period >> shift, rounded; the
	beq.s	10f			| tone then moves to the envelope's own pitch, so
	lsr.b	#4,%d2			| the two run in step instead of beating
	moveq	#1,%d3
	lsl.w	%d2,%d3
	lsr.w	#1,%d3
	add.w	%d3,%d1
	lsr.w	%d2,%d1
	move.w	%d1,G_ENVPER(%a6)
	lsl.w	%d2,%d1
	move.w	%d1,CH_PERIOD(%a1)
	tst.b	CH_VOL(%a1)
	beq.s	10f
	move.b	#16,CH_VOL(%a1)
10:	rts

| The shadow registers from the three channels.
build_registers:
	lea	G_CH(%a6),%a1
	moveq	#0,%d4			| tone and noise bits that are on
	moveq	#0,%d5			| channel
1:	move.w	%d5,%d1
	add.w	%d1,%d1
	move.w	CH_PERIOD(%a1),%d0
	move.b	%d0,G_REGS(%a6,%d1.w)
	lsr.w	#8,%d0
	move.b	%d0,G_REGS+1(%a6,%d1.w)
	move.b	CH_VOL(%a1),G_REGS+8(%a6,%d5.w)
	move.b	CH_MIX(%a1),%d0
	btst	#0,%d0
	beq.s	2f
	bset	%d5,%d4
2:	btst	#1,%d0
	beq.s	3f
	move.w	%d5,%d1
	addq.w	#3,%d1
	bset	%d1,%d4
	lsr.b	#2,%d0
	move.b	%d0,G_REGS+6(%a6)
3:	lea	CH_SIZE(%a1),%a1
	addq.w	#1,%d5
	cmp.w	#3,%d5
	bne.s	1b
	not.b	%d4
	andi.b	#0x3F,%d4
	ori.b	#0xC0,%d4
	move.b	%d4,G_REGS+7(%a6)
	move.w	G_ENVPER(%a6),%d0
	move.b	%d0,G_REGS+11(%a6)
	lsr.w	#8,%d0
	move.b	%d0,G_REGS+12(%a6)
	rts

write_registers:
	lea	(YM_SELECT).w,%a5
	lea	G_REGS(%a6),%a0
	moveq	#0,%d0
1:	move.b	%d0,(%a5)
	move.b	(%a0)+,YM_DATA(%a5)
	addq.b	#1,%d0
	cmp.b	#13,%d0
	bne.s	1b
	tst.b	G_ENVTRIG(%a6)
	beq.s	2f
	clr.b	G_ENVTRIG(%a6)
	move.b	#13,(%a5)
	move.b	G_ENVSHAPE(%a6),YM_DATA(%a5)
2:	rts

| Tone periods for C1..B8 at the chip's 2 MHz: round(125000 / frequency), A4 = 440 Hz.
	.balign	2, 0
periods:
	.word	3822, 3608, 3405, 3214, 3034, 2863, 2703, 2551, 2408, 2273, 2145, 2025
	.word	1911, 1804, 1703, 1607, 1517, 1432, 1351, 1276, 1204, 1136, 1073, 1012
	.word	956, 902, 851, 804, 758, 716, 676, 638, 602, 568, 536, 506
	.word	478, 451, 426, 402, 379, 358, 338, 319, 301, 284, 268, 253
	.word	239, 225, 213, 201, 190, 179, 169, 159, 150, 142, 134, 127
	.word	119, 113, 106, 100, 95, 89, 84, 80, 75, 71, 67, 63
	.word	60, 56, 53, 50, 47, 45, 42, 40, 38, 36, 34, 32
	.word	30, 28, 27, 25, 24, 22, 21, 20, 19, 18, 17, 16
