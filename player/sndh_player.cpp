#include "sndh_player.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "big_endian.h"
#include "ice.h"

namespace player {

namespace {

constexpr std::uint32_t init_entry = 0;
constexpr std::uint32_t exit_entry = 4;
constexpr std::uint32_t play_entry = 8;
constexpr std::uint32_t entry_bytes = 4;
// Machine time per step while waiting for a routine to return, and while a tick waits for the
// machine to be at rest.
constexpr std::uint64_t wait_step = cpu_hz / 100;
constexpr std::uint64_t retry_cycles = Machine::max_slice;
constexpr size_t chunk_frames = 1024;
constexpr std::uint64_t init_speedup = 4;

std::string_view exception_name(int vector) {
  switch (vector) {
    case 2: return "bus error";
    case 3: return "address error";
    case 4: return "illegal instruction";
    case 6: return "CHK out of bounds";
    case 7: return "TRAPV overflow";
    case 8: return "privilege violation";
    case 11: return "line F instruction";
    default: return "exception";
  }
}

std::string hex(std::uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "$%0*X", digits, unsigned(v));
  return text;
}

std::string_view entry_name(std::uint32_t slot) {
  return slot == init_entry ? "INIT" : slot == exit_entry ? "EXIT" : "PLAY";
}

// Which instruction did what, as far as the exception's frame tells.
std::string fault_detail(const FaultFrame& f) {
  if (f.has_access) {
    const std::string where = (f.vector == 3 ? "odd address " : "") + hex(f.access, 6);
    if (f.fetch) return ": an instruction fetch from " + where + " (saved PC " + hex(f.pc, 6) + ")";
    return std::string(": a ") + (f.read ? "read from " : "write to ") + where + " by the instruction " +
           hex(f.opcode, 4) + " (saved PC " + hex(f.pc, 6) + ")";
  }
  if (!f.at_instruction) return ": the instruction before " + hex(f.pc, 6);
  if (f.opcode == 0) return ": the instruction at " + hex(f.pc, 6);  // outside RAM
  return ": the instruction " + hex(f.opcode, 4) + " at " + hex(f.pc, 6);
}

std::uint64_t cycles_for_frames(size_t n, std::uint32_t rate) { return (std::uint64_t(n) * cpu_hz + rate - 1) / rate; }

}  // namespace

// The library runs without exceptions: a host short of memory gets a result code, not an abort.
SndhPlayer::SndhPlayer(PlayerLimits limits) : limits_(limits), machine_(Machine::create()) {}

SndhPlayer::~SndhPlayer() = default;

std::int32_t SndhPlayer::load(std::span<const std::uint8_t> data) {
  state_ = PlayerState::empty;
  problem_ = PlayerProblem::none;
  starting_ = false;
  error_text_ = {};
  image_.reset();
  image_size_ = 0;
  publish_levels();
  if (machine_ == nullptr) return player_out_of_memory;
  std::vector<std::uint8_t> unpacked;
  if (is_ice(data)) {
    auto r = ice_unpack(data, MemoryMap::max_image);
    if (!r) {
      error_text_ = r.error;
      return player_bad_packing;
    }
    unpacked = std::move(*r.value);
    data = unpacked;
  }
  auto header = read_sndh_header(data);
  if (!header) {
    error_text_ = header.error;
    return player_not_a_tune;
  }
  if (data.size() > MemoryMap::max_image) {
    error_text_ = "player: tune larger than the machine's memory allows";
    return player_too_large;
  }
  image_.reset(new (std::nothrow) std::uint8_t[data.size()]);
  if (image_ == nullptr) {
    error_text_ = "player: no memory for the tune";
    return player_out_of_memory;
  }
  std::copy(data.begin(), data.end(), image_.get());
  image_size_ = data.size();
  info_ = std::move(*header.value);
  state_ = PlayerState::loaded;
  return player_ok;
}

