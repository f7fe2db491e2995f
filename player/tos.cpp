#include "tos.h"

#include <algorithm>
#include <array>

#include "mfp.h"
#include "tos_rom_image.h"

namespace player {

namespace {

// System variables (TOS's fixed addresses in low memory).
constexpr std::uint32_t etv_timer = 0x400;
constexpr std::uint32_t etv_critic = 0x404;
constexpr std::uint32_t etv_term = 0x408;
constexpr std::uint32_t memvalid = 0x420;
constexpr std::uint32_t phystop = 0x42E;
constexpr std::uint32_t membot = 0x432;
constexpr std::uint32_t memtop = 0x436;
constexpr std::uint32_t memval2 = 0x43A;
constexpr std::uint32_t timr_ms = 0x442;
constexpr std::uint32_t palmode = 0x448;
constexpr std::uint32_t v_bas_ad = 0x44E;
constexpr std::uint32_t vblsem = 0x452;
constexpr std::uint32_t nvbls = 0x454;
constexpr std::uint32_t vblqueue = 0x456;
constexpr std::uint32_t drvbits = 0x4C2;
constexpr std::uint32_t sysbase = 0x4F2;
constexpr std::uint32_t memval3 = 0x51A;
constexpr std::uint32_t p_cookies = 0x5A0;
constexpr std::uint32_t defshiftmd = 0x44A;
constexpr std::uint32_t hdv_init = 0x46A;  // hdv_init, swv_vec, hdv_bpb, hdv_rw, hdv_boot, hdv_mediach
constexpr std::uint32_t conterm = 0x484;
constexpr std::uint32_t savptr = 0x4A2;
constexpr std::uint32_t nflops = 0x4A6;
constexpr std::uint32_t dumpflg = 0x4EE;
constexpr std::uint32_t end_os = 0x4FA;
constexpr std::uint32_t exec_os = 0x4FE;
constexpr std::uint32_t bell_hook = 0x5AC;
constexpr std::uint32_t kcl_hook = 0x5B0;

// Memory the OS owns and hands out pointers into (between the ROM's variables and line-A's).
constexpr std::uint32_t iorecs = 0x700;  // serial in/out, keyboard, MIDI: 14 bytes each
constexpr std::uint32_t iorec_size = 14;
constexpr std::uint32_t key_tables = 0x740;  // unshifted, shifted, caps-lock table pointers
constexpr std::uint32_t key_table = 0x750;   // one 128-byte table (the three share it)
constexpr std::uint32_t md = 0x7D0;          // the memory descriptor Getmpb's block leads to
constexpr std::uint32_t save_area = 0xD00;   // the BIOS register save area grows down from here
constexpr std::uint32_t io_buffer = 0xD00;   // the serial, keyboard and MIDI buffers (shared)
constexpr std::uint16_t io_buffer_size = 0x100;
constexpr std::uint32_t os_end = 0x1000;  // end of the OS's RAM (os_membot)
constexpr std::uint32_t basepage_bytes = 256;
constexpr std::uint32_t dta_offset = 0x80;  // a program's first DTA is its command line

constexpr std::uint32_t vector_table_bytes = 1024;
constexpr int vbl_slots = 8;
constexpr int kbdv_slots = 9;
constexpr int cookie_slots = 16;
constexpr int ticks_per_sound_step = 4;  // Dosound runs at 50 Hz
constexpr int sound_commands_per_step = 256;

constexpr std::uint32_t cookie(const char (&id)[5]) {
  return std::uint32_t(std::uint8_t(id[0])) << 24 | std::uint32_t(std::uint8_t(id[1])) << 16 |
         std::uint32_t(std::uint8_t(id[2])) << 8 | std::uint8_t(id[3]);
}
// An STE: 68000, STE video, STE machine, YM plus 8-bit DMA stereo sound.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 4> cookies = {
    {{cookie("_CPU"), 0}, {cookie("_VDO"), 0x00010000}, {cookie("_MCH"), 0x00010000}, {cookie("_SND"), 3}}};

// A timer as Xbtimer numbers it: its vector, interrupt channel, control and data registers.
struct TimerPorts {
  std::uint32_t vector;
  int channel;
  int control;
  int data;
};
constexpr std::array<TimerPorts, 4> timers = {{{0x134, Mfp::timer_a_channel, Mfp::tacr, Mfp::tadr},
                                               {0x120, Mfp::timer_b_channel, Mfp::tbcr, Mfp::tbdr},
                                               {0x114, Mfp::timer_c_channel, Mfp::tcdcr, Mfp::tcdr},
                                               {0x110, Mfp::timer_d_channel, Mfp::tcdcr, Mfp::tddr}}};

// GEMDOS, BIOS and XBIOS function numbers answered here.
namespace gemdos_fn {
enum : int {
  pterm0 = 0x00,
  cconws = 0x09,
  dsetdrv = 0x0E,
  fsetdta = 0x1A,
  dgetdrv = 0x19,
  tgetdate = 0x2A,
  tgettime = 0x2C,
  fgetdta = 0x2F,
  sversion = 0x30,
  ptermres = 0x31,
  fcreate = 0x3C,
  fopen = 0x3D,
  malloc = 0x48,
  mfree = 0x49,
  mshrink = 0x4A,
  pterm = 0x4C
};
}  // namespace gemdos_fn
namespace bios_fn {
enum : int {
  getmpb = 0,
  bconstat = 1,
  bconin = 2,
  bconout = 3,
  setexc = 5,
  tickcal = 6,
  bcostat = 8,
  drvmap = 10,
  kbshift = 11
};
}  // namespace bios_fn
namespace xbios_fn {
enum : int {
  initmous = 0,
  physbase = 2,
  logbase = 3,
  getrez = 4,
  setscreen = 5,
  setpalette = 6,
  setcolor = 7,
  mfpint = 13,
  iorec = 14,
  keytbl = 16,
  random = 17,
  giaccess = 28,
  offgibit = 29,
  ongibit = 30,
  xbtimer = 31,
  dosound = 32,
  kbdvbase = 34,
  jdisint = 26,
  jenabint = 27,
  blitmode = 64,
  locksnd = 128,
  unlocksnd = 129,
  last_sound_call = 141
};
}  // namespace xbios_fn

constexpr std::uint32_t psg_port_a = 14;
constexpr std::uint8_t giaccess_write = 0x80;

}  // namespace

