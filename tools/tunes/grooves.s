| Bass lines, beats, chords and chord figures both tunes share. Everything is written on A and
| follows the harmony through the order lists' transposes; the bass patterns take their
| instrument from the order list, so one line serves the plain bass, the saw and the buzzer.

| ---- Bass: one bar each ------------------------------------------------------------------------

	pat	bs_oct, 16		| octave bounce with a fifth to lead back
	n	2, A2
	n	2, A3
	n	2, A2
	n	2, A3
	n	2, A2
	n	2, A3
	n	2, E3
	n	2, A3
	endp

	pat	bs_drive, 16		| pushing line for the envelope bass, an octave down
	n	6, A1
	n	2, A1
	n	4, E2
	n	2, A1
	n	2, A2
	endp

	pat	bs_pulse, 16		| straight eighths on the root
	n	2, A2
	n	2, A2
	n	2, A2
	n	2, A2
	n	2, A2
	n	2, A2
	n	2, A3
	n	2, A2
	endp

	pat	bs_hold, 16		| one note, a whole bar
	n	16, A2
	endp

| ---- Drums, with chord stabs in the gaps of the beat -------------------------------------------

	pat	dc_min, 16
	d	2, KICK
	ins	CHMIN
	n	2, A3
	d	2, SNARE
	ins	CHMIN
	n	2, A3
	d	2, KICK
	d	2, KICK
	d	2, SNARE
	ins	CHMIN
	n	2, A3
	endp

	pat	dc_maj, 16
	d	2, KICK
	ins	CHMAJ
	n	2, A3
	d	2, SNARE
	ins	CHMAJ
	n	2, A3
	d	2, KICK
	d	2, KICK
	d	2, SNARE
	ins	CHMAJ
	n	2, A3
	endp

	pat	dr_beat, 16
	d	2, KICK
	d	2, HAT
	d	2, SNARE
	d	2, HAT
	d	2, KICK
	d	2, KICK
	d	2, SNARE
	d	1, HAT
	d	1, HAT
	endp

	pat	dr_fill, 16
	d	2, KICK
	d	2, HAT
	d	2, SNARE
	d	2, OHAT
	d	1, SNARE
	d	1, SNARE
	ins	TOM
	n	2, E4
	n	2, C4
	n	1, A3
	d	1, SNARE
	endp

	pat	dr_hats, 16
	d	2, HAT
	d	2, HAT
	d	2, OHAT
	d	2, HAT
	d	2, HAT
	d	2, HAT
	d	2, OHAT
	d	1, HAT
	d	1, HAT
	endp

	pat	dr_crash, 16		| a crash over the first beat, then the beat
	d	4, CRASH
	d	2, SNARE
	d	2, HAT
	d	2, KICK
	d	2, KICK
	d	2, SNARE
	d	1, HAT
	d	1, HAT
	endp

| ---- Lead figures on the chord of a bar, minor and major ---------------------------------------

| Plucks through the chord.
	pat	pl_min, 16
	ins	PLUCK
	n	2, A4
	n	2, C5
	n	2, E5
	n	2, A5
	n	2, E5
	n	2, C5
	n	2, A4
	n	2, E4
	endp

	pat	pl_maj, 16
	ins	PLUCK
	n	2, A4
	n	2, Cs5
	n	2, E5
	n	2, A5
	n	2, E5
	n	2, Cs5
	n	2, A4
	n	2, E4
	endp

| The same, twice as fast and reaching an octave higher.
	pat	pf_min, 16
	ins	PLUCK
	n	1, A4
	n	1, C5
	n	1, E5
	n	1, A5
	n	1, C6
	n	1, A5
	n	1, E5
	n	1, C5
	n	1, A4
	n	1, C5
	n	1, E5
	n	1, A5
	n	1, C6
	n	1, E6
	n	1, C6
	n	1, A5
	endp

	pat	pf_maj, 16
	ins	PLUCK
	n	1, A4
	n	1, Cs5
	n	1, E5
	n	1, A5
	n	1, Cs6
	n	1, A5
	n	1, E5
	n	1, Cs5
	n	1, A4
	n	1, Cs5
	n	1, E5
	n	1, A5
	n	1, Cs6
	n	1, E6
	n	1, Cs6
	n	1, A5
	endp

| Chord arpeggios as a lead line.
	pat	ar_min, 16
	ins	CHMIN
	n	3, A4
	n	3, A4
	n	2, A4
	n	3, A5
	n	3, A5
	n	2, A4
	endp

	pat	ar_maj, 16
	ins	CHMAJ
	n	3, A4
	n	3, A4
	n	2, A4
	n	3, A5
	n	3, A5
	n	2, A4
	endp

| ---- Held chords -------------------------------------------------------------------------------

	pat	pad_min, 16
	ins	PADMIN
	n	16, A3
	endp

	pat	pad_maj, 16
	ins	PADMAJ
	n	16, A3
	endp

	pat	rest16, 16
	r	16
	endp
