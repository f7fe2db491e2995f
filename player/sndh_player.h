// A tune player: loads an SNDH tune (plain or ICE!-packed), starts one of its subsongs (INIT),
// calls PLAY at the tune's rate by the emulated 68000's clock and renders 16-bit frames, stereo
// or mono, at a chosen rate (44.1 kHz stereo unless set_output() says otherwise). It owns one emulated machine; any
// number of players are independent. No call throws, and no call can hang: INIT, PLAY and EXIT each get a cycle budget,
// and a tune that overruns it is stopped and reported.
//
// Threads: render(), load(), start() and stop() belong to one thread at a time (the audio
// thread while playing); set_volume() and channel_level() may be called from any thread.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"
#include "sndh.h"

namespace player {

// Results of load(), start(), play() and set_output(), and of the library's playOSMEMusicMem:
// 0, or one of these negative codes. Every code is listed; none is reused for another meaning.
enum PlayerResult : std::int32_t {
  player_ok = 0,
  player_not_a_tune = -1,       // neither an SNDH file nor an ICE!-packed one (or no bytes)
  player_bad_packing = -2,      // the ICE! block is malformed or truncated
  player_too_large = -3,        // the tune does not fit the machine's memory
  player_no_such_subsong = -4,  // not 0 and not 1..subsong count
  player_init_runaway = -5,     // INIT did not return within its budget
  player_init_failed = -6,      // INIT ended in an exception, a halt or Pterm
  player_no_tune = -7,          // start() without a loaded tune
  player_out_of_memory = -8,    // the machine or the tune's copy could not be allocated
  player_bad_output = -9,       // set_output(): a rate or channel count out of range
};

enum class PlayerState { empty, loaded, playing, stopped, failed };

// What ended a tune that was playing (or starting).
// bad_entry: an entry slot branches to where the tune has nothing (outside its memory, or
// memory never written: a damaged or truncated file).
enum class PlayerProblem { none, init_runaway, play_runaway, exception, halted, terminated, bad_entry };

// The sound chip's registers 0..13 as a PLAY call left them (see SndhPlayer::set_ym_trace()).
struct YmRegisters {
  static constexpr int count = 14;          // the sound registers; 14 and 15 are I/O ports
  std::array<std::uint8_t, count> value{};  // as the chip keeps them: the bits it lacks read 0
  bool envelope_written = false;            // register 13 was written (the envelope restarted)
};

// Takes one record per PLAY call from a player.
class YmTrace {
 public:
  virtual void record(const YmRegisters& registers) = 0;

 protected:
  ~YmTrace() = default;
};

struct PlayerLimits {
  std::uint64_t init_cycles = 10 * cpu_hz;  // INIT may build tables for a while
  // The part of INIT that start() runs on its caller; render() runs the rest, as silence before
  // the tune, so starting never holds the caller up for long.
  std::uint64_t init_slice_cycles = cpu_hz / 4;
  std::uint64_t play_cycles = cpu_hz;  // one PLAY call
  std::uint64_t exit_cycles = cpu_hz / 2;
};

class SndhPlayer {
 public:
  static constexpr std::uint32_t default_rate = SoundOutput::default_rate;  // the default rate
  static constexpr int chip_channels = 3;                                   // sound chip channels
  // channel_level() and set_mute() number the sound chip's channels 0..2 and DMA sound 3.
  static constexpr int dma_channel = 3;

  struct OutputFormat {
    std::uint32_t sample_rate = default_rate;  // SoundOutput::min_rate..max_rate Hz
    int channels = 2;                          // 1: the mean of both sides; 2: left, right
  };

  explicit SndhPlayer(PlayerLimits limits = {});
  ~SndhPlayer();
  SndhPlayer(const SndhPlayer&) = delete;
  SndhPlayer& operator=(const SndhPlayer&) = delete;

  // Reads and keeps a tune; whatever played before stops. Nothing plays yet.
  std::int32_t load(std::span<const std::uint8_t> data);
  // Starts a subsong of the loaded tune (0 = its default): a fresh machine and INIT, run for at
  // most the limits' slice here. An INIT that returns later does so in render(), which gives
  // silence meanwhile; its failure then shows in state() and problem(). Time spent in INIT is
  // not heard.
  std::int32_t start(int subsong);
  std::int32_t play(std::span<const std::uint8_t> data, int subsong);
  // Runs a started tune's INIT to its end here (for callers that want the tune from its first
  // sample); the result start() would have given with an unlimited slice.
  std::int32_t finish_start();
  bool starting() const { return starting_; }  // INIT has not returned yet

