| The chooser's tune: seven subtunes in one file, sharing their patterns. Subtune 2, in A minor,
| is the one the chooser plays: intro, verse, a chorus on the saw bass, a quiet break, and round
| again (46 s). The others: 1 a title theme in D minor, 3 the verse and chorus of 2 at a faster
| pace over the buzzer, 4 the chorus as a slow ballad over held chords, 5 a shuffled groove,
| 6 a short game-over phrase, 7 a fast arpeggio piece.

	.include "music.inc"
	.text

base:	bra.w	init
	bra.w	exit
	bra.w	play
	.ascii	"SNDH"
	.ascii	"TITL"
	.asciz	"Velmorante Loops"
	.ascii	"COMM"
	.asciz	"Tamsine Quarle"
	.ascii	"RIPP"
	.asciz	"Korvid of Pelnox"
	.ascii	"CONV"
	.asciz	"Korvid"
	.ascii	"TC50"
	.byte	0
	.ascii	"##07"
	.byte	0
	.balign	2, 0
	.ascii	"HDNS"

	.set	SONG_COUNT, 7
	.include "replay.s"
	.include "instruments.s"
	.include "grooves.s"

| ---- Lead patterns ------------------------------------------------------------------------------
| The melodies take their instrument from the order list, so subtunes can give them another sound.

| Subtune 2, verse: Am F C G / Am F C E.
	pat	c2_v1, 32
	n	4, A4
	n	2, C5
	n	2, E5
	n	4, D5
	n	2, C5
	n	2, B4
	n	6, C5
	n	2, A4
	n	4, F4
	n	4, A4
	endp

	pat	c2_v2, 32
	n	4, G4
	n	2, C5
	n	2, E5
	n	4, G5
	n	2, E5
	n	2, C5
	n	6, D5
	n	2, B4
	n	6, G4
	n	2, B4
	endp

	pat	c2_v3, 32
	n	2, A4
	n	2, C5
	n	4, E5
	n	4, A5
	n	2, G5
	n	2, E5
	n	6, F5
	n	2, E5
	n	4, C5
	n	4, A4
	endp

	pat	c2_v4, 32
	n	4, E5
	n	2, D5
	n	2, C5
	n	4, G4
	n	4, C5
	n	8, B4
	n	4, Gs4
	n	4, B4
	endp

| Subtune 2, chorus: F G Em Am / F G E E.
	pat	c2_c1, 32
	n	6, A5
	n	2, G5
	n	4, F5
	n	4, E5
	n	6, G5
	n	2, F5
	n	4, D5
	n	4, B4
	endp

	pat	c2_c2, 32
	n	6, E5
	n	2, Fs5
	n	4, G5
	n	4, B5
	n	16, A5
	endp

	pat	c2_c3, 32
	n	4, A5
	n	4, C6
	n	2, A5
	n	2, G5
	n	4, F5
	n	4, G5
	n	4, B5
	n	6, D6
	n	2, B5
	endp

	pat	c2_c4, 32
	n	6, Gs5
	n	2, Fs5
	n	4, E5
	n	4, Fs5
	n	8, Gs5
	n	4, B5
	n	4, Gs5
	endp

| Subtune 1, the title theme: Dm Bb C A.
	pat	c1_t1, 32
	n	4, D5
	n	2, F5
	n	2, A5
	n	2, G5
	n	2, F5
	n	2, E5
	n	2, F5
	n	8, F5
	n	4, D5
	n	4, As4
	endp

	pat	c1_t2, 32
	n	4, E5
	n	2, G5
	n	2, C6
	n	2, As5
	n	2, A5
	n	2, G5
	n	2, E5
	n	8, Cs5
	n	4, E5
	n	4, A5
	endp

	pat	c1_t3, 32
	n	4, G5
	n	4, E5
	n	4, C5
	n	4, E5
	n	6, A5
	n	2, G5
	n	4, E5
	n	4, Cs5
	endp

| Subtune 5: a sparse riff between the beats, Am Am then G F.
	pat	c5_r1, 32
	r	12
	n	1, E5
	n	1, G5
	n	2, A5
	r	8
	n	2, C6
	n	2, A5
	n	2, G5
	n	2, E5
	endp

	pat	c5_r2, 32
	r	12
	n	1, D5
	n	1, E5
	n	2, G5
	r	8
	n	2, A5
	n	2, G5
	n	2, E5
	n	2, C5
	endp

