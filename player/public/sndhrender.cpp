// The C interface of the installable player library: thin, checked wrappers over one SndhPlayer
// per handle. Every argument is checked here, so that the player below only ever sees values it
// accepts.
#include "sndhrender.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "player/sndh_player.h"

// Hands the player's record of each PLAY call to the caller's trace.
class RegisterTrace final : public player::YmTrace {
 public:
  void set(sndhr_register_trace trace, void* user) {
    trace_ = trace;
    user_ = user;
    records_ = 0;
  }
  // Keeps the callback and its user pointer, so a trace set once goes on through later subtunes.
  void restart() { records_ = 0; }
  bool active() const { return trace_ != nullptr; }
  std::uint64_t records() const { return records_; }
  // Needs a non-null trace_, which it doesn't check: the player is handed this object only along
  // with a callback, and the flush asks active() first. The record lives on this stack frame, so
  // the callback must copy what it wants to keep.
  void record(const player::YmRegisters& registers) override {
    sndhr_registers r{};
    r.call = ++records_;
    std::copy(registers.value.begin(), registers.value.end(), r.value);
    r.envelope_written = registers.envelope_written ? 1 : 0;
    trace_(user_, &r);
  }

 private:
  sndhr_register_trace trace_ = nullptr;
  void* user_ = nullptr;
  std::uint64_t records_ = 0;
};

// The player is given the address of the trace member, so a handle must stay where it was
// allocated and not be copied or moved.
struct sndhr_tune {
  player::SndhPlayer player;
  RegisterTrace trace;
  bool started = false;
  mutable std::string problem;  // what sndhr_problem_text() last gave out
};

namespace {

// One bit for each sndhr_channel, 1 << 0 for A up to 1 << 3 for DMA.
constexpr std::uint32_t all_channels = 0xF;
// Floats are rendered through a small buffer of 16-bit frames, piece by piece.
constexpr size_t float_piece_samples = 2048;

// Keeps the public codes independent of the player's numbers. A player code without a case here
// comes out as SNDHR_BAD_ARGUMENT. SNDHR_CRASHED has no case, as render_state() derives it from
// the player's state.
int result_of(std::int32_t player_result) {
  switch (player_result) {
    case player::player_ok: return SNDHR_OK;
    case player::player_not_a_tune: return SNDHR_NOT_A_TUNE;
    case player::player_bad_packing: return SNDHR_BAD_PACKING;
    case player::player_too_large: return SNDHR_TOO_LARGE;
    case player::player_no_such_subsong: return SNDHR_NO_SUCH_SUBTUNE;
    case player::player_init_runaway: return SNDHR_INIT_RUNAWAY;
    case player::player_init_failed: return SNDHR_INIT_FAILED;
    case player::player_no_tune: return SNDHR_NOT_STARTED;
    case player::player_out_of_memory: return SNDHR_OUT_OF_MEMORY;
    case player::player_bad_output: return SNDHR_BAD_OUTPUT;
    default: return SNDHR_BAD_ARGUMENT;
  }
}

// The sample count of `count` frames, or 0 when it would not fit a size_t.
size_t samples_of(const sndhr_tune* tune, size_t count) {
  const size_t channels = size_t(tune->player.output().channels);
  // Dividing first avoids the overflow it tests for. In stereo SIZE_MAX / 2 frames still fit and
  // one more gives 0, which callers tell from an empty request by looking at count.
  return count > SIZE_MAX / channels ? 0 : count * channels;
}

// Asked before rendering, to refuse or fill with silence, and again afterwards, so that a crash
// within a call is reported by that same call.
int render_state(const sndhr_tune* tune) {
  if (!tune->started) return SNDHR_NOT_STARTED;
  return tune->player.state() == player::PlayerState::failed ? SNDHR_CRASHED : SNDHR_OK;
}

}  // namespace