std::int32_t SndhPlayer::start(int subsong) {
  if (state_ == PlayerState::empty) return player_no_tune;
  const int n = subsong == 0 ? info_.default_subsong : subsong;
  if (n < 1 || n > info_.subsong_count) return player_no_such_subsong;
  state_ = PlayerState::loaded;
  problem_ = PlayerProblem::none;
  overwritten_entry_ = -1;
  subsong_ = n;
  play_calls_ = late_ticks_ = 0;
  tick_due_ = false;
  starting_ = false;
  Machine& m = *machine_;
  if (!m.boot(std::span(image_.get(), image_size_))) return player_too_large;
  if (!entry_leads_to_code(init_entry)) return player_init_failed;
  m.start_call(MemoryMap::image_base + init_entry, std::uint32_t(n));
  init_began_ = m.now();
  starting_ = true;
  state_ = PlayerState::playing;
  publish_levels();
  return continue_init(limits_.init_slice_cycles);
}

// Runs INIT for up to `cycles` more. player_ok while it runs on and once it has returned (the
// tune then plays from here), an error code once it failed.
std::int32_t SndhPlayer::continue_init(std::uint64_t cycles) {
  Machine& m = *machine_;
  const std::uint64_t until = m.now() + cycles;
  while (!m.at_rest() && m.now() < until) {
    m.run_until_rest(std::min(until, m.now() + wait_step));
    if (!check_machine()) return player_init_failed;
    if (m.now() - init_began_ > limits_.init_cycles) {
      fail(PlayerProblem::init_runaway);
      return player_init_runaway;
    }
  }
  if (!m.at_rest()) return player_ok;
  starting_ = false;
  m.sound().discard();
  first_tick_ = m.now();
  tick_index_ = 0;
  return player_ok;
}

std::int32_t SndhPlayer::finish_start() {
  if (state_ == PlayerState::empty) return player_no_tune;
  while (starting_ && state_ == PlayerState::playing) {
    const std::int32_t r = continue_init(limits_.init_cycles + wait_step);
    if (r != player_ok) return r;
  }
  if (state_ != PlayerState::failed) return player_ok;
  return problem_ == PlayerProblem::init_runaway ? player_init_runaway : player_init_failed;
}

std::int32_t SndhPlayer::play(std::span<const std::uint8_t> data, int subsong) {
  const std::int32_t r = load(data);
  return r != player_ok ? r : start(subsong);
}

// The first PLAY comes one period after INIT returned, as from a timer started then: a tune may
// count the system's ticks between INIT and its first PLAY (and divide by them).
std::uint64_t SndhPlayer::tick_time(std::uint64_t index) const {
  const std::uint64_t hz = std::uint64_t(info_.replay_hz);
  return first_tick_ + ((index + 1) * cpu_hz + hz - 1) / hz;
}

// Where an entry slot's branch (bra.s, bra.w or jmp to an absolute address) leads, as INIT may
// have left it, must hold code of the tune: at or above the image in RAM, and not memory that
// nothing ever wrote (it runs as a stream of do-nothing instructions into whatever follows).
// Anything else in the slot is code itself. False (and the tune failed) otherwise.
bool SndhPlayer::entry_leads_to_code(std::uint32_t slot) {
  const std::span<const std::uint8_t> ram = machine_->ram();
  const std::uint32_t at = MemoryMap::image_base + slot;
  const std::uint16_t op = be16(ram, at);
  std::uint32_t target = 0;
  if (op == 0x6000) {
    target = at + 2 + std::uint32_t(std::int32_t(std::int16_t(be16(ram, at + 2))));
  } else if ((op & 0xFF00) == 0x6000 && (op & 0xFF) != 0xFF) {
    target = at + 2 + std::uint32_t(std::int32_t(std::int8_t(op & 0xFF)));
  } else if (op == 0x4EF9) {
    target = be32(ram, at + 2) & 0xFFFFFF;
  } else {
    return true;
  }
  bad_entry_backwards_ = op == 0x6000 && (be16(ram, at + 2) & 0x8000) && target < MemoryMap::image_base;
  if (!(target & 1) && target >= MemoryMap::image_base && target + 2 <= ram.size() && be16(ram, target) != 0)
    return true;
  bad_entry_slot_ = slot;
  bad_entry_target_ = target;
  fail(PlayerProblem::bad_entry);
  return false;
}

bool SndhPlayer::check_machine() {
  switch (machine_->fault()) {
    case Fault::none: return true;
    case Fault::exception:
      note_overwritten_entry();
      fail(PlayerProblem::exception);
      break;
    case Fault::halted: fail(PlayerProblem::halted); break;
    case Fault::terminated: fail(PlayerProblem::terminated); break;
  }
  return false;
}

