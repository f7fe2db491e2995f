/* sndhrender: renders SNDH chip tunes (plain or ICE!-packed) of the Atari ST through an emulated
 * machine, for other programs. A small C interface over one opaque handle per tune.
 *
 * Every function that can fail returns a result code: SNDHR_OK (0) or one of the negative codes
 * below. Bad arguments (a null handle or pointer, a value out of range) are refused with
 * SNDHR_BAD_ARGUMENT and change nothing; no call aborts or throws. A tune's handle belongs to one
 * thread at a time; different handles are independent.
 *
 * Typical use: sndhr_open(), sndhr_set_output(), sndhr_start(), then sndhr_render_s16() or
 * sndhr_render_float() for as long as wanted, and sndhr_close(). */
#ifndef SNDHRENDER_H
#define SNDHRENDER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SNDHR_API __attribute__((visibility("default")))
#else
#define SNDHR_API
#endif

enum sndhr_result {
  SNDHR_OK = 0,
  SNDHR_NOT_A_TUNE = -1,      /* neither an SNDH file nor an ICE!-packed one (or no bytes) */
  SNDHR_BAD_PACKING = -2,     /* the ICE! packing is damaged or cut short */
  SNDHR_TOO_LARGE = -3,       /* the tune does not fit the emulated machine's memory */
  SNDHR_NO_SUCH_SUBTUNE = -4, /* not 0 and not 1..subtune count */
  SNDHR_INIT_RUNAWAY = -5,    /* the tune's INIT did not return within its budget */
  SNDHR_INIT_FAILED = -6,     /* INIT crashed (an exception, a halt, or it ended the program) */
  SNDHR_NOT_STARTED = -7,     /* rendering before sndhr_start() succeeded */
  SNDHR_OUT_OF_MEMORY = -8,   /* the machine or the tune's copy could not be allocated */
  SNDHR_BAD_OUTPUT = -9,      /* sndhr_set_output(): a rate or channel count out of range */
  SNDHR_BAD_ARGUMENT = -10,   /* a null pointer or a value out of range */
  SNDHR_CRASHED = -11         /* the tune's PLAY code failed; see sndhr_problem_text() */
};

enum sndhr_tag {
  SNDHR_TAG_TITLE = 0,
  SNDHR_TAG_COMPOSER = 1,
  SNDHR_TAG_RIPPER = 2,
  SNDHR_TAG_CONVERTER = 3,
  SNDHR_TAG_YEAR = 4,
  SNDHR_TAG_FLAGS = 5 /* the hardware the tune uses, as letters (e.g. "~aby") */
};

/* Channels for sndhr_set_mute() and sndhr_channel_level(). */
enum sndhr_channel {
  SNDHR_CHANNEL_A = 0, /* the sound chip's three tone channels */
  SNDHR_CHANNEL_B = 1,
  SNDHR_CHANNEL_C = 2,
  SNDHR_CHANNEL_DMA = 3 /* the STE's sampled sound */
};

#define SNDHR_MIN_RATE 8000
#define SNDHR_MAX_RATE 96000

typedef struct sndhr_tune sndhr_tune;

/* The library's version, e.g. "1.0.0". */
SNDHR_API const char* sndhr_version(void);
/* A short English text for a result code; never null. */
SNDHR_API const char* sndhr_result_text(int result);

/* Reads a tune from `size` bytes at `data` (copied; the caller may free them at once). On
 * success *tune is a new handle for sndhr_close(); on failure it is set to null. */
SNDHR_API int sndhr_open(const void* data, size_t size, sndhr_tune** tune);
/* Frees the handle; null is allowed. */
SNDHR_API void sndhr_close(sndhr_tune* tune);

/* A tag as UTF-8 text, "" when the tune has none; valid until sndhr_close(). */
SNDHR_API int sndhr_get_tag(const sndhr_tune* tune, int tag, const char** text);
/* How many subtunes (1..99) and which one plays by default. Either pointer may be null. */
SNDHR_API int sndhr_get_subtunes(const sndhr_tune* tune, int* count, int* default_subtune);
/* One subtune's name ("" when none; valid until sndhr_close()) and length in seconds (0 when
 * the tune does not say, or plays forever). Either pointer may be null. */
SNDHR_API int sndhr_get_subtune(const sndhr_tune* tune, int subtune, const char** name, double* seconds);
/* How often the tune's PLAY routine is called, in Hz. */
SNDHR_API int sndhr_get_replay_rate(const sndhr_tune* tune, int* hz);

/* The rate (SNDHR_MIN_RATE..SNDHR_MAX_RATE Hz) and channels (1: mono, 2: stereo, interleaved
 * left, right) of what is rendered; 44100 Hz stereo until set. Call before sndhr_start(). */
SNDHR_API int sndhr_set_output(sndhr_tune* tune, uint32_t rate, int channels);
/* Bit (1 << channel) set: that channel is silent in what is rendered. Bits above 3 are refused. */
SNDHR_API int sndhr_set_mute(sndhr_tune* tune, uint32_t mask);

/* Starts a subtune (0: the tune's default) from a fresh machine and runs its INIT to the end,
 * which for a few tunes takes the time of several seconds of playing. */
SNDHR_API int sndhr_start(sndhr_tune* tune, int subtune);

/* Fills `frames` with the next `count` frames (count times the channel count samples). After
 * SNDHR_CRASHED the frames are silence from the crash on, and so are later ones. The work done
 * is bounded by `count`: the machine runs exactly the time the frames span. */
SNDHR_API int sndhr_render_s16(sndhr_tune* tune, int16_t* frames, size_t count);
/* The same as floats from -1 to 1. */
SNDHR_API int sndhr_render_float(sndhr_tune* tune, float* frames, size_t count);

/* The sound chip's registers after one PLAY call, for comparing a replay with a register dump
 * made elsewhere. Taken just before the next call starts, so they include what interrupts wrote
 * after the call. */
typedef struct sndhr_registers {
  uint64_t call;        /* the PLAY call's number, from 1 */
  uint8_t value[14];    /* registers 0..13 as the chip keeps them: the bits it lacks read 0 */
  int envelope_written; /* 1 when register 13 was written since the call started (the envelope
                           restarted), else 0 */
} sndhr_registers;
typedef void (*sndhr_register_trace)(void* user, const sndhr_registers* registers);
/* While rendering, `trace` gets one record per PLAY call; null stops it. The count starts afresh
 * with each sndhr_start(). */
SNDHR_API int sndhr_set_register_trace(sndhr_tune* tune, sndhr_register_trace trace, void* user);
/* Gives the trace the last PLAY call's record when that call has returned and a crash did not end
 * it, since no later call will: for the end of a render. */
SNDHR_API int sndhr_flush_register_trace(sndhr_tune* tune);

/* A channel's level, 0..15, as of the last frames rendered. */
SNDHR_API int sndhr_get_level(const sndhr_tune* tune, int channel, int* level);
/* What ended the tune, in one line for people ("" while nothing did); valid until the next
 * call on the handle. */
SNDHR_API const char* sndhr_problem_text(const sndhr_tune* tune);

#ifdef __cplusplus
}
#endif

#endif