void Tos::poke16(std::uint32_t a, std::uint16_t v) {
  if (std::size_t(a) + 1 >= ram_.size()) return;  // a pointer of the tune's own may be anything
  ram_[a] = std::uint8_t(v >> 8);
  ram_[a + 1] = std::uint8_t(v);
}
void Tos::poke32(std::uint32_t a, std::uint32_t v) {
  poke16(a, std::uint16_t(v >> 16));
  poke16(a + 2, std::uint16_t(v));
}

void Tos::boot(std::uint32_t heap_start, std::uint32_t heap_end, std::uint32_t screen) {
  const auto vectors = std::span(tos_rom::image).subspan(tos_rom::vectors - tos_rom::start, vector_table_bytes);
  std::copy(vectors.begin(), vectors.end(), ram_.begin());
  poke32(etv_timer, tos_rom::rts);
  poke32(etv_critic, tos_rom::critic);
  poke32(etv_term, tos_rom::rts);
  poke32(memvalid, 0x752019F3);
  poke32(phystop, std::uint32_t(ram_.size()));
  poke32(membot, heap_start);
  poke32(memtop, heap_end);
  poke32(memval2, 0x237698AA);
  poke16(timr_ms, 20);
  poke16(palmode, 1);
  poke32(v_bas_ad, screen);
  poke16(vblsem, 1);
  poke16(nvbls, vbl_slots);
  poke32(vblqueue, tos_rom::vbl_queue);
  poke32(drvbits, 3);
  poke32(sysbase, tos_rom::start);
  poke32(memval3, 0x5555AAAA);
  poke32(p_cookies, tos_rom::cookie_jar);
  ram_[defshiftmd] = 0;
  for (std::uint32_t v = hdv_init; v < hdv_init + 6 * 4; v += 4) poke32(v, tos_rom::rts);
  ram_[conterm] = 0x07;
  poke32(savptr, save_area);
  poke16(nflops, 2);
  poke16(dumpflg, 0xFFFF);
  poke32(end_os, os_end);
  poke32(exec_os, tos_rom::idle);
  poke32(bell_hook, tos_rom::rts);
  poke32(kcl_hook, tos_rom::rts);
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint32_t rec = iorecs + i * iorec_size;
    poke32(rec, io_buffer);
    poke16(rec + 4, io_buffer_size);
    poke16(rec + 10, io_buffer_size / 4);      // low water mark
    poke16(rec + 12, io_buffer_size * 3 / 4);  // high water mark
  }
  for (std::uint32_t i = 0; i < 3; ++i) poke32(key_tables + i * 4, key_table);
  std::uint32_t jar = tos_rom::cookie_jar;
  for (const auto& [id, value] : cookies) {
    poke32(jar, id);
    poke32(jar + 4, value);
    jar += 8;
  }
  poke32(jar, 0);
  poke32(jar + 4, cookie_slots);
  for (int i = 0; i < kbdv_slots; ++i) poke32(tos_rom::kbdv_table + std::uint32_t(i) * 4, tos_rom::rts);
  poke16(tos_rom::tick_count, ticks_per_sound_step);

  heap_start_ = heap_next_ = heap_start;
  heap_end_ = heap_end;
  dta_ = 0;
  last_block_ = 0;
  random_seed_ = 0x5EED;
  ticks_ = 0;
  sound_list_ = 0;
  sound_wait_ = 0;
  sound_temp_ = 0;
}