// A crash inside an entry slot whose bytes are no longer the file's: the tune's own code wrote
// over its entry (data kept where the header's branch is), which no 68000 could run.
void SndhPlayer::note_overwritten_entry() {
  overwritten_entry_ = -1;
  const std::span<const std::uint8_t> ram = machine_->ram();
  const std::uint32_t pc = machine_->fault_frame().pc;
  for (std::uint32_t slot : {init_entry, exit_entry, play_entry}) {
    const std::uint32_t at = MemoryMap::image_base + slot;
    if (pc < at || pc >= at + entry_bytes || image_size_ < slot + entry_bytes) continue;
    if (!std::equal(ram.begin() + at, ram.begin() + at + entry_bytes, image_.get() + slot))
      overwritten_entry_ = int(slot);
  }
}

void SndhPlayer::fail(PlayerProblem problem) {
  problem_ = problem;
  starting_ = false;
  state_ = PlayerState::failed;
  publish_levels();
}

std::int32_t SndhPlayer::set_output(OutputFormat format) {
  if (format.sample_rate < SoundOutput::min_rate || format.sample_rate > SoundOutput::max_rate)
    return player_bad_output;
  if (format.channels != 1 && format.channels != 2) return player_bad_output;
  format_ = format;
  if (machine_ != nullptr) machine_->sound().set_rate(format.sample_rate);
  return player_ok;
}

void SndhPlayer::set_mute(std::uint32_t mask) {
  if (machine_ != nullptr) machine_->sound().set_mute(mask);
}

void SndhPlayer::set_reference(bool on) {
  if (machine_ != nullptr) machine_->set_reference(on);
}

void SndhPlayer::render(std::span<std::int16_t> out) {
  if (machine_ == nullptr) {
    std::fill(out.begin(), out.end(), std::int16_t(0));
    return;
  }
  const double gain = volume_.load(std::memory_order_relaxed) / 100.0;
  SoundOutput& sound = machine_->sound();
  const size_t channels = size_t(format_.channels);
  const size_t frames = out.size() / channels;
  size_t done = 0;
  while (done < frames && state_ == PlayerState::playing) {
    if (starting_) {
      // INIT goes on faster than the samples' time, so the silence before the tune stays short
      // while each buffer's work stays bounded.
      const size_t n = std::min(frames - done, chunk_frames);
      continue_init(init_speedup * cycles_for_frames(n, format_.sample_rate));
      if (!starting_) continue;
      std::fill_n(out.begin() + std::ptrdiff_t(done * channels), n * channels, std::int16_t(0));
      done += n;
      continue;
    }
    done += sound.take(out.subspan(done * channels, (frames - done) * channels), format_.channels, gain);
    if (done == frames) break;
    const size_t want = std::min(frames - done, chunk_frames);
    advance_to(machine_->now() + cycles_for_frames(want, format_.sample_rate));
  }
  std::fill(out.begin() + std::ptrdiff_t(done * channels), out.end(), std::int16_t(0));
  publish_levels();
}

// Runs the machine to `cycle`, starting PLAY at each tick when the machine is at rest. A tick
// that comes while PLAY still runs waits for it (one at most; later ones are dropped).
void SndhPlayer::advance_to(std::uint64_t cycle) {
  Machine& m = *machine_;
  while (m.now() < cycle && state_ == PlayerState::playing) {
    std::uint64_t until = std::min(cycle, tick_time(tick_index_));
    if (tick_due_) until = std::min(until, m.now() + retry_cycles);
    m.run_until(until);
    if (!check_machine()) return;
    // Runaway: a PLAY call that does not return, or a machine that never comes back to rest
    // (an interrupt handler that never ends) while a tick waits.
    if (m.call_running() && m.call_cycles() > limits_.play_cycles) return fail(PlayerProblem::play_runaway);
    if (tick_due_ && m.now() - due_since_ > limits_.play_cycles) return fail(PlayerProblem::play_runaway);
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
      if (!entry_leads_to_code(play_entry)) return;
      publish_levels();
      if (ym_trace_ != nullptr && play_calls_ > 0) ym_trace_->record(ym_registers());
      envelope_writes_before_play_ = std::as_const(m.sound()).ym().envelope_writes();
      m.start_call(MemoryMap::image_base + play_entry, 0);
      ++play_calls_;
    }
  }
}

