#include "sndh_player.h"

#include <algorithm>
#include <cstdio>

#include "big_endian.h"
#include "ice.h"

namespace player {

namespace {

constexpr uint32_t kInitEntry = 0;
constexpr uint32_t kExitEntry = 4;
constexpr uint32_t kPlayEntry = 8;
// Machine time per step while waiting for a routine to return, and while a tick waits for the
// machine to be at rest.
constexpr uint64_t kWaitStep = kCpuHz / 100;
constexpr uint64_t kRetryCycles = Machine::kMaxSlice;
constexpr size_t kChunkFrames = 1024;
constexpr uint64_t kInitSpeedup = 4;

std::string_view exception_name(int vector) {
  switch (vector) {
    case 2: return "bus error";
    case 3: return "address error";
    case 4: return "illegal instruction";
    case 5: return "division by zero";
    case 6: return "CHK out of bounds";
    case 7: return "TRAPV overflow";
    case 8: return "privilege violation";
    case 11: return "line F instruction";
    default: return "exception";
  }
}

uint64_t cycles_for_frames(size_t n, uint32_t rate) { return (uint64_t(n) * kCpuHz + rate - 1) / rate; }

}  // namespace

SndhPlayer::SndhPlayer(PlayerLimits limits) : limits_(limits), machine_(std::make_unique<Machine>()) {}

SndhPlayer::~SndhPlayer() = default;

int32_t SndhPlayer::load(std::span<const uint8_t> data) {
  state_ = PlayerState::kEmpty;
  problem_ = PlayerProblem::kNone;
  starting_ = false;
  error_text_ = {};
  image_.clear();
  publish_levels();
  std::vector<uint8_t> unpacked;
  if (is_ice(data)) {
    auto r = ice_unpack(data, MemoryMap::kMaxImage);
    if (!r) {
      error_text_ = r.error;
      return kPlayerBadPacking;
    }
    unpacked = std::move(r.value);
    data = unpacked;
  }
  auto header = read_sndh_header(data);
  if (!header) {
    error_text_ = header.error;
    return kPlayerNotATune;
  }
  if (data.size() > MemoryMap::kMaxImage) {
    error_text_ = "player: tune larger than the machine's memory allows";
    return kPlayerTooLarge;
  }
  info_ = std::move(header.value);
  if (unpacked.empty()) {
    image_.assign(data.begin(), data.end());
  } else {
    image_ = std::move(unpacked);
  }
  state_ = PlayerState::kLoaded;
  return kPlayerOk;
}

int32_t SndhPlayer::start(int subsong) {
  if (state_ == PlayerState::kEmpty) return kPlayerNoTune;
  const int n = subsong == 0 ? info_.default_subsong : subsong;
  if (n < 1 || n > info_.subsong_count) return kPlayerNoSuchSubsong;
  state_ = PlayerState::kLoaded;
  problem_ = PlayerProblem::kNone;
  subsong_ = n;
  play_calls_ = late_ticks_ = 0;
  tick_due_ = false;
  starting_ = false;
  Machine& m = *machine_;
  if (!m.boot(image_)) return kPlayerTooLarge;
  if (!entry_leads_to_code(kInitEntry)) return kPlayerInitFailed;
  m.start_call(MemoryMap::kImageBase + kInitEntry, uint32_t(n));
  init_began_ = m.now();
  starting_ = true;
  state_ = PlayerState::kPlaying;
  publish_levels();
  return continue_init(limits_.init_slice_cycles);
}

// Runs INIT for up to `cycles` more. kPlayerOk while it runs on and once it has returned (the
// tune then plays from here), an error code once it failed.
int32_t SndhPlayer::continue_init(uint64_t cycles) {
  Machine& m = *machine_;
  const uint64_t until = m.now() + cycles;
  while (!m.at_rest() && m.now() < until) {
    m.run_until_rest(std::min(until, m.now() + kWaitStep));
    if (!check_machine()) return kPlayerInitFailed;
    if (m.now() - init_began_ > limits_.init_cycles) {
      fail(PlayerProblem::kInitRunaway);
      return kPlayerInitRunaway;
    }
  }
  if (!m.at_rest()) return kPlayerOk;
  starting_ = false;
  m.sound().discard();
  first_tick_ = m.now();
  tick_index_ = 0;
  return kPlayerOk;
}

int32_t SndhPlayer::finish_start() {
  if (state_ == PlayerState::kEmpty) return kPlayerNoTune;
  while (starting_ && state_ == PlayerState::kPlaying) {
    const int32_t r = continue_init(limits_.init_cycles + kWaitStep);
    if (r != kPlayerOk) return r;
  }
  if (state_ != PlayerState::kFailed) return kPlayerOk;
  return problem_ == PlayerProblem::kInitRunaway ? kPlayerInitRunaway : kPlayerInitFailed;
}

int32_t SndhPlayer::play(std::span<const uint8_t> data, int subsong) {
  const int32_t r = load(data);
  return r != kPlayerOk ? r : start(subsong);
}

// The first PLAY comes one period after INIT returned, as from a timer started then: a tune may
// count the system's ticks between INIT and its first PLAY (and divide by them).
uint64_t SndhPlayer::tick_time(uint64_t index) const {
  const uint64_t hz = uint64_t(info_.replay_hz);
  return first_tick_ + ((index + 1) * kCpuHz + hz - 1) / hz;
}

// Where an entry slot's branch (bra.s, bra.w or jmp to an absolute address) leads, as INIT may
// have left it, must hold code of the tune: at or above the image in RAM, and not memory that
// nothing ever wrote (it runs as a stream of do-nothing instructions into whatever follows).
// Anything else in the slot is code itself. False (and the tune failed) otherwise.
bool SndhPlayer::entry_leads_to_code(uint32_t slot) {
  const std::span<const uint8_t> ram = machine_->ram();
  const uint32_t at = MemoryMap::kImageBase + slot;
  const uint16_t op = be16(ram, at);
  uint32_t target = 0;
  if (op == 0x6000) {
    target = at + 2 + uint32_t(int32_t(int16_t(be16(ram, at + 2))));
  } else if ((op & 0xFF00) == 0x6000 && (op & 0xFF) != 0xFF) {
    target = at + 2 + uint32_t(int32_t(int8_t(op & 0xFF)));
  } else if (op == 0x4EF9) {
    target = be32(ram, at + 2) & 0xFFFFFF;
  } else {
    return true;
  }
  if (!(target & 1) && target >= MemoryMap::kImageBase && target + 2 <= ram.size() && be16(ram, target) != 0)
    return true;
  bad_entry_slot_ = slot;
  bad_entry_target_ = target;
  fail(PlayerProblem::kBadEntry);
  return false;
}

bool SndhPlayer::check_machine() {
  switch (machine_->fault()) {
    case Fault::kNone: return true;
    case Fault::kException: fail(PlayerProblem::kException); break;
    case Fault::kHalted: fail(PlayerProblem::kHalted); break;
    case Fault::kTerminated: fail(PlayerProblem::kTerminated); break;
  }
  return false;
}

void SndhPlayer::fail(PlayerProblem problem) {
  problem_ = problem;
  starting_ = false;
  state_ = PlayerState::kFailed;
  publish_levels();
}

int32_t SndhPlayer::set_output(OutputFormat format) {
  if (format.sample_rate < SoundOutput::kMinRate || format.sample_rate > SoundOutput::kMaxRate) return kPlayerBadOutput;
  if (format.channels != 1 && format.channels != 2) return kPlayerBadOutput;
  format_ = format;
  machine_->sound().set_rate(format.sample_rate);
  return kPlayerOk;
}

void SndhPlayer::set_mute(uint32_t mask) { machine_->sound().set_mute(mask); }

void SndhPlayer::render(std::span<int16_t> out) {
  const double gain = volume_.load(std::memory_order_relaxed) / 100.0;
  SoundOutput& sound = machine_->sound();
  const size_t channels = size_t(format_.channels);
  const size_t frames = out.size() / channels;
  size_t done = 0;
  while (done < frames && state_ == PlayerState::kPlaying) {
    if (starting_) {
      // INIT goes on faster than the samples' time, so the silence before the tune stays short
      // while each buffer's work stays bounded.
      const size_t n = std::min(frames - done, kChunkFrames);
      continue_init(kInitSpeedup * cycles_for_frames(n, format_.sample_rate));
      if (!starting_) continue;
      std::fill_n(out.begin() + std::ptrdiff_t(done * channels), n * channels, int16_t(0));
      done += n;
      continue;
    }
    done += sound.take(out.subspan(done * channels, (frames - done) * channels), format_.channels, gain);
    if (done == frames) break;
    const size_t want = std::min(frames - done, kChunkFrames);
    advance_to(machine_->now() + cycles_for_frames(want, format_.sample_rate));
  }
  std::fill(out.begin() + std::ptrdiff_t(done * channels), out.end(), int16_t(0));
  publish_levels();
}

// Runs the machine to `cycle`, starting PLAY at each tick when the machine is at rest. A tick
// that comes while PLAY still runs waits for it (one at most; later ones are dropped).
void SndhPlayer::advance_to(uint64_t cycle) {
  Machine& m = *machine_;
  while (m.now() < cycle && state_ == PlayerState::kPlaying) {
    uint64_t until = std::min(cycle, tick_time(tick_index_));
    if (tick_due_) until = std::min(until, m.now() + kRetryCycles);
    m.run_until(until);
    if (!check_machine()) return;
    // Runaway: a PLAY call that does not return, or a machine that never comes back to rest
    // (an interrupt handler that never ends) while a tick waits.
    if (m.call_running() && m.call_cycles() > limits_.play_cycles) return fail(PlayerProblem::kPlayRunaway);
    if (tick_due_ && m.now() - due_since_ > limits_.play_cycles) return fail(PlayerProblem::kPlayRunaway);
    while (m.now() >= tick_time(tick_index_)) {
      ++tick_index_;
      if (tick_due_) {
        ++late_ticks_;
      } else {
        tick_due_ = true;
        due_since_ = m.now();
      }
    }
    if (tick_due_ && m.at_rest()) {
      tick_due_ = false;
      if (!entry_leads_to_code(kPlayEntry)) return;
      publish_levels();
      m.start_call(MemoryMap::kImageBase + kPlayEntry, 0);
      ++play_calls_;
    }
  }
}

void SndhPlayer::stop() {
  Machine& m = *machine_;
  if (state_ == PlayerState::kPlaying && starting_) {
    // EXIT undoes what a finished INIT set up; an unfinished one is only cut short.
    starting_ = false;
    silence();
  } else if (state_ == PlayerState::kPlaying) {
    // Let a running PLAY finish, then call EXIT, each within its budget.
    const uint64_t give_up = m.now() + limits_.play_cycles + limits_.exit_cycles;
    bool exit_called = false;
    while (m.now() < give_up && check_machine()) {
      if (m.at_rest()) {
        if (exit_called || !entry_leads_to_code(kExitEntry)) break;
        m.start_call(MemoryMap::kImageBase + kExitEntry, 0);
        exit_called = true;
      }
      m.run_until_rest(m.now() + kWaitStep);
    }
    silence();
  }
  if (state_ != PlayerState::kFailed) state_ = PlayerState::kStopped;
  publish_levels();
}

void SndhPlayer::silence() {
  SoundOutput& sound = machine_->sound();
  Ym2149& ym = sound.ym();
  for (int reg = 8; reg <= 10; ++reg) ym.write(reg, 0);
  ym.write(7, ym.read(7) | 0x3F);
  sound.dma().write(0x01, 0);
  sound.discard();
}

std::string SndhPlayer::problem_text() const {
  switch (problem_) {
    case PlayerProblem::kNone: return {};
    case PlayerProblem::kInitRunaway: return "the tune's INIT did not return";
    case PlayerProblem::kPlayRunaway: return "the tune's PLAY did not return";
    case PlayerProblem::kException: {
      const int v = fault_vector();
      return "the tune's code crashed: " + std::string(exception_name(v)) + " (vector " + std::to_string(v) + ")";
    }
    case PlayerProblem::kHalted: return "the tune's code stopped the processor (double fault)";
    case PlayerProblem::kTerminated: return "the tune ended itself (Pterm)";
    case PlayerProblem::kBadEntry: {
      const char* name = bad_entry_slot_ == kInitEntry ? "INIT" : bad_entry_slot_ == kExitEntry ? "EXIT" : "PLAY";
      char where[16];
      std::snprintf(where, sizeof where, "$%06X", unsigned(bad_entry_target_));
      return std::string("the tune's ") + name + " entry leads to " + where +
             ", where it has no code (a damaged or truncated file?)";
    }
  }
  return {};
}

void SndhPlayer::set_volume(int32_t volume) { volume_.store(std::clamp(volume, 0, 100), std::memory_order_relaxed); }

int32_t SndhPlayer::channel_level(int32_t channel) const {
  if (channel < 0 || channel > kDmaChannel) return 0;
  return levels_[size_t(channel)].load(std::memory_order_relaxed);
}

void SndhPlayer::publish_levels() {
  const bool playing = state_ == PlayerState::kPlaying && !starting_;
  SoundOutput& sound = machine_->sound();
  for (int c = 0; c < kChannels; ++c)
    levels_[size_t(c)].store(playing ? sound.ym().meter_level(c) : 0, std::memory_order_relaxed);
  // DMA samples are -1..1: a full-scale one shows 15, as a loud chip channel does.
  const int32_t dma = std::min(15, int32_t(sound.take_dma_peak() * 16));
  levels_[size_t(kDmaChannel)].store(playing ? dma : 0, std::memory_order_relaxed);
}

}  // namespace player