void Tos::set_program(std::uint32_t basepage, std::uint32_t text, std::uint32_t length, std::uint32_t bss_length) {
  if (basepage + basepage_bytes > ram_.size()) return;
  std::fill_n(ram_.begin() + basepage, basepage_bytes, std::uint8_t(0));
  const std::uint32_t end = text + length;
  poke32(basepage + 0x00, basepage);          // p_lowtpa
  poke32(basepage + 0x04, end + bss_length);  // p_hitpa
  poke32(basepage + 0x08, text);              // p_tbase, p_tlen
  poke32(basepage + 0x0C, length);
  poke32(basepage + 0x10, end);  // p_dbase, p_dlen: all of it is code
  poke32(basepage + 0x18, end);  // p_bbase, p_blen
  poke32(basepage + 0x1C, bss_length);
  poke32(basepage + 0x20, basepage + dta_offset);          // p_dta
  poke32(basepage + 0x2C, basepage + basepage_bytes - 2);  // p_env: an empty environment
  poke32(tos_rom::run, basepage);
  dta_ = basepage + dta_offset;
}

std::uint32_t Tos::call(int trap, std::uint32_t args, TosHost& host) {
  const int fn = peek16(args);
  switch (trap) {
    case 1: return gemdos(fn, args + 2, host);
    case 13: return bios(fn, args + 2);
    case 14: return xbios(fn, args + 2, host);
    default: return std::uint32_t(invalid_function);
  }
}

std::uint32_t Tos::gemdos(int fn, std::uint32_t args, TosHost& host) {
  switch (fn) {
    case gemdos_fn::pterm0:
    case gemdos_fn::ptermres:
    case gemdos_fn::pterm: host.end_program(); return 0;
    case gemdos_fn::malloc: {
      const std::uint32_t size = peek32(args);
      const std::uint32_t room = heap_end_ - heap_next_;
      if (size == 0xFFFFFFFF) return room;
      const std::uint32_t rounded = (size + 3) & ~3u;
      if (size == 0 || rounded < size || rounded > room) return 0;
      last_block_ = heap_next_;
      heap_next_ += rounded;
      return last_block_;
    }
    case gemdos_fn::mfree: {
      // Only the newest block goes back: enough for the allocate-then-free pairs tunes use.
      const std::uint32_t block = peek32(args);
      if (block != 0 && block == last_block_) {
        heap_next_ = last_block_;
        last_block_ = 0;
      }
      return 0;
    }
    case gemdos_fn::mshrink: return 0;
    case gemdos_fn::fgetdta: return dta_;
    case gemdos_fn::fsetdta: dta_ = peek32(args); return 0;
    case gemdos_fn::sversion: return 0x1500;
    case gemdos_fn::dsetdrv: return 3;
    case gemdos_fn::cconws:
    case gemdos_fn::dgetdrv:
    case gemdos_fn::tgetdate:
    case gemdos_fn::tgettime: return 0;
    case gemdos_fn::fcreate:
    case gemdos_fn::fopen: return std::uint32_t(file_not_found);
    default: return std::uint32_t(invalid_function);
  }
}