void SndhPlayer::stop() {
  if (machine_ == nullptr) return;
  Machine& m = *machine_;
  if (state_ == PlayerState::playing && starting_) {
    // EXIT undoes what a finished INIT set up; an unfinished one is only cut short.
    starting_ = false;
    silence();
  } else if (state_ == PlayerState::playing) {
    // Let a running PLAY finish, then call EXIT, each within its budget.
    const std::uint64_t give_up = m.now() + limits_.play_cycles + limits_.exit_cycles;
    bool exit_called = false;
    while (m.now() < give_up && check_machine()) {
      if (m.at_rest()) {
        if (exit_called || !entry_leads_to_code(exit_entry)) break;
        m.start_call(MemoryMap::image_base + exit_entry, 0);
        exit_called = true;
      }
      m.run_until_rest(m.now() + wait_step);
    }
    silence();
  }
  if (state_ != PlayerState::failed) state_ = PlayerState::stopped;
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
    case PlayerProblem::none: return {};
    case PlayerProblem::init_runaway: return "the tune's INIT did not return";
    case PlayerProblem::play_runaway: return "the tune's PLAY did not return";
    case PlayerProblem::exception: {
      const int v = fault_vector();
      std::string s =
          "the tune's code crashed: " + std::string(exception_name(v)) + " (vector " + std::to_string(v) + ")";
      if (machine_ == nullptr) return s;
      s += fault_detail(machine_->fault_frame());
      if (overwritten_entry_ >= 0) {
        const std::uint32_t at = MemoryMap::image_base + std::uint32_t(overwritten_entry_);
        s += ", in its " + std::string(entry_name(std::uint32_t(overwritten_entry_))) + " entry at " + hex(at, 6) +
             ", which its own code had overwritten (a damaged file: data kept where the entry's branch is)";
      }
      return s;
    }
    case PlayerProblem::halted: return "the tune's code stopped the processor (double fault)";
    case PlayerProblem::terminated: return "the tune ended itself (Pterm)";
    case PlayerProblem::bad_entry: {
      std::string s = "the tune's " + std::string(entry_name(bad_entry_slot_)) + " entry leads to " +
                      hex(bad_entry_target_, 6) + ", where it has no code";
      if (bad_entry_backwards_)
        return s + ": its bra.w at " + hex(MemoryMap::image_base + bad_entry_slot_, 6) +
               " has a displacement of 32 KB or more, which a 68000 takes as a branch backwards (a damaged file)";
      return s + " (a damaged or truncated file?)";
    }
  }
  return {};
}

YmRegisters SndhPlayer::ym_registers() const {
  const Ym2149& ym = std::as_const(machine_->sound()).ym();
  YmRegisters r;
  for (int reg = 0; reg < YmRegisters::count; ++reg) r.value[size_t(reg)] = ym.read(reg);
  r.envelope_written = ym.envelope_writes() != envelope_writes_before_play_;
  return r;
}

void SndhPlayer::set_volume(std::int32_t volume) {
  volume_.store(std::clamp(volume, 0, 100), std::memory_order_relaxed);
}

std::int32_t SndhPlayer::channel_level(std::int32_t channel) const {
  if (channel < 0 || channel > dma_channel) return 0;
  return levels_[size_t(channel)].load(std::memory_order_relaxed);
}

void SndhPlayer::publish_levels() {
  if (machine_ == nullptr) return;
  const bool playing = state_ == PlayerState::playing && !starting_;
  SoundOutput& sound = machine_->sound();
  for (int c = 0; c < chip_channels; ++c)
    levels_[size_t(c)].store(playing ? sound.ym().meter_level(c) : 0, std::memory_order_relaxed);
  // DMA samples are -1..1: a full-scale one shows 15, as a loud chip channel does.
  const std::int32_t dma = std::min(15, std::int32_t(sound.take_dma_peak() * 16));
  levels_[size_t(dma_channel)].store(playing ? dma : 0, std::memory_order_relaxed);
}

}  // namespace player
