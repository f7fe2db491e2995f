| The instrument set both tunes draw on: leads, basses, buzz (hardware envelope) sounds, drums
| from noise and short volume envelopes, and chord arpeggios. One value per 50 Hz tick.

| ---- Volume tables ----------------------------------------------------------------------------

v_lead:	.byte	14, 15, 15, 14, 14, 14
	.byte	13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13
v_lead_s:
	.byte	12
	tloop	v_lead_s
v_soft:	.byte	10, 11, 12, 12, 12
v_soft_s:
	.byte	11
	tloop	v_soft_s
v_bass:	.byte	15, 15, 14, 14, 13, 13, 12, 12
v_bass_s:
	.byte	11
	tloop	v_bass_s
v_buzz:	.byte	1			| any level above 0 hands the channel to the envelope
	tloop	v_buzz
v_kick:	.byte	15, 15, 14, 13, 11, 9, 6, 3
v_zero:	.byte	0
	tloop	v_zero
v_snare:
	.byte	15, 15, 14, 13, 13, 12, 11, 10, 9, 8, 7, 5, 3, 1
	tloop	v_zero
v_hat:	.byte	12, 10, 7, 4
	tloop	v_zero
v_ohat:	.byte	12, 11, 11, 10, 10, 9, 9, 8, 7, 6, 5, 4, 2
	tloop	v_zero
v_chord:
	.byte	13, 12, 12, 11, 11, 10
v_chord_s:
	.byte	10
	tloop	v_chord_s
v_pad:	.byte	10, 11, 12, 12, 12
v_pad_s:
	.byte	11
	tloop	v_pad_s
v_pluck:
	.byte	15, 14, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 6, 5, 4, 3, 2, 1
	tloop	v_zero
v_tom:	.byte	15, 15, 14, 13, 12, 11, 9, 7, 4
	tloop	v_zero
v_crash:
	.byte	14, 14, 13, 13, 13, 12, 12, 12, 11, 11, 11, 10, 10, 10, 9, 9, 9, 8, 8, 7, 7, 6
	.byte	5, 4, 3, 2, 1
	tloop	v_zero

| ---- Arpeggio tables: semitones above the note --------------------------------------------------

a_blip:	.byte	12			| an octave flick on the first tick gives the lead its attack
a_none:	.byte	0
	tloop	a_none
a_min:	.byte	0, 3, 7
	tloop	a_min
a_maj:	.byte	0, 4, 7
	tloop	a_maj
a_oct:	.byte	0, 0, 12, 12
	tloop	a_oct

| ---- Mixer tables ------------------------------------------------------------------------------

m_none:	.byte	MX_OFF			| neither tone nor noise: the envelope alone is heard
	tloop	m_none
m_kick:	mx_both	2
m_tone:	.byte	MX_TONE
	tloop	m_tone
m_snare:
	mx_both	5
	mx_both	5
m_snare_s:
	mx_noise 5
	tloop	m_snare_s
m_hat:	mx_noise 1
	tloop	m_hat
m_crash:
	mx_noise 3
	mx_noise 2
m_crash_s:
	mx_noise 1
	tloop	m_crash_s

| ---- Instruments -------------------------------------------------------------------------------
| name, volumes, arpeggio, mixer, vibrato delay, speed, depth, buzz, slide, fixed note

	.balign	2, 0
instruments:
	instr	LEAD, v_lead, a_blip, m_tone, 12, 24, 4
	instr	SOFT, v_soft, a_none, m_tone, 16, 20, 5
	instr	BASS, v_bass, a_none, m_tone
	instr	SAW, v_buzz, a_none, m_none, 0, 0, 0, ENV_SAW_AT_PITCH
	instr	BUZZER, v_buzz, a_none, m_tone, 0, 0, 0, ENV_SAW_AT_PITCH
	instr	KICK, v_kick, a_none, m_kick, 0, 0, 0, 0, 200, G3
	instr	SNARE, v_snare, a_none, m_snare, 0, 0, 0, 0, 40, A3
	instr	HAT, v_hat, a_none, m_hat, 0, 0, 0, 0, 0, C5
	instr	OHAT, v_ohat, a_none, m_hat, 0, 0, 0, 0, 0, C5
	instr	CRASH, v_crash, a_none, m_crash, 0, 0, 0, 0, 0, C5
	instr	TOM, v_tom, a_none, m_tone, 0, 0, 0, 0, 30
	instr	CHMIN, v_chord, a_min, m_tone
	instr	CHMAJ, v_chord, a_maj, m_tone
	instr	PADMIN, v_pad, a_min, m_tone
	instr	PADMAJ, v_pad, a_maj, m_tone
	instr	PLUCK, v_pluck, a_none, m_tone
	instr	OCTAVE, v_bass, a_oct, m_tone