std::uint32_t Tos::bios(int fn, std::uint32_t args) {
  switch (fn) {
    case bios_fn::setexc: {
      // Vector numbers below 0x108 are the exception vectors and TOS's own (0x100 = etv_timer).
      const std::uint32_t number = peek16(args);
      const std::uint32_t routine = peek32(args + 2);
      if (number >= 0x108) return 0;
      const std::uint32_t old = peek32(number * 4);
      if (routine != 0xFFFFFFFF) poke32(number * 4, routine);
      return old;
    }
    case bios_fn::getmpb: {
      // One free block: the memory Malloc hands out.
      const std::uint32_t mpb = peek32(args);
      poke32(md, 0);
      poke32(md + 4, heap_start_);
      poke32(md + 8, heap_end_ - heap_start_);
      poke32(md + 12, 0);
      poke32(mpb, md);
      poke32(mpb + 4, 0);
      poke32(mpb + 8, md);
      return 0;
    }
    case bios_fn::tickcal: return 20;
    case bios_fn::bcostat: return 0xFFFFFFFF;
    case bios_fn::drvmap: return 3;
    case bios_fn::bconstat:
    case bios_fn::bconin:
    case bios_fn::bconout:
    case bios_fn::kbshift: return 0;
    default: return std::uint32_t(invalid_function);
  }
}

void Tos::set_channel(int channel, bool enabled, TosHost& host) {
  const int enable_reg = channel >= 8 ? Mfp::iera : Mfp::ierb;
  const int mask_reg = channel >= 8 ? Mfp::imra : Mfp::imrb;
  const std::uint8_t bit = std::uint8_t(1u << (channel & 7));
  for (int reg : {enable_reg, mask_reg}) {
    const std::uint8_t v = host.mfp_read(reg);
    host.mfp_write(reg, enabled ? std::uint8_t(v | bit) : std::uint8_t(v & ~bit));
  }
}

void Tos::xbtimer(int timer, std::uint8_t control, std::uint8_t data, std::uint32_t vector, TosHost& host) {
  const TimerPorts& t = timers[size_t(timer)];
  set_channel(t.channel, false, host);
  // Timers C and D share one control register: C in bits 4-6, D in bits 0-2.
  auto control_value = [&](std::uint8_t field) -> std::uint8_t {
    if (timer < 2) return field;
    const std::uint8_t both = host.mfp_read(Mfp::tcdcr);
    return timer == 2 ? std::uint8_t((both & 0x07) | (field & 7) << 4) : std::uint8_t((both & 0x70) | (field & 7));
  };
  host.mfp_write(t.control, control_value(0));
  host.mfp_write(t.data, data);
  host.mfp_write(t.control, control_value(control));
  // A null or odd routine would only crash the tune later: the vector keeps its handler then.
  if (vector != 0 && vector != 0xFFFFFFFF && !(vector & 1)) poke32(t.vector, vector);
  set_channel(t.channel, true, host);
}

