#include "machine.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "big_endian.h"
#include "tos_rom_image.h"

namespace player {

namespace {

constexpr std::uint32_t host_port_span = 0x20;

// Host port offsets (see tos_rom.s).
constexpr std::uint32_t host_args = 0;
constexpr std::uint32_t host_call = 4;
constexpr std::uint32_t host_result = 8;
constexpr std::uint32_t host_return = 12;
constexpr std::uint32_t host_fault = 14;
constexpr std::uint32_t host_tick = 16;

constexpr std::uint16_t idle_sr = 0x2300;  // supervisor, interrupts above level 3
constexpr int spurious_vector = 24;
constexpr int dma_line = 7;                // the GPIP line that shows DMA sound activity (STE)
constexpr std::uint8_t acia_ready = 0x02;  // transmit register empty

// State TOS leaves the MFP in: vectors at $100 with software end-of-interrupt, timer C at
// 200 Hz (divide by 64, count 192), timer D as the serial port's baud clock.
constexpr std::uint8_t tos_vector = 0x48;
constexpr std::uint8_t tos_iera = 0x1E, tos_ierb = 0x64;
constexpr std::uint8_t tos_tcdcr = 0x51, tos_tcdr = 192, tos_tddr = 2;
// Sound chip: all channels off, both ports outputs.
constexpr std::uint8_t tos_mixer = 0xFF;
constexpr std::uint8_t video_sync50_hz = 0x02;
constexpr std::uint8_t memory_config = 0x0A;

}  // namespace

std::unique_ptr<Machine> Machine::create() {
  RamBlock ram(static_cast<std::uint8_t*>(std::calloc(MemoryMap::ram_size, 1)));
  if (ram == nullptr) return nullptr;
  return std::unique_ptr<Machine>(new (std::nothrow) Machine(std::move(ram)));
}

Machine::Machine(RamBlock ram)
    : ram_block_(std::move(ram)),
      ram_(ram_block_.get(), MemoryMap::ram_size),
      cpu_(*this),
      mfp_(cpu_hz),
      sound_(cpu_hz),
      tos_(ram_) {
  cpu_.map_ram(ram_);
  cpu_.map_rom(tos_rom::start, tos_rom::image);
  reset_hardware();
  set_idle();
}

Machine::~Machine() = default;

bool Machine::boot(std::span<const std::uint8_t> image) {
  if (image.size() > MemoryMap::max_image) return false;
  if (!ram_untouched_) std::fill(ram_.begin(), ram_.end(), 0);
  ram_untouched_ = false;
  std::copy(image.begin(), image.end(), ram_.begin() + MemoryMap::image_base);
  const std::uint32_t image_end = MemoryMap::image_base + std::uint32_t(image.size());
  const std::uint32_t heap = (image_end + MemoryMap::image_workspace + 0xFF) & ~0xFFu;
  tos_.boot(heap, MemoryMap::screen_base, MemoryMap::screen_base);
  tos_.set_program(MemoryMap::image_base - MemoryMap::basepage, MemoryMap::image_base, std::uint32_t(image.size()),
                   heap - image_end);
  fault_ = Fault::none;
  fault_vector_ = 0;
  fault_frame_ = {};
  unknown_accesses_ = 0;
  call_running_ = false;
  reset_hardware();
  set_idle();
  return true;
}

void Machine::reset_hardware() {
  const std::uint64_t t = now();
  mfp_.reset(t);
  mfp_.write(Mfp::vr, tos_vector, t);
  mfp_.write(Mfp::tcdr, tos_tcdr, t);
  mfp_.write(Mfp::tddr, tos_tddr, t);
  mfp_.write(Mfp::tcdcr, tos_tcdcr, t);
  for (int reg : {Mfp::iera, Mfp::imra}) mfp_.write(reg, tos_iera, t);
  for (int reg : {Mfp::ierb, Mfp::imrb}) mfp_.write(reg, tos_ierb, t);
  sound_.reset(t);
  sound_.ym().write(7, tos_mixer);
  psg_select_ = 0;
  std::fill(video_.begin(), video_.end(), 0);
  video_[0x01] = std::uint8_t(MemoryMap::screen_base >> 16);
  video_[0x03] = std::uint8_t(MemoryMap::screen_base >> 8);
  video_[0x0A] = video_sync50_hz;
  std::fill(blitter_.begin(), blitter_.end(), 0);
  memory_config_ = memory_config;
  next_vbl_ = t + vbl_cycles;
  vbl_pending_ = false;
  lines_counted_ = t;
  dma_line_changed();
  update_interrupts();
  watch_dma_fetches();
}

void Machine::set_idle() {
  m68k::Registers r;
  r.sr = idle_sr;
  r.ssp = MemoryMap::super_stack_top;
  r.usp = MemoryMap::user_stack_top;
  r.pc = tos_rom::idle;
  cpu_.set_registers(r);
}

void Machine::start_call(std::uint32_t address, std::uint32_t d0) {
  ram_untouched_ = false;
  m68k::Registers r;
  r.d[0] = d0;
  r.sr = idle_sr;
  r.ssp = MemoryMap::super_stack_top - 4;
  r.usp = MemoryMap::user_stack_top;
  r.pc = address & 0xFFFFFE;
  put_be32(ram_, r.ssp, tos_rom::call_return);
  cpu_.set_registers(r);
  call_running_ = true;
  call_start_ = now();
}

bool Machine::at_rest() const {
  if (call_running_ || fault_ != Fault::none) return false;
  const m68k::Registers r = cpu_.registers();
  return r.pc >= tos_rom::idle && r.pc <= tos_rom::idle + 4 && (r.sr & m68k::sr_s) &&
         r.ssp == MemoryMap::super_stack_top;
}

void Machine::set_reference(bool on) {
  catch_up_sound();  // no chip write may wait across the change
  reference_ = on;
  cpu_.set_sleep_in_one_go(!on);
  sound_.set_reference(on);
}

// The fast way runs from event to event; the reference way also stops on a fixed grid, so the
// two can be compared. Nothing the machine does depends on where it stops.
void Machine::run_until(std::uint64_t cycle) {
  ram_untouched_ = false;
  while (now() < cycle) slice(cycle, reference_);
  catch_up_sound();
}

// A call's return is seen at the next grid stop, so the time a tune starts from stays the same
// however long its INIT ran.
void Machine::run_until_rest(std::uint64_t cycle) {
  ram_untouched_ = false;
  while (now() < cycle && !at_rest()) slice(cycle, true);
  catch_up_sound();
}

// Runs the CPU up to the next device event (or `cycle`, or the next grid stop), then brings
// the devices up to date. An interrupt is taken at the first instruction boundary at or after
// its event however the runs fall: a write that brings a device's event forward ends the run
// there, and the DMA sound is brought up to date before the code writes what it fetches.
void Machine::slice(std::uint64_t cycle, bool on_grid) {
  const std::uint64_t t = now();
  // A stopped processor changes nothing: the fast way sleeps straight to the next event.
  const bool grid = on_grid && (reference_ || !cpu_.stopped());
  const std::uint64_t next = std::min({cycle, grid ? grid_stop_after(t) : UINT64_MAX, next_event()});
  // The last instruction of a run may end this much past its end; the watch looks a few grid
  // steps further, so that short runs need not work it out afresh each time.
  constexpr std::uint64_t overrun = 512, ahead = 8 * max_slice;
  if (next + overrun > dma_watch_until_) {
    dma_watch_until_ = next + overrun + ahead;
    watch_dma_fetches();
  }
  cpu_.run(next > t ? next - t : 1);
  service();
}

void Machine::event_moved() { cpu_.end_run_by(next_event()); }

// The end of the first displayed line at or after cycle x. Frames start at the VBLs.
std::uint64_t Machine::display_line_end_from(std::uint64_t x) const {
  const std::int64_t period = std::int64_t(vbl_cycles);
  const std::int64_t phase = std::int64_t(next_vbl_) % period;
  const std::int64_t line = std::int64_t(line_cycles);
  std::int64_t frame = std::int64_t(x) - ((std::int64_t(x) - phase) % period + period) % period;
  for (;; frame += period) {
    const std::int64_t first = frame + std::int64_t(first_display_line) * line + std::int64_t(display_end_in_line);
    const std::int64_t last = first + std::int64_t(display_lines - 1) * line;
    if (std::int64_t(x) <= first) return std::uint64_t(first);
    if (std::int64_t(x) <= last) return std::uint64_t(first + (std::int64_t(x) - first + line - 1) / line * line);
  }
}

// Only while timer B counts lines: otherwise nothing needs to stop at them.
std::uint64_t Machine::next_display_line_end() const {
  return mfp_.timer_b_counts_events() ? display_line_end_from(std::max(now(), lines_counted_)) : UINT64_MAX;
}

void Machine::service() {
  const std::uint64_t t = now();
  // The fast way's sound goes on by itself between the accesses that need it up to date.
  reference_ ? catch_up_sound() : catch_up_dma_frames();
  mfp_.advance(t);
  if (mfp_.timer_b_counts_events())
    for (std::uint64_t at = display_line_end_from(lines_counted_); at <= t; at = display_line_end_from(at + 1))
      mfp_.timer_b_event();
  lines_counted_ = t + 1;
  if (t >= next_vbl_) {
    vbl_pending_ = true;
    next_vbl_ += ((t - next_vbl_) / vbl_cycles + 1) * vbl_cycles;
  }
  update_interrupts();
  if (cpu_.halted() && fault_ == Fault::none) fault_ = Fault::halted;
}

void Machine::catch_up_sound() {
  const int frames = sound_.advance(now(), ram_);
  if (frames == 0) return;  // the watched ranges hold: what was fetched meanwhile is behind
  for (int i = 0; i < frames; ++i) {
    mfp_.timer_a_event();
    mfp_.set_input(dma_line, true);  // the activity line drops for a moment between frames
    dma_line_changed();
  }
  update_interrupts();
  watch_dma_fetches();  // a new frame
}

void Machine::rewatch_dma_fetches() {
  dma_fetches_ = std::as_const(sound_).dma_fetches_until(dma_watch_until_);
  const auto& [rest, next] = dma_fetches_;
  // The CPU watches both at once; write_dma_memory() tells them apart.
  if (next.end <= next.begin) return cpu_.watch_writes(rest.begin, rest.end);
  cpu_.watch_writes(std::min(rest.begin, next.begin), std::max(rest.end, next.end));
}

// The fetches that come before the write must read what was there: the sound is brought up to
// date when one of them is of this address.
void Machine::write_dma_memory(std::uint32_t a) {
  const auto& [rest, next] = dma_fetches_;
  const std::uint64_t t = now();
  if (a >= rest.begin && a < rest.end) {
    if (std::as_const(sound_).dma_fetch_time(a) <= t) catch_up_sound();
  } else if (a >= next.begin && a < next.end && sound_.next_dma_frame_end() <= t) {
    catch_up_sound();
  }
}

void Machine::dma_line_changed() { mfp_.set_input(dma_line, !sound_.dma().active()); }

int Machine::acknowledge_interrupt(int level) {
  int vector = autovector;
  if (level == mfp_level) {
    mfp_.advance(now());
    const int v = mfp_.acknowledge();
    vector = v < 0 ? spurious_vector : v;
  } else if (level == vbl_level) {
    vbl_pending_ = false;
  }
  update_interrupts();
  return vector;
}

void Machine::reset_devices() {
  const std::uint64_t t = now();
  mfp_.reset(t);
  catch_up_sound();
  sound_.ym().reset();
  sound_.dma().reset();
  sound_.microwire().reset();
  sound_.update_gains();
  dma_line_changed();
  update_interrupts();
  watch_dma_fetches();
  event_moved();
}

// ---- TosHost ----

// Reads go through the const view: a read changes nothing the sound path must take afresh.
std::uint8_t Machine::psg_read(int reg) {
  if (sound_.ym_writes_waiting()) catch_up_sound();
  return std::as_const(sound_).ym().read(reg);
}
void Machine::psg_write(int reg, std::uint8_t value) {
  if (sound_.queue_ym_write(now(), reg, value)) return;
  write_psg_slowly(reg, value);
}
void Machine::write_psg_slowly(int reg, std::uint8_t value) {
  if (sound_.learn_and_queue_ym_write(now(), reg, value)) return;
  catch_up_sound();
  sound_.ym().write(reg, value);
}
std::uint8_t Machine::mfp_read(int reg) { return read_mfp(reg); }
void Machine::mfp_write(int reg, std::uint8_t value) { write_mfp(reg, value); }
void Machine::end_program() {
  if (fault_ == Fault::none) fault_ = Fault::terminated;
}

// ---- the bus ----

// Interrupt handlers reach the MFP thousands of times a second (an in-service bit cleared at
// every interrupt): its accesses are inlined into the bus's. An event that is due during an
// access is past the end of the run (runs end at the next event), so the run ends with this
// instruction and the devices catch up then: registers the events cannot touch need not wait
// for them, and are read and written as they are.
[[gnu::always_inline]] inline std::uint8_t Machine::read_mfp(int reg) {
  if (Mfp::unchanged_by_events(reg)) return std::as_const(mfp_).held(reg);
  catch_up_dma_frames();
  const std::uint8_t v = mfp_.read(reg, now());
  update_interrupts();
  return v;
}

[[gnu::always_inline]] inline void Machine::write_mfp(int reg, std::uint8_t value) {
  if (Mfp::independent_of_events(reg)) {
    mfp_.write_held(reg, value);
    update_interrupts();  // a channel in service no more may let a pending one through
    return;
  }
  catch_up_dma_frames();
  const std::uint64_t next_timer = mfp_.next_event();
  mfp_.write(reg, value, now());
  update_interrupts();
  // Most writes (the in-service bits above all) leave the timers' events where they were.
  if (mfp_.next_event() < next_timer) cpu_.end_run_by(mfp_.next_event());
  if (reg == Mfp::tbcr) event_moved();  // display lines may start or stop counting
}

// The whole of this is inlined into the bus's accesses.
[[gnu::always_inline]] inline std::uint8_t Machine::io_read(std::uint32_t a) {
  const IoRegister r = decode_io(a);
  switch (r.device) {
    case IoDevice::mfp: return r.reg == IoRegister::no_register ? 0xFF : read_mfp(r.reg);
    case IoDevice::psg:
      // The chip sits on the even byte lane; both register pairs read the selected register.
      return (a & 1) ? 0xFF : psg_read(psg_select_);
    case IoDevice::dma_sound:
      catch_up_sound();  // the frame counter as it is now
      return std::as_const(sound_).dma().read(std::uint32_t(r.reg));
    case IoDevice::microwire: {
      const Microwire& mw = std::as_const(sound_).microwire();
      const std::uint16_t w = r.reg == IoRegister::microwire_data ? mw.read_data(now()) : mw.read_mask(now());
      return (a & 1) ? std::uint8_t(w) : std::uint8_t(w >> 8);
    }
    case IoDevice::video: return video_[size_t(r.reg)];
    case IoDevice::blitter: return blitter_[size_t(r.reg)];
    case IoDevice::memory_config: return memory_config_;
    case IoDevice::acia: return (a & 2) ? 0 : acia_ready;
    case IoDevice::none: break;
  }
  ++unknown_accesses_;
  return 0xFF;
}

[[gnu::always_inline]] inline void Machine::psg_port_write(int reg, std::uint8_t v) {
  if (reg == IoRegister::psg_data) {
    if (psg_select_ < 16) psg_write(psg_select_, v);
  } else {
    psg_select_ = v;  // 16 and above select nothing
  }
}

[[gnu::always_inline]] inline void Machine::io_write(std::uint32_t a, std::uint8_t v) {
  const IoRegister r = decode_io(a);
  switch (r.device) {
    case IoDevice::mfp:
      if (r.reg != IoRegister::no_register) write_mfp(r.reg, v);
      return;
    case IoDevice::psg: return psg_port_write(r.reg, v);
    case IoDevice::dma_sound:
      catch_up_sound();
      sound_.dma().write(std::uint32_t(r.reg), v);
      dma_line_changed();
      update_interrupts();
      cpu_.end_run_by(sound_.next_dma_frame_end());
      watch_dma_fetches();
      return;
    case IoDevice::microwire: {
      // A byte write updates one half of the word; only the data register's low byte sends it.
      if (r.reg == IoRegister::microwire_data) {
        if (a & 1) {
          send_microwire(std::uint16_t(microwire_high_ << 8 | v));
        } else {
          microwire_high_ = v;
        }
        return;
      }
      Microwire& mw = sound_.microwire();
      const std::uint16_t w = mw.read_mask(now());
      mw.write_mask((a & 1) ? std::uint16_t((w & 0xFF00) | v) : std::uint16_t((w & 0x00FF) | v << 8));
      return;
    }
    case IoDevice::video: video_[size_t(r.reg)] = v; return;
    case IoDevice::blitter: blitter_[size_t(r.reg)] = v; return;
    case IoDevice::memory_config: memory_config_ = v; return;
    case IoDevice::acia: return;
    case IoDevice::none: break;
  }
  ++unknown_accesses_;
}

// The bus's byte accesses take the ones interrupt handlers make at every interrupt (the sound
// chip's port, the MFP registers that need only storing or reading, such as the in-service
// bits) first and inline; the rest are out of line, so the common ones stay cheap.
std::uint8_t Machine::read8(std::uint32_t a) {
  a &= 0xFFFFFF;
  const IoRegister r = decode_io(a);
  if (r.device == IoDevice::mfp && Mfp::unchanged_by_events(r.reg)) return read_mfp(r.reg);
  return read8_elsewhere(a);
}

std::uint8_t Machine::read8_elsewhere(std::uint32_t a) {
  if (a < ram_.size()) return ram_[a];
  if (a >= io_ranges::base) return io_read(a);
  if (a >= tos_rom::start && a < tos_rom::start + tos_rom::image.size()) return tos_rom::image[a - tos_rom::start];
  if (a >= tos_rom::host_port && a < tos_rom::host_port + host_port_span) {
    const std::uint32_t offset = a - tos_rom::host_port;
    if (offset >= host_result && offset < host_result + 4)
      return std::uint8_t(host_result_ >> (8 * (3 - (offset - host_result))));
    return 0;
  }
  ++unknown_accesses_;
  return 0xFF;
}

std::uint16_t Machine::read16(std::uint32_t a) {
  a &= 0xFFFFFE;
  const IoRegister r = decode_io(a);
  if (r.device == IoDevice::microwire) {
    const Microwire& mw = std::as_const(sound_).microwire();
    return r.reg == IoRegister::microwire_data ? mw.read_data(now()) : mw.read_mask(now());
  }
  return std::uint16_t(read8(a) << 8 | read8(a + 1));
}

void Machine::write8(std::uint32_t a, std::uint8_t v) {
  a &= 0xFFFFFF;
  const IoRegister r = decode_io(a);
  // A byte write drives both halves of the data bus, so the sound chip on the upper half takes
  // one written to an odd address as well.
  if (r.device == IoDevice::psg) return psg_port_write(r.reg, v);
  if (r.device == IoDevice::mfp && Mfp::independent_of_events(r.reg)) return write_mfp(r.reg, v);
  write8_elsewhere(a, v);
}

void Machine::write8_elsewhere(std::uint32_t a, std::uint8_t v) {
  if (a < ram_.size()) {
    write_dma_memory(a);
    ram_[a] = v;
    return;
  }
  io_write(a, v);
}

void Machine::write16(std::uint32_t a, std::uint16_t v) {
  a &= 0xFFFFFE;
  if (a < ram_.size()) {
    write_dma_memory(a);
    put_be16(ram_, a, v);
    return;
  }
  if (a >= tos_rom::host_port && a < tos_rom::host_port + host_port_span) return host_write(a - tos_rom::host_port, v);
  const IoRegister r = decode_io(a);
  // The microwire registers are words: one write starts one transfer.
  if (r.device == IoDevice::microwire)
    return r.reg == IoRegister::microwire_data ? send_microwire(v) : sound_.microwire().write_mask(v);
  io_write(a, std::uint8_t(v >> 8));
  if (r.device == IoDevice::psg) return;  // the lower half of a word is not the chip's
  io_write(a + 1, std::uint8_t(v));
}

// The ROM reports a fatal exception as the first thing its handler does, so the frame lies at
// the supervisor stack pointer: for bus and address errors the access word, the address, the
// instruction word, SR and PC; for the others SR and PC.
void Machine::read_fault_frame(int vector) {
  constexpr int bus_error = 2, address_error = 3;
  constexpr std::uint16_t access_read = 0x10, access_not_instruction = 0x08;
  constexpr std::uint16_t program_space = 2;
  const std::uint32_t sp = cpu_.registers().ssp;
  FaultFrame f{.vector = vector};
  const bool group0 = vector == bus_error || vector == address_error;
  const std::uint32_t frame_bytes = group0 ? 14 : 6;
  if (sp > ram_.size() || ram_.size() - sp < frame_bytes) {
    fault_frame_ = f;
    return;
  }
  if (group0) {
    const std::uint16_t status = be16(ram_, sp);
    f.has_access = true;
    f.read = status & access_read;
    f.fetch = !(status & access_not_instruction) && (status & 3) == program_space;
    f.access = be32(ram_, sp + 2) & 0xFFFFFF;
    f.opcode = be16(ram_, sp + 6);
    f.pc = be32(ram_, sp + 10) & 0xFFFFFF;
  } else {
    f.pc = be32(ram_, sp + 2) & 0xFFFFFF;
    // Illegal, line A/F and privilege violation stack the instruction's own address.
    constexpr std::array own_address = {4, 8, 10, 11};
    f.at_instruction = std::find(own_address.begin(), own_address.end(), vector) != own_address.end();
    if (f.at_instruction && f.pc + 2 <= ram_.size()) f.opcode = be16(ram_, f.pc);
  }
  fault_frame_ = f;
}

void Machine::send_microwire(std::uint16_t value) {
  catch_up_sound();
  sound_.microwire().write_data(value, now());
  sound_.update_gains();
}

void Machine::host_write(std::uint32_t offset, std::uint16_t v) {
  switch (offset) {
    case host_args: host_args_ = (host_args_ & 0xFFFF) | std::uint32_t(v) << 16; break;
    case host_args + 2: host_args_ = (host_args_ & 0xFFFF0000) | v; break;
    case host_call: host_result_ = tos_.call(v, host_args_, *this); break;
    case host_return: call_running_ = false; break;
    case host_fault:
      if (fault_ == Fault::none) {
        fault_ = Fault::exception;
        fault_vector_ = v;
        read_fault_frame(v);
      }
      break;
    case host_tick: tos_.tick(*this); break;
    default: break;
  }
}

}  // namespace player