  // Sets the rate and channels of render() (player_bad_output, nothing changed, when either is
  // out of range). Meant for before start(); a change of rate while playing drops the samples
  // not yet taken.
  std::int32_t set_output(OutputFormat format);
  OutputFormat output() const { return format_; }
  // The reference way of rendering (see Machine::set_reference): slower, for comparisons.
  // Meant for before start().
  void set_reference(bool on);
  bool reference() const { return machine_ != nullptr && machine_->reference(); }
  // Bits 0..2: sound chip channels A..C, bit 3: DMA sound; a set bit silences it in render().
  void set_mute(std::uint32_t mask);

  // Fills `out` with the next frames, interleaved (left, right) when stereo; silence when
  // nothing plays, and in a last partial frame. Emulates exactly the machine time the frames
  // span, so the work is bounded by the buffer's length.
  void render(std::span<std::int16_t> out);
  // Calls EXIT (within its budget) and silences the chips; render() gives silence after.
  void stop();

  void set_volume(std::int32_t volume);  // 0..100, clamped
  std::int32_t volume() const { return volume_.load(std::memory_order_relaxed); }
  // Level 0..15 of a sound chip channel 0..2 (15 when its envelope drives it) as of the last
  // PLAY call or render, or of DMA sound (3: its loudest sample since the last PLAY call or
  // render); 0 while nothing plays or for other channels.
  std::int32_t channel_level(std::int32_t channel) const;

  // Hands `trace` (nullptr: none) one record per PLAY call, taken just before the next call
  // starts: the registers as the call left them, with what interrupts wrote after it, and
  // whether register 13 was written since the call started. The last call's record is the
  // caller's to take, with ym_registers(), once that call has returned (see play_running()).
  void set_ym_trace(YmTrace* trace) { ym_trace_ = trace; }
  // The registers now, register 13 counted as written when a write came since the last PLAY
  // call started. Only with has_machine().
  YmRegisters ym_registers() const;
  bool play_running() const { return machine_ != nullptr && !starting_ && machine_->call_running(); }

  PlayerState state() const { return state_; }
  PlayerProblem problem() const { return problem_; }
  int fault_vector() const { return machine_ != nullptr ? machine_->fault_vector() : 0; }
  // One line saying what ended the tune, for people; empty while there is no problem.
  std::string problem_text() const;
  std::string_view error_text() const { return error_text_; }  // why load() refused a block
  const SndhInfo& info() const { return info_; }
  int subsong() const { return subsong_; }
  std::uint64_t play_calls() const { return play_calls_; }
  std::uint64_t late_ticks() const { return late_ticks_; }  // PLAY ticks dropped: PLAY still running
  // False when the machine could not be allocated: every call then refuses with
  // player_out_of_memory or does nothing.
  bool has_machine() const { return machine_ != nullptr; }
  Machine& machine() { return *machine_; }  // only with has_machine()

 private:
  std::int32_t continue_init(std::uint64_t cycles);
  bool entry_leads_to_code(std::uint32_t slot);
  void advance_to(std::uint64_t cycle);
  bool check_machine();
  void note_overwritten_entry();
  void fail(PlayerProblem problem);
  void silence();
  void publish_levels();
  std::uint64_t tick_time(std::uint64_t index) const;

  PlayerLimits limits_;
  std::unique_ptr<Machine> machine_;
  // The loaded tune, unpacked. Held apart from the machine, which each start() boots afresh.
  std::unique_ptr<std::uint8_t[]> image_;
  std::size_t image_size_ = 0;
  SndhInfo info_;
  PlayerState state_ = PlayerState::empty;
  PlayerProblem problem_ = PlayerProblem::none;
  std::uint32_t bad_entry_slot_ = 0;  // with bad_entry: the slot (0, 4 or 8) and where it led
  std::uint32_t bad_entry_target_ = 0;
  bool bad_entry_backwards_ = false;  // a bra.w whose displacement took it below the tune
  // With exception: the entry slot the crash happened in when the tune's own code had changed it
  // from what the file holds (-1: none).
  int overwritten_entry_ = -1;
  std::string_view error_text_;
  int subsong_ = 0;
  bool starting_ = false;
  std::uint64_t init_began_ = 0;
  std::uint64_t first_tick_ = 0;  // cycle of the first PLAY call
  std::uint64_t tick_index_ = 0;  // PLAY ticks so far
  bool tick_due_ = false;         // a tick waits for the machine to be at rest
  std::uint64_t due_since_ = 0;
  std::uint64_t play_calls_ = 0;
  std::uint64_t late_ticks_ = 0;
  YmTrace* ym_trace_ = nullptr;
  std::uint64_t envelope_writes_before_play_ = 0;  // the chip's count as the last PLAY call started
  std::atomic<std::int32_t> volume_{100};
  OutputFormat format_;
  std::array<std::atomic<std::int32_t>, chip_channels + 1> levels_{};
};

}  // namespace player