std::uint32_t Tos::xbios(int fn, std::uint32_t args, TosHost& host) {
  switch (fn) {
    case xbios_fn::physbase:
    case xbios_fn::logbase: return peek32(v_bas_ad);
    case xbios_fn::random: random_seed_ = random_seed_ * 3141592621u + 1; return (random_seed_ >> 8) & 0xFFFFFF;
    case xbios_fn::mfpint: {
      const int channel = peek16(args) & 15;
      const std::uint32_t routine = peek32(args + 2);
      set_channel(channel, false, host);
      poke32(0x100 + std::uint32_t(channel) * 4, routine);
      return 0;
    }
    case xbios_fn::jdisint:
    case xbios_fn::jenabint: set_channel(peek16(args) & 15, fn == xbios_fn::jenabint, host); return 0;
    case xbios_fn::giaccess: {
      const std::uint8_t data = std::uint8_t(peek16(args));
      const int reg = peek16(args + 2);
      if (reg & giaccess_write) host.psg_write(reg & 15, data);
      return host.psg_read(reg & 15);
    }
    case xbios_fn::offgibit:
    case xbios_fn::ongibit: {
      const std::uint8_t mask = std::uint8_t(peek16(args));
      const std::uint8_t old = host.psg_read(psg_port_a);
      host.psg_write(psg_port_a, fn == xbios_fn::ongibit ? std::uint8_t(old | mask) : std::uint8_t(old & mask));
      return 0;
    }
    case xbios_fn::xbtimer: {
      const int timer = peek16(args);
      if (timer < 0 || timer > 3) return 0;
      xbtimer(timer, std::uint8_t(peek16(args + 2)), std::uint8_t(peek16(args + 4)), peek32(args + 6), host);
      return 0;
    }
    case xbios_fn::dosound: {
      const std::uint32_t list = peek32(args);
      const std::uint32_t old = sound_list_;
      if (list & 0x80000000) return old;  // negative: only asks where the list is
      sound_list_ = list;
      sound_wait_ = 0;
      return old;
    }
    case xbios_fn::kbdvbase: return tos_rom::kbdv_table;
    case xbios_fn::iorec: {
      const std::uint32_t device = peek16(args);
      return device < 3 ? iorecs + device * iorec_size + (device > 0 ? iorec_size : 0) : 0;
    }
    case xbios_fn::keytbl: return key_tables;
    case xbios_fn::locksnd: return 1;
    case xbios_fn::initmous:
    case xbios_fn::getrez:
    case xbios_fn::setscreen:
    case xbios_fn::setpalette:
    case xbios_fn::setcolor:
    case xbios_fn::blitmode: return 0;
    default:
      if (fn > xbios_fn::locksnd && fn <= xbios_fn::last_sound_call) return 0;  // Unlocksnd and the Falcon sound calls
      return std::uint32_t(invalid_function);
  }
}

void Tos::tick(TosHost& host) {
  if (++ticks_ < ticks_per_sound_step) return;
  ticks_ = 0;
  sound_step(host);
}

// Sound list bytes: 0x00-0x0F reg value (write a register); 0x80 v (load the temporary);
// 0x81 reg step end (write the temporary, add the signed step, until it equals end; one write
// per tick); 0x82-0xFF t (wait t ticks; 0 ends the list).
void Tos::sound_step(TosHost& host) {
  if (sound_list_ == 0) return;
  if (sound_wait_ > 0) {
    --sound_wait_;
    return;
  }
  for (int n = 0; n < sound_commands_per_step; ++n) {
    const std::uint32_t p = sound_list_;
    if (std::size_t(p) + 4 > ram_.size()) {
      sound_list_ = 0;
      return;
    }
    const std::uint8_t command = ram_[p];
    if (command < 0x10) {
      host.psg_write(command, ram_[p + 1]);
      sound_list_ = p + 2;
    } else if (command == 0x80) {
      sound_temp_ = ram_[p + 1];
      sound_list_ = p + 2;
    } else if (command == 0x81) {
      host.psg_write(ram_[p + 1] & 15, sound_temp_);
      sound_temp_ = std::uint8_t(sound_temp_ + ram_[p + 2]);
      if (sound_temp_ == ram_[p + 3]) sound_list_ = p + 4;
      return;
    } else if (command >= 0x82) {
      const std::uint8_t wait = ram_[p + 1];
      sound_list_ = wait ? p + 2 : 0;
      sound_wait_ = wait ? wait - 1 : 0;
      return;
    } else {
      sound_list_ = 0;  // 0x10-0x7F: not a command
      return;
    }
  }
}

}  // namespace player