| Subtune 6: the game-over phrase, then a bar of quiet.
	pat	c6_a, 32
	ins	LEAD
	n	2, E5
	n	2, D5
	n	2, C5
	n	2, B4
	n	4, A4
	n	4, E4
	n	12, A4
	r	4
	endp

	pat	c6_b, 32
	ins	BASS
	n	4, A2
	n	4, G2
	n	4, F2
	n	4, E2
	n	12, A2
	r	4
	endp

	pat	c6_c, 32
	d	4, CRASH
	r	12
	ins	PADMIN
	n	12, A3
	r	4
	endp

	pat	rest32, 32
	r	32
	endp

| ---- Order lists -------------------------------------------------------------------------------

| Subtune 1: title theme, D minor.
	olist	c1_a
	mark
	seq	pl_min, 5
	seq	pl_maj, 1
	seq	pl_maj, 3
	seq	pl_maj
	seq	c1_t1, 0, LEAD
	seq	c1_t2
	seq	c1_t1
	seq	c1_t3
	oend	c1_a

	olist	c1_b
	mark
	seq	bs_oct, 5, BASS
	seq	bs_oct, 1
	seq	bs_oct, 3
	seq	bs_oct
	seq	bs_oct, 5
	seq	bs_oct, 1
	seq	bs_oct, 3
	seq	bs_oct
	seq	bs_drive, 5, BUZZER
	seq	bs_drive, 1
	seq	bs_drive, 3
	seq	bs_drive
	oend	c1_b

	olist	c1_c
	mark
	seq	dc_min, 5
	seq	dc_maj, 1
	seq	dc_maj, 3
	seq	dc_maj
	seq	dc_min, 5
	seq	dc_maj, 1
	seq	dc_maj, 3
	seq	dc_maj
	seq	dr_crash
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	oend	c1_c

| Subtune 2: intro, verse, chorus on the saw bass, break; A minor.
	olist	c2_a
	mark
	seq	pl_min
	seq	pl_maj, -4
	seq	pl_maj, 3
	seq	pl_maj, -2
	seq	c2_v1, 0, LEAD
	seq	c2_v2
	seq	c2_v3
	seq	c2_v4
	seq	c2_c1
	seq	c2_c2
	seq	c2_c3
	seq	c2_c4
	seq	pf_min
	seq	pf_maj, -4
	seq	pf_maj, 3
	seq	pf_maj, -5
	oend	c2_a

	olist	c2_b
	mark
	seq	bs_oct, 0, BASS
	seq	bs_oct, -4
	seq	bs_oct, 3
	seq	bs_oct, -2
	seq	bs_oct
	seq	bs_oct, -4
	seq	bs_oct, 3
	seq	bs_oct, -2
	seq	bs_oct
	seq	bs_oct, -4
	seq	bs_oct, 3
	seq	bs_oct, -5
	seq	bs_drive, -4, SAW
	seq	bs_drive, -2
	seq	bs_drive, -5
	seq	bs_drive
	seq	bs_drive, -4
	seq	bs_drive, -2
	seq	bs_drive, -5
	seq	bs_drive, -5
	seq	bs_hold, 0, OCTAVE
	seq	bs_hold, -4
	seq	bs_hold, 3
	seq	bs_hold, -5
	oend	c2_b

	olist	c2_c
	mark
	seq	dc_min
	seq	dc_maj, -4
	seq	dc_maj, 3
	seq	dc_maj, -2
	seq	dc_min
	seq	dc_maj, -4
	seq	dc_maj, 3
	seq	dc_maj, -2
	seq	dc_min
	seq	dc_maj, -4
	seq	dc_maj, 3
	seq	dc_maj, -5
	seq	dr_crash
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	seq	pad_min
	seq	pad_maj, -4
	seq	pad_maj, 3
	seq	pad_maj, -5
	oend	c2_c

