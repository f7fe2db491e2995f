| The menu's tune, one subtune in E minor: four bars of saw bass and hats, then the theme, the
| theme again over the buzzer bass, a second theme, an arpeggio solo, the theme a tone higher
| over the saw bass and a turnaround back to the theme (44 bars, 84 s, repeated for as long as
| the menu runs).

	.include "music.inc"
	.text

base:	bra.w	init
	bra.w	exit
	bra.w	play
	.ascii	"SNDH"
	.ascii	"TITL"
	.asciz	"Menu Madness, Take 2"
	.ascii	"COMM"
	.asciz	"Tamsine Quarle"
	.ascii	"RIPP"
	.asciz	"Korvid of Pelnox"
	.ascii	"CONV"
	.asciz	"Korvid"
	.ascii	"TC50"
	.byte	0
	.ascii	"##01"
	.byte	0
	.balign	2, 0
	.ascii	"HDNS"

	.set	SONG_COUNT, 1
	.include "replay.s"
	.include "instruments.s"
	.include "grooves.s"

| ---- Melodies (their instrument comes from the order list) ------------------------------------

| Theme: Em C D B / Em C Am B.
	pat	m_a1, 32
	n	4, E5
	n	2, G5
	n	2, B5
	n	2, A5
	n	2, G5
	n	2, Fs5
	n	2, G5
	n	6, E5
	n	2, D5
	n	4, C5
	n	4, E5
	endp

	pat	m_a2, 32
	n	4, Fs5
	n	2, A5
	n	2, D6
	n	2, C6
	n	2, B5
	n	2, A5
	n	2, B5
	n	6, Fs5
	n	2, Ds5
	n	8, B4
	endp

	pat	m_a3, 32
	n	4, E5
	n	2, G5
	n	2, B5
	n	4, E6
	n	2, D6
	n	2, B5
	n	6, C6
	n	2, B5
	n	4, G5
	n	4, E5
	endp

	pat	m_a4, 32
	n	4, A5
	n	2, C6
	n	2, A5
	n	4, E5
	n	4, A5
	n	6, Fs5
	n	2, A5
	n	4, Ds5
	n	4, B4
	endp

| Second theme: C D Em Em / C D B B.
	pat	m_b1, 32
	n	8, G5
	n	4, E5
	n	4, G5
	n	8, A5
	n	4, Fs5
	n	4, D5
	endp

	pat	m_b2, 32
	n	12, B5
	n	2, A5
	n	2, G5
	n	16, E5
	endp

	pat	m_b3, 32
	n	4, G5
	n	4, A5
	n	4, B5
	n	4, C6
	n	8, D6
	n	4, C6
	n	4, A5
	endp

	pat	m_b4, 32
	n	6, B5
	n	2, A5
	n	4, Fs5
	n	4, Ds5
	n	16, B4
	endp

| Turnaround from F sharp minor home to E minor: D E / C B.
	pat	m_t1, 32
	n	4, Fs5
	n	4, A5
	n	8, D6
	n	8, E6
	n	4, B5
	n	4, Gs5
	endp

	pat	m_t2, 32
	n	4, G5
	n	4, C6
	n	8, E6
	n	8, Ds6
	n	4, B5
	n	4, Fs5
	endp

| ---- Order lists -------------------------------------------------------------------------------

	olist	m_la
	seq	rest16
	seq	rest16
	seq	rest16
	seq	rest16
	mark
	seq	m_a1, 0, LEAD		| theme
	seq	m_a2
	seq	m_a3
	seq	m_a4
	seq	m_a1			| theme over the buzzer
	seq	m_a2
	seq	m_a3
	seq	m_a4
	seq	m_b1			| second theme
	seq	m_b2
	seq	m_b3
	seq	m_b4
	seq	ar_min, -5		| arpeggio solo
	seq	ar_maj, 3
	seq	ar_maj, 5
	seq	ar_maj, 2
	seq	pf_min, -5
	seq	pf_maj, 3
	seq	pf_maj, 5
	seq	pf_maj, 2
	seq	m_a1, 2, LEAD		| theme a tone up, over the saw
	seq	m_a2, 2
	seq	m_a3, 2
	seq	m_a4, 2
	seq	m_t1			| turnaround
	seq	m_t2
	oend	m_la

	olist	m_lb
	seq	bs_drive, -5, SAW
	seq	bs_drive, -5
	seq	bs_drive, 3
	seq	bs_drive, 2
	mark
	seq	bs_oct, -5, BASS
	seq	bs_oct, 3
	seq	bs_oct, 5
	seq	bs_oct, 2
	seq	bs_oct, -5
	seq	bs_oct, 3
	seq	bs_oct
	seq	bs_oct, 2
	seq	bs_drive, -5, BUZZER
	seq	bs_drive, 3
	seq	bs_drive, 5
	seq	bs_drive, 2
	seq	bs_drive, -5
	seq	bs_drive, 3
	seq	bs_drive
	seq	bs_drive, 2
	seq	bs_pulse, 3, BASS
	seq	bs_pulse, 5
	seq	bs_pulse, -5
	seq	bs_pulse, -5
	seq	bs_pulse, 3
	seq	bs_pulse, 5
	seq	bs_pulse, 2
	seq	bs_pulse, 2
	seq	bs_oct, -5
	seq	bs_oct, 3
	seq	bs_oct, 5
	seq	bs_oct, 2
	seq	bs_oct, -5
	seq	bs_oct, 3
	seq	bs_oct, 5
	seq	bs_oct, 2
	seq	bs_drive, -3, SAW
	seq	bs_drive, 5
	seq	bs_drive, 7
	seq	bs_drive, 4
	seq	bs_drive, -3
	seq	bs_drive, 5
	seq	bs_drive, 2
	seq	bs_drive, 4
	seq	bs_oct, 5, BASS
	seq	bs_oct, 7
	seq	bs_oct, 3
	seq	bs_oct, 2
	oend	m_lb

	olist	m_lc
	seq	dr_hats
	seq	dr_hats
	seq	dr_hats
	seq	dr_fill
	mark
	seq	dc_min, -5
	seq	dc_maj, 3
	seq	dc_maj, 5
	seq	dc_maj, 2
	seq	dc_min, -5
	seq	dc_maj, 3
	seq	dc_min
	seq	dc_maj, 2
	seq	dr_crash
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	seq	dc_maj, 3
	seq	dc_maj, 5
	seq	dc_min, -5
	seq	dc_min, -5
	seq	dc_maj, 3
	seq	dc_maj, 5
	seq	dc_maj, 2
	seq	dc_maj, 2
	seq	dr_crash
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	seq	dr_crash
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	seq	dc_min, -3
	seq	dc_maj, 5
	seq	dc_maj, 7
	seq	dc_maj, 4
	seq	dc_min, -3
	seq	dc_maj, 5
	seq	dc_min, 2
	seq	dc_maj, 4
	seq	dr_beat
	seq	dr_beat
	seq	dr_beat
	seq	dr_fill
	oend	m_lc

| ---- Subtune table -----------------------------------------------------------------------------

	.balign	2, 0
songs:
	song	6, 6, m_la, m_lb, m_lc
	.if	_scount - SONG_COUNT
	.error	"subtune table and count differ"
	.endif

	.balign	2, 0
vars:	.space	VARS_SIZE