extern "C" {

const char* sndhr_version(void) { return SNDHRENDER_VERSION; }

const char* sndhr_result_text(int result) {
  switch (result) {
    case SNDHR_OK: return "ok";
    case SNDHR_NOT_A_TUNE: return "not an SNDH tune";
    case SNDHR_BAD_PACKING: return "damaged ICE! packing";
    case SNDHR_TOO_LARGE: return "tune too large for the machine";
    case SNDHR_NO_SUCH_SUBTUNE: return "no such subtune";
    case SNDHR_INIT_RUNAWAY: return "the tune's INIT did not return";
    case SNDHR_INIT_FAILED: return "the tune's INIT crashed";
    case SNDHR_NOT_STARTED: return "no subtune started";
    case SNDHR_OUT_OF_MEMORY: return "out of memory";
    case SNDHR_BAD_OUTPUT: return "rate or channel count out of range";
    case SNDHR_BAD_ARGUMENT: return "bad argument";
    case SNDHR_CRASHED: return "the tune crashed while playing";
    default: return "unknown result";
  }
}

int sndhr_open(const void* data, size_t size, sndhr_tune** tune) {
  if (tune == nullptr) return SNDHR_BAD_ARGUMENT;
  *tune = nullptr;
  // Null with size 0 passes as an empty block, which the player then judges like other input.
  if (data == nullptr && size != 0) return SNDHR_BAD_ARGUMENT;
  sndhr_tune* made = new (std::nothrow) sndhr_tune;
  if (made == nullptr) return SNDHR_OUT_OF_MEMORY;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const int r = result_of(made->player.load(std::span<const std::uint8_t>(bytes, bytes == nullptr ? 0 : size)));
  // *tune is still null here, so the caller has nothing to close after a failure.
  if (r != SNDHR_OK) {
    delete made;
    return r;
  }
  *tune = made;
  return SNDHR_OK;
}

void sndhr_close(sndhr_tune* tune) { delete tune; }

int sndhr_get_tag(const sndhr_tune* tune, int tag, const char** text) {
  if (tune == nullptr || text == nullptr) return SNDHR_BAD_ARGUMENT;
  const player::SndhInfo& info = tune->player.info();
  // Indexed by the sndhr_tag values, so the order must match that enum: tag 4 picks the year.
  const std::array<const std::string*, 6> tags = {&info.title,     &info.composer, &info.ripper,
                                                  &info.converter, &info.year,     &info.flags};
  if (tag < 0 || size_t(tag) >= tags.size()) return SNDHR_BAD_ARGUMENT;
  *text = tags[size_t(tag)]->c_str();
  return SNDHR_OK;
}

int sndhr_get_subtunes(const sndhr_tune* tune, int* count, int* default_subtune) {
  if (tune == nullptr) return SNDHR_BAD_ARGUMENT;
  if (count != nullptr) *count = tune->player.info().subsong_count;
  if (default_subtune != nullptr) *default_subtune = tune->player.info().default_subsong;
  return SNDHR_OK;
}

int sndhr_get_subtune(const sndhr_tune* tune, int subtune, const char** name, double* seconds) {
  if (tune == nullptr) return SNDHR_BAD_ARGUMENT;
  const player::SndhInfo& info = tune->player.info();
  if (subtune < 1 || subtune > info.subsong_count) return SNDHR_NO_SUCH_SUBTUNE;
  const size_t i = size_t(subtune - 1);
  // The name table can be missing or shorter than the subtune count: with 3 subtunes and 2 names,
  // subtune 3 gets "".
  if (name != nullptr) *name = i < info.subsong_names.size() ? info.subsong_names[i].c_str() : "";
  // A frame count wins over the tune's stated seconds: 1500 frames at a 50 Hz replay rate give 30
  // seconds.
  if (seconds != nullptr) *seconds = info.duration(subtune);
  return SNDHR_OK;
}

int sndhr_get_replay_rate(const sndhr_tune* tune, int* hz) {
  if (tune == nullptr || hz == nullptr) return SNDHR_BAD_ARGUMENT;
  *hz = tune->player.info().replay_hz;
  return SNDHR_OK;
}

int sndhr_set_output(sndhr_tune* tune, uint32_t rate, int channels) {
  if (tune == nullptr) return SNDHR_BAD_ARGUMENT;
  if (rate < SNDHR_MIN_RATE || rate > SNDHR_MAX_RATE || (channels != 1 && channels != 2)) return SNDHR_BAD_OUTPUT;
  return result_of(tune->player.set_output({.sample_rate = rate, .channels = channels}));
}

int sndhr_set_mute(sndhr_tune* tune, uint32_t mask) {
  // Refuses the whole mask if a higher bit is set: 0x1F leaves the current muting as it was.
  if (tune == nullptr || (mask & ~all_channels) != 0) return SNDHR_BAD_ARGUMENT;
  tune->player.set_mute(mask);
  return SNDHR_OK;
}

int sndhr_start(sndhr_tune* tune, int subtune) {
  if (tune == nullptr) return SNDHR_BAD_ARGUMENT;
  // Cleared first, so a start that fails leaves the handle refusing to render, even if another
  // subtune was playing before.
  tune->started = false;
  // Must come before the player runs, so that the new subtune's first PLAY call is numbered 1.
  tune->trace.restart();
  std::int32_t r = tune->player.start(subtune);
  // Runs INIT to its end, and only if the player accepted the subtune. Either step's failure
  // becomes the result.
  if (r == player::player_ok) r = tune->player.finish_start();
  tune->started = r == player::player_ok;
  return result_of(r);
}

int sndhr_render_s16(sndhr_tune* tune, int16_t* frames, size_t count) {
  if (tune == nullptr || (frames == nullptr && count != 0)) return SNDHR_BAD_ARGUMENT;
  const size_t samples = samples_of(tune, count);
  if (samples == 0 && count != 0) return SNDHR_BAD_ARGUMENT;
  // The caller's buffer is filled even when the call is refused here, so one that ignores the
  // result plays silence and not stale memory. With count 0 nothing is written, so null frames are
  // fine.
  if (const int r = render_state(tune); r != SNDHR_OK) {
    std::fill_n(frames, samples, std::int16_t{0});
    return r;
  }
  if (samples != 0) tune->player.render(std::span<std::int16_t>(frames, samples));
  return render_state(tune);
}

int sndhr_render_float(sndhr_tune* tune, float* frames, size_t count) {
  if (tune == nullptr || (frames == nullptr && count != 0)) return SNDHR_BAD_ARGUMENT;
  const size_t samples = samples_of(tune, count);
  if (samples == 0 && count != 0) return SNDHR_BAD_ARGUMENT;
  if (const int r = render_state(tune); r != SNDHR_OK) {
    std::fill_n(frames, samples, 0.0f);
    return r;
  }
  const size_t channels = size_t(tune->player.output().channels);
  std::array<std::int16_t, float_piece_samples> piece{};
  for (size_t done = 0; done < samples;) {
    // Rounded down to whole frames, so that no piece splits a left/right pair. 3000 stereo frames
    // are 6000 samples, rendered as pieces of 2048, 2048 and 1904.
    const size_t n = std::min(samples - done, piece.size() / channels * channels);
    tune->player.render(std::span(piece).first(n));
    // Dividing by 32768 maps -32768 to exactly -1, while 32767 ends just below 1.
    for (size_t i = 0; i < n; ++i) frames[done + i] = float(piece[i]) / 32768.0f;
    done += n;
  }
  return render_state(tune);
}

int sndhr_set_register_trace(sndhr_tune* tune, sndhr_register_trace trace, void* user) {
  if (tune == nullptr) return SNDHR_BAD_ARGUMENT;
  tune->trace.set(trace, user);
  // A null callback detaches the object from the player altogether, which is what lets record()
  // call trace_ unchecked.
  tune->player.set_ym_trace(trace == nullptr ? nullptr : &tune->trace);
  return SNDHR_OK;
}

int sndhr_flush_register_trace(sndhr_tune* tune) {
  if (tune == nullptr) return SNDHR_BAD_ARGUMENT;
  if (const int r = render_state(tune); r != SNDHR_OK) return r;
  const player::SndhPlayer& p = tune->player;
  // A call's record is normally given when the next call starts, so with a trace set before the
  // start the records run one behind: after 3 calls there are 2, and this gives the third.
  // Recording it raises the count to 3, so a second flush adds nothing. While PLAY is still
  // running its registers aren't final, and nothing is given.
  if (tune->trace.active() && !p.play_running() && p.play_calls() > tune->trace.records())
    tune->trace.record(p.ym_registers());
  return SNDHR_OK;
}

int sndhr_get_level(const sndhr_tune* tune, int channel, int* level) {
  // The range test relies on the channel values being consecutive, 0 to 3; the number goes to the
  // player unchanged.
  if (tune == nullptr || level == nullptr || channel < SNDHR_CHANNEL_A || channel > SNDHR_CHANNEL_DMA)
    return SNDHR_BAD_ARGUMENT;
  *level = tune->player.channel_level(channel);
  return SNDHR_OK;
}

// Each call overwrites the text the one before gave out, so a caller that wants to keep it must
// copy it. The handle is const here, which is why problem is mutable.
const char* sndhr_problem_text(const sndhr_tune* tune) {
  if (tune == nullptr) return "";
  // The handle's own copy, so the pointer stays good after this call returns.
  tune->problem = tune->player.problem_text();
  return tune->problem.c_str();
}

}  // extern "C"