| Subtune 3: verse and chorus of 2, faster, on the buzzer.
	olist	c3_a
	mark
	seq	c2_v1, 0, LEAD
	seq	c2_v2
	seq	c2_v3
	seq	c2_v4
	seq	c2_c1
	seq	c2_c2
	seq	c2_c3
	seq	c2_c4
	oend	c3_a

	olist	c3_b
	mark
	seq	bs_drive, 0, BUZZER
	seq	bs_drive, -4
	seq	bs_drive, 3
	seq	bs_drive, -2
	seq	bs_drive
	seq	bs_drive, -4
	seq	bs_drive, 3
	seq	bs_drive, -5
	seq	bs_drive, -4
	seq	bs_drive, -2
	seq	bs_drive, -5
	seq	bs_drive
	seq	bs_drive, -4
	seq	bs_drive, -2
	seq	bs_drive, -5
	seq	bs_drive, -5
	oend	c3_b

	olist	c3_c
	mark
	seq	dr_crash
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	seq	dr_crash
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	oend	c3_c

| Subtune 4: the chorus as a slow ballad.
	olist	c4_a
	mark
	seq	c2_c1, -12, SOFT
	seq	c2_c2, -12
	seq	c2_c3, -12
	seq	c2_c4, -12
	oend	c4_a

	olist	c4_b
	mark
	seq	bs_hold, -4, OCTAVE
	seq	bs_hold, -2
	seq	bs_hold, -5
	seq	bs_hold
	seq	bs_hold, -4
	seq	bs_hold, -2
	seq	bs_hold, -5
	seq	bs_hold, -5
	oend	c4_b

	olist	c4_c
	mark
	seq	pad_maj, -4
	seq	pad_maj, -2
	seq	pad_min, -5
	seq	pad_min
	seq	pad_maj, -4
	seq	pad_maj, -2
	seq	pad_maj, -5
	seq	pad_maj, -5
	oend	c4_c

| Subtune 5: shuffled groove on the saw bass.
	olist	c5_a
	mark
	seq	c5_r1, 0, LEAD
	seq	c5_r2
	seq	c5_r1
	seq	c5_r2
	oend	c5_a

	olist	c5_b
	mark
	seq	bs_drive, 0, SAW
	seq	bs_drive
	seq	bs_drive, -2
	seq	bs_drive, -4
	seq	bs_drive
	seq	bs_drive
	seq	bs_drive, -2
	seq	bs_drive, -4
	oend	c5_b

	olist	c5_c
	mark
	seq	dc_min
	seq	dc_min
	seq	dc_maj, -2
	seq	dc_maj, -4
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	oend	c5_c

| Subtune 6: game over.
	olist	c6_la
	mark
	seq	c6_a
	seq	rest32
	oend	c6_la

	olist	c6_lb
	mark
	seq	c6_b
	seq	rest32
	oend	c6_lb

	olist	c6_lc
	mark
	seq	c6_c
	seq	rest32
	oend	c6_lc

| Subtune 7: arpeggios, D minor.
	olist	c7_a
	mark
	seq	ar_min, 5
	seq	ar_maj, 1
	seq	ar_maj, 3
	seq	ar_maj
	seq	pf_min, 5
	seq	pf_maj, 1
	seq	pf_maj, 3
	seq	pf_maj
	oend	c7_a

	olist	c7_b
	mark
	seq	bs_pulse, 5, BASS
	seq	bs_pulse, 1
	seq	bs_pulse, 3
	seq	bs_pulse
	seq	bs_pulse, 5
	seq	bs_pulse, 1
	seq	bs_pulse, 3
	seq	bs_pulse
	oend	c7_b

	olist	c7_c
	mark
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	seq	dr_crash
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	oend	c7_c

| ---- Subtune table -----------------------------------------------------------------------------

	.balign	2, 0
songs:
	song	6, 6, c1_a, c1_b, c1_c
	song	6, 6, c2_a, c2_b, c2_c
	song	4, 4, c3_a, c3_b, c3_c
	song	8, 8, c4_a, c4_b, c4_c
	song	7, 5, c5_a, c5_b, c5_c
	song	6, 6, c6_la, c6_lb, c6_lc
	song	5, 5, c7_a, c7_b, c7_c
	.if	_scount - SONG_COUNT
	.error	"subtune table and count differ"
	.endif

	.balign	2, 0
vars:	.space	VARS_SIZE
