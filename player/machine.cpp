#include "machine.h"

#include <algorithm>

#include "big_endian.h"
#include "tos_rom_image.h"

namespace player {

namespace {

// I/O areas (24-bit addresses).
constexpr uint32_t kMmu = 0xFF8000;
constexpr uint32_t kVideo = 0xFF8200;
constexpr uint32_t kPsg = 0xFF8800;
constexpr uint32_t kDma = 0xFF8900;
constexpr uint32_t kMicrowireData = 0xFF8922;
constexpr uint32_t kMicrowireMask = 0xFF8924;
constexpr uint32_t kBlitter = 0xFF8A00;
constexpr uint32_t kMfpBase = 0xFFFA00;
constexpr uint32_t kAcia = 0xFFFC00;
constexpr uint32_t kIoPage = 0x100;
constexpr uint32_t kMfpSpan = 0x40;
constexpr uint32_t kDmaSpan = 0x22;
constexpr uint32_t kBlitterSpan = 0x40;
constexpr uint32_t kAciaSpan = 8;
constexpr uint32_t kHostPortSpan = 0x20;

// Host port offsets (see tos_rom.s).
constexpr uint32_t kHostArgs = 0;
constexpr uint32_t kHostCall = 4;
constexpr uint32_t kHostResult = 8;
constexpr uint32_t kHostReturn = 12;
constexpr uint32_t kHostFault = 14;
constexpr uint32_t kHostTick = 16;

constexpr uint16_t kIdleSr = 0x2300;  // supervisor, interrupts above level 3
constexpr int kMfpLevel = 6;
constexpr int kVblLevel = 4;
constexpr int kSpuriousVector = 24;
constexpr int kDmaLine = 7;           // the GPIP line that shows DMA sound activity (STE)
constexpr uint8_t kAciaReady = 0x02;  // transmit register empty

// State TOS leaves the MFP in: vectors at $100 with software end-of-interrupt, timer C at
// 200 Hz (divide by 64, count 192), timer D as the serial port's baud clock.
constexpr uint8_t kTosVector = 0x48;
constexpr uint8_t kTosIera = 0x1E, kTosIerb = 0x64;
constexpr uint8_t kTosTcdcr = 0x51, kTosTcdr = 192, kTosTddr = 2;
// Sound chip: all channels off, both ports outputs.
constexpr uint8_t kTosMixer = 0xFF;
constexpr uint8_t kVideoSync50Hz = 0x02;
constexpr uint8_t kMemoryConfig = 0x0A;

}  // namespace

Machine::Machine()
    : ram_(MemoryMap::kRamSize),
      cpu_(*this),
      mfp_(kCpuHz),
      sound_(kCpuHz),
      tos_(ram_),
      video_(kIoPage),
      blitter_(kBlitterSpan) {
  cpu_.map_ram(ram_);
  reset_hardware();
  set_idle();
}

Machine::~Machine() = default;

bool Machine::boot(std::span<const uint8_t> image) {
  if (image.size() > MemoryMap::kMaxImage) return false;
  std::fill(ram_.begin(), ram_.end(), 0);
  std::copy(image.begin(), image.end(), ram_.begin() + MemoryMap::kImageBase);
  const uint32_t image_end = MemoryMap::kImageBase + uint32_t(image.size());
  const uint32_t heap = (image_end + MemoryMap::kImageWorkspace + 0xFF) & ~0xFFu;
  tos_.boot(heap, MemoryMap::kScreenBase, MemoryMap::kScreenBase);
  tos_.set_program(MemoryMap::kImageBase - MemoryMap::kBasepage, MemoryMap::kImageBase, uint32_t(image.size()),
                   heap - image_end);
  fault_ = Fault::kNone;
  fault_vector_ = 0;
  unknown_accesses_ = 0;
  call_running_ = false;
  reset_hardware();
  set_idle();
  return true;
}

void Machine::reset_hardware() {
  const uint64_t t = now();
  mfp_.reset(t);
  mfp_.write(Mfp::kVr, kTosVector, t);
  mfp_.write(Mfp::kTcdr, kTosTcdr, t);
  mfp_.write(Mfp::kTddr, kTosTddr, t);
  mfp_.write(Mfp::kTcdcr, kTosTcdcr, t);
  for (int reg : {Mfp::kIera, Mfp::kImra}) mfp_.write(reg, kTosIera, t);
  for (int reg : {Mfp::kIerb, Mfp::kImrb}) mfp_.write(reg, kTosIerb, t);
  sound_.reset(t);
  sound_.ym().write(7, kTosMixer);
  psg_select_ = 0;
  std::fill(video_.begin(), video_.end(), 0);
  video_[0x01] = uint8_t(MemoryMap::kScreenBase >> 16);
  video_[0x03] = uint8_t(MemoryMap::kScreenBase >> 8);
  video_[0x0A] = kVideoSync50Hz;
  std::fill(blitter_.begin(), blitter_.end(), 0);
  memory_config_ = kMemoryConfig;
  next_vbl_ = t + kVblCycles;
  vbl_pending_ = false;
  lines_counted_ = t;
  dma_line_changed();
  update_interrupts();
}

void Machine::set_idle() {
  m68k::Registers r;
  r.sr = kIdleSr;
  r.ssp = MemoryMap::kSuperStackTop;
  r.usp = MemoryMap::kUserStackTop;
  r.pc = tos_rom::kIdle;
  cpu_.set_registers(r);
}

void Machine::start_call(uint32_t address, uint32_t d0) {
  m68k::Registers r;
  r.d[0] = d0;
  r.sr = kIdleSr;
  r.ssp = MemoryMap::kSuperStackTop - 4;
  r.usp = MemoryMap::kUserStackTop;
  r.pc = address & 0xFFFFFE;
  put_be32(ram_, r.ssp, tos_rom::kCallReturn);
  cpu_.set_registers(r);
  call_running_ = true;
  call_start_ = now();
}

bool Machine::at_rest() const {
  if (call_running_ || fault_ != Fault::kNone) return false;
  const m68k::Registers r = cpu_.registers();
  return r.pc >= tos_rom::kIdle && r.pc <= tos_rom::kIdle + 4 && (r.sr & m68k::kSrS) &&
         r.ssp == MemoryMap::kSuperStackTop;
}

void Machine::set_reference(bool on) {
  reference_ = on;
  cpu_.set_sleep_in_one_go(!on);
  sound_.set_reference(on);
}

void Machine::run_until(uint64_t cycle) {
  while (now() < cycle) slice(cycle);
}

void Machine::run_until_rest(uint64_t cycle) {
  while (now() < cycle && !at_rest()) slice(cycle);
}

// Runs the CPU up to the next device event (or `cycle`), then brings the devices up to date.
// Where a caller stops the machine makes no difference to what it does: an interrupt is taken
// at the first instruction boundary after its event either way, and the periodic stops lie on
// a fixed grid.
void Machine::slice(uint64_t cycle) {
  const uint64_t t = now();
  // The grid bounds how late the running code's own changes are seen; a stopped processor
  // changes nothing, so it sleeps straight to the next event.
  const uint64_t grid = cpu_.stopped() && !reference_ ? UINT64_MAX : (t / kMaxSlice + 1) * kMaxSlice;
  const uint64_t next =
      std::min({cycle, grid, mfp_.next_event(), next_vbl_, sound_.next_dma_frame_end(), next_display_line_end()});
  cpu_.run(next > t ? next - t : 1);
  service();
}

// The end of the first displayed line at or after cycle x. Frames start at the VBLs.
uint64_t Machine::display_line_end_from(uint64_t x) const {
  const int64_t period = int64_t(kVblCycles);
  const int64_t phase = int64_t(next_vbl_) % period;
  const int64_t line = int64_t(kLineCycles);
  int64_t frame = int64_t(x) - ((int64_t(x) - phase) % period + period) % period;
  for (;; frame += period) {
    const int64_t first = frame + int64_t(kFirstDisplayLine) * line + int64_t(kDisplayEndInLine);
    const int64_t last = first + int64_t(kDisplayLines - 1) * line;
    if (int64_t(x) <= first) return uint64_t(first);
    if (int64_t(x) <= last) return uint64_t(first + (int64_t(x) - first + line - 1) / line * line);
  }
}

// Only while timer B counts lines: otherwise nothing needs to stop at them.
uint64_t Machine::next_display_line_end() const {
  return mfp_.timer_b_counts_events() ? display_line_end_from(std::max(now(), lines_counted_)) : UINT64_MAX;
}

void Machine::service() {
  const uint64_t t = now();
  catch_up_sound();
  mfp_.advance(t);
  if (mfp_.timer_b_counts_events())
    for (uint64_t at = display_line_end_from(lines_counted_); at <= t; at = display_line_end_from(at + 1))
      mfp_.timer_b_event();
  lines_counted_ = t + 1;
  if (t >= next_vbl_) {
    vbl_pending_ = true;
    next_vbl_ += ((t - next_vbl_) / kVblCycles + 1) * kVblCycles;
  }
  update_interrupts();
  if (cpu_.halted() && fault_ == Fault::kNone) fault_ = Fault::kHalted;
}

void Machine::catch_up_sound() {
  const int frames = sound_.advance(now(), ram_);
  for (int i = 0; i < frames; ++i) {
    mfp_.timer_a_event();
    mfp_.set_input(kDmaLine, true);  // the activity line drops for a moment between frames
    dma_line_changed();
  }
  if (frames > 0) update_interrupts();
}

void Machine::dma_line_changed() { mfp_.set_input(kDmaLine, !sound_.dma().active()); }

void Machine::update_interrupts() {
  const int level = mfp_.interrupt_request() ? kMfpLevel : vbl_pending_ ? kVblLevel : 0;
  cpu_.set_interrupt_level(level);
}

int Machine::acknowledge_interrupt(int level) {
  int vector = kAutovector;
  if (level == kMfpLevel) {
    mfp_.advance(now());
    const int v = mfp_.acknowledge();
    vector = v < 0 ? kSpuriousVector : v;
  } else if (level == kVblLevel) {
    vbl_pending_ = false;
  }
  update_interrupts();
  return vector;
}

void Machine::reset_devices() {
  const uint64_t t = now();
  mfp_.reset(t);
  catch_up_sound();
  sound_.ym().reset();
  sound_.dma().reset();
  sound_.microwire().reset();
  sound_.update_gains();
  dma_line_changed();
  update_interrupts();
}

// ---- TosHost ----

uint8_t Machine::psg_read(int reg) { return sound_.ym().read(reg); }
void Machine::psg_write(int reg, uint8_t value) {
  catch_up_sound();
  sound_.ym().write(reg, value);
}
uint8_t Machine::mfp_read(int reg) {
  catch_up_sound();
  const uint8_t v = mfp_.read(reg, now());
  update_interrupts();
  return v;
}
void Machine::mfp_write(int reg, uint8_t value) {
  catch_up_sound();
  mfp_.write(reg, value, now());
  update_interrupts();
}
void Machine::end_program() {
  if (fault_ == Fault::kNone) fault_ = Fault::kTerminated;
}

// ---- the bus ----

uint8_t Machine::read8(uint32_t a) {
  a &= 0xFFFFFF;
  if (a < ram_.size()) return ram_[a];
  if (a >= tos_rom::kStart && a < tos_rom::kStart + tos_rom::kImage.size()) return tos_rom::kImage[a - tos_rom::kStart];
  if (a >= tos_rom::kHostPort && a < tos_rom::kHostPort + kHostPortSpan) {
    const uint32_t offset = a - tos_rom::kHostPort;
    if (offset >= kHostResult && offset < kHostResult + 4)
      return uint8_t(host_result_ >> (8 * (3 - (offset - kHostResult))));
    return 0;
  }
  return io_read(a);
}

uint16_t Machine::read16(uint32_t a) {
  a &= 0xFFFFFE;
  if (a == kMicrowireData) return sound_.microwire().read_data(now());
  if (a == kMicrowireMask) return sound_.microwire().read_mask(now());
  return uint16_t(read8(a) << 8 | read8(a + 1));
}

void Machine::write8(uint32_t a, uint8_t v) {
  a &= 0xFFFFFF;
  if (a < ram_.size()) {
    ram_[a] = v;
    return;
  }
  // A byte write drives both halves of the data bus, so the sound chip on the upper half takes
  // one written to an odd address as well.
  if (a >= kPsg && a < kPsg + kIoPage) a &= ~1u;
  io_write(a, v);
}

void Machine::write16(uint32_t a, uint16_t v) {
  a &= 0xFFFFFE;
  if (a < ram_.size()) {
    put_be16(ram_, a, v);
    return;
  }
  if (a >= tos_rom::kHostPort && a < tos_rom::kHostPort + kHostPortSpan) return host_write(a - tos_rom::kHostPort, v);
  // The microwire registers are words: one write starts one transfer.
  if (a == kMicrowireData) return send_microwire(v);
  if (a == kMicrowireMask) return sound_.microwire().write_mask(v);
  io_write(a, uint8_t(v >> 8));
  if (a >= kPsg && a < kPsg + kIoPage) return;  // the lower half of a word is not the chip's
  io_write(a + 1, uint8_t(v));
}

void Machine::send_microwire(uint16_t value) {
  catch_up_sound();
  sound_.microwire().write_data(value, now());
  sound_.update_gains();
}

void Machine::host_write(uint32_t offset, uint16_t v) {
  switch (offset) {
    case kHostArgs: host_args_ = (host_args_ & 0xFFFF) | uint32_t(v) << 16; break;
    case kHostArgs + 2: host_args_ = (host_args_ & 0xFFFF0000) | v; break;
    case kHostCall: host_result_ = tos_.call(v, host_args_, *this); break;
    case kHostReturn: call_running_ = false; break;
    case kHostFault:
      if (fault_ == Fault::kNone) {
        fault_ = Fault::kException;
        fault_vector_ = v;
      }
      break;
    case kHostTick: tos_.tick(*this); break;
    default: break;
  }
}

uint8_t Machine::io_read(uint32_t a) {
  const uint64_t t = now();
  if (a >= kPsg && a < kPsg + kIoPage) {
    // The chip sits on the even byte lane; both register pairs read the selected register.
    return (a & 1) ? 0xFF : sound_.ym().read(psg_select_);
  }
  if (a >= kMfpBase && a < kMfpBase + kMfpSpan) {
    const int reg = int(a - kMfpBase) >> 1;
    if (!(a & 1) || reg >= Mfp::kRegisterCount) return 0xFF;
    return mfp_read(reg);
  }
  if (a >= kDma && a < kDma + kDmaSpan) return sound_.dma().read(a - kDma);
  if (a >= kMicrowireData && a < kMicrowireMask + 2) {
    const uint16_t w = a < kMicrowireMask ? sound_.microwire().read_data(t) : sound_.microwire().read_mask(t);
    return (a & 1) ? uint8_t(w) : uint8_t(w >> 8);
  }
  if (a >= kVideo && a < kVideo + kIoPage) return video_[a - kVideo];
  if (a >= kBlitter && a < kBlitter + kBlitterSpan) return blitter_[a - kBlitter];
  if (a == kMmu + 1) return memory_config_;
  if (a >= kAcia && a < kAcia + kAciaSpan) return (a & 2) ? 0 : kAciaReady;
  ++unknown_accesses_;
  return 0xFF;
}

void Machine::io_write(uint32_t a, uint8_t v) {
  const uint64_t t = now();
  if (a >= kPsg && a < kPsg + kIoPage) {
    if (a & 2) {
      if (psg_select_ < 16) psg_write(psg_select_, v);
    } else {
      psg_select_ = v;  // 16 and above select nothing
    }
    return;
  }
  if (a >= kMfpBase && a < kMfpBase + kMfpSpan) {
    const int reg = int(a - kMfpBase) >> 1;
    if ((a & 1) && reg < Mfp::kRegisterCount) mfp_write(reg, v);
    return;
  }
  if (a >= kDma && a < kDma + kDmaSpan) {
    catch_up_sound();
    sound_.dma().write(a - kDma, v);
    dma_line_changed();
    update_interrupts();
    return;
  }
  if (a >= kMicrowireData && a < kMicrowireMask + 2) {
    // A byte write updates one half of the word; only the data register's low byte sends it.
    Microwire& mw = sound_.microwire();
    if (a < kMicrowireMask) {
      if (a & 1) {
        send_microwire(uint16_t(microwire_high_ << 8 | v));
      } else {
        microwire_high_ = v;
      }
    } else {
      const uint16_t w = mw.read_mask(t);
      mw.write_mask((a & 1) ? uint16_t((w & 0xFF00) | v) : uint16_t((w & 0x00FF) | v << 8));
    }
    return;
  }
  if (a >= kVideo && a < kVideo + kIoPage) {
    video_[a - kVideo] = v;
    return;
  }
  if (a >= kBlitter && a < kBlitter + kBlitterSpan) {
    blitter_[a - kBlitter] = v;
    return;
  }
  if (a == kMmu + 1) {
    memory_config_ = v;
    return;
  }
  if (a >= kAcia && a < kAcia + kAciaSpan) return;
  ++unknown_accesses_;
}

}  // namespace player
