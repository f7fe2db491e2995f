#include "tos.h"

#include <algorithm>
#include <array>

#include "mfp.h"
#include "tos_rom_image.h"

namespace player {

namespace {

// System variables (TOS's fixed addresses in low memory).
constexpr uint32_t kEtvTimer = 0x400;
constexpr uint32_t kEtvCritic = 0x404;
constexpr uint32_t kEtvTerm = 0x408;
constexpr uint32_t kMemvalid = 0x420;
constexpr uint32_t kPhystop = 0x42E;
constexpr uint32_t kMembot = 0x432;
constexpr uint32_t kMemtop = 0x436;
constexpr uint32_t kMemval2 = 0x43A;
constexpr uint32_t kTimrMs = 0x442;
constexpr uint32_t kPalmode = 0x448;
constexpr uint32_t kVBasAd = 0x44E;
constexpr uint32_t kVblsem = 0x452;
constexpr uint32_t kNvbls = 0x454;
constexpr uint32_t kVblqueue = 0x456;
constexpr uint32_t kDrvbits = 0x4C2;
constexpr uint32_t kSysbase = 0x4F2;
constexpr uint32_t kMemval3 = 0x51A;
constexpr uint32_t kPCookies = 0x5A0;
constexpr uint32_t kDefshiftmd = 0x44A;
constexpr uint32_t kHdvInit = 0x46A;  // hdv_init, swv_vec, hdv_bpb, hdv_rw, hdv_boot, hdv_mediach
constexpr uint32_t kConterm = 0x484;
constexpr uint32_t kSavptr = 0x4A2;
constexpr uint32_t kNflops = 0x4A6;
constexpr uint32_t kDumpflg = 0x4EE;
constexpr uint32_t kEndOs = 0x4FA;
constexpr uint32_t kExecOs = 0x4FE;
constexpr uint32_t kBellHook = 0x5AC;
constexpr uint32_t kKclHook = 0x5B0;

// Memory the OS owns and hands out pointers into (between the ROM's variables and line-A's).
constexpr uint32_t kIorecs = 0x700;     // serial in/out, keyboard, MIDI: 14 bytes each
constexpr uint32_t kIorecSize = 14;
constexpr uint32_t kKeyTables = 0x740;  // unshifted, shifted, caps-lock table pointers
constexpr uint32_t kKeyTable = 0x750;   // one 128-byte table (the three share it)
constexpr uint32_t kMd = 0x7D0;         // the memory descriptor Getmpb's block leads to
constexpr uint32_t kSaveArea = 0xD00;   // the BIOS register save area grows down from here
constexpr uint32_t kIoBuffer = 0xD00;   // the serial, keyboard and MIDI buffers (shared)
constexpr uint16_t kIoBufferSize = 0x100;
constexpr uint32_t kOsEnd = 0x1000;     // end of the OS's RAM (os_membot)
constexpr uint32_t kBasepageBytes = 256;
constexpr uint32_t kDtaOffset = 0x80;   // a program's first DTA is its command line

constexpr uint32_t kVectorTableBytes = 1024;
constexpr int kVblSlots = 8;
constexpr int kKbdvSlots = 9;
constexpr int kCookieSlots = 16;
constexpr int kTicksPerSoundStep = 4;  // Dosound runs at 50 Hz
constexpr int kSoundCommandsPerStep = 256;

constexpr uint32_t cookie(const char (&id)[5]) {
  return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
         uint8_t(id[3]);
}
// An STE: 68000, STE video, STE machine, YM plus 8-bit DMA stereo sound.
constexpr std::array<std::pair<uint32_t, uint32_t>, 4> kCookies = {
    {{cookie("_CPU"), 0}, {cookie("_VDO"), 0x00010000}, {cookie("_MCH"), 0x00010000}, {cookie("_SND"), 3}}};

// A timer as Xbtimer numbers it: its vector, interrupt channel, control and data registers.
struct TimerPorts {
  uint32_t vector;
  int channel;
  int control;
  int data;
};
constexpr std::array<TimerPorts, 4> kTimers = {{{0x134, Mfp::kTimerAChannel, Mfp::kTacr, Mfp::kTadr},
                                                {0x120, Mfp::kTimerBChannel, Mfp::kTbcr, Mfp::kTbdr},
                                                {0x114, Mfp::kTimerCChannel, Mfp::kTcdcr, Mfp::kTcdr},
                                                {0x110, Mfp::kTimerDChannel, Mfp::kTcdcr, Mfp::kTddr}}};

// GEMDOS, BIOS and XBIOS function numbers answered here.
enum Gemdos : int {
  kPterm0 = 0x00,
  kCconws = 0x09,
  kDsetdrv = 0x0E,
  kFsetdta = 0x1A,
  kDgetdrv = 0x19,
  kTgetdate = 0x2A,
  kTgettime = 0x2C,
  kFgetdta = 0x2F,
  kSversion = 0x30,
  kPtermres = 0x31,
  kFcreate = 0x3C,
  kFopen = 0x3D,
  kMalloc = 0x48,
  kMfree = 0x49,
  kMshrink = 0x4A,
  kPterm = 0x4C
};
enum Bios : int {
  kGetmpb = 0,
  kBconstat = 1,
  kBconin = 2,
  kBconout = 3,
  kSetexc = 5,
  kTickcal = 6,
  kBcostat = 8,
  kDrvmap = 10,
  kKbshift = 11
};
enum Xbios : int {
  kInitmous = 0,
  kPhysbase = 2,
  kLogbase = 3,
  kGetrez = 4,
  kSetscreen = 5,
  kSetpalette = 6,
  kSetcolor = 7,
  kMfpint = 13,
  kIorec = 14,
  kKeytbl = 16,
  kRandom = 17,
  kGiaccess = 28,
  kOffgibit = 29,
  kOngibit = 30,
  kXbtimer = 31,
  kDosound = 32,
  kKbdvbase = 34,
  kJdisint = 26,
  kJenabint = 27,
  kBlitmode = 64,
  kLocksnd = 128,
  kUnlocksnd = 129,
  kLastSoundCall = 141
};

constexpr uint32_t kPsgPortA = 14;
constexpr uint8_t kGiaccessWrite = 0x80;

}  // namespace

void Tos::poke16(uint32_t a, uint16_t v) {
  if (a + 1 >= ram_.size()) return;
  ram_[a] = uint8_t(v >> 8);
  ram_[a + 1] = uint8_t(v);
}
void Tos::poke32(uint32_t a, uint32_t v) {
  poke16(a, uint16_t(v >> 16));
  poke16(a + 2, uint16_t(v));
}

void Tos::boot(uint32_t heap_start, uint32_t heap_end, uint32_t screen) {
  const auto vectors = std::span(tos_rom::kImage).subspan(tos_rom::kVectors - tos_rom::kStart, kVectorTableBytes);
  std::copy(vectors.begin(), vectors.end(), ram_.begin());
  poke32(kEtvTimer, tos_rom::kRts);
  poke32(kEtvCritic, tos_rom::kCritic);
  poke32(kEtvTerm, tos_rom::kRts);
  poke32(kMemvalid, 0x752019F3);
  poke32(kPhystop, uint32_t(ram_.size()));
  poke32(kMembot, heap_start);
  poke32(kMemtop, heap_end);
  poke32(kMemval2, 0x237698AA);
  poke16(kTimrMs, 20);
  poke16(kPalmode, 1);
  poke32(kVBasAd, screen);
  poke16(kVblsem, 1);
  poke16(kNvbls, kVblSlots);
  poke32(kVblqueue, tos_rom::kVblQueue);
  poke32(kDrvbits, 3);
  poke32(kSysbase, tos_rom::kStart);
  poke32(kMemval3, 0x5555AAAA);
  poke32(kPCookies, tos_rom::kCookieJar);
  ram_[kDefshiftmd] = 0;
  for (uint32_t v = kHdvInit; v < kHdvInit + 6 * 4; v += 4) poke32(v, tos_rom::kRts);
  ram_[kConterm] = 0x07;
  poke32(kSavptr, kSaveArea);
  poke16(kNflops, 2);
  poke16(kDumpflg, 0xFFFF);
  poke32(kEndOs, kOsEnd);
  poke32(kExecOs, tos_rom::kIdle);
  poke32(kBellHook, tos_rom::kRts);
  poke32(kKclHook, tos_rom::kRts);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t rec = kIorecs + i * kIorecSize;
    poke32(rec, kIoBuffer);
    poke16(rec + 4, kIoBufferSize);
    poke16(rec + 10, kIoBufferSize / 4);      // low water mark
    poke16(rec + 12, kIoBufferSize * 3 / 4);  // high water mark
  }
  for (uint32_t i = 0; i < 3; ++i) poke32(kKeyTables + i * 4, kKeyTable);
  uint32_t jar = tos_rom::kCookieJar;
  for (const auto& [id, value] : kCookies) {
    poke32(jar, id);
    poke32(jar + 4, value);
    jar += 8;
  }
  poke32(jar, 0);
  poke32(jar + 4, kCookieSlots);
  for (int i = 0; i < kKbdvSlots; ++i) poke32(tos_rom::kKbdvTable + uint32_t(i) * 4, tos_rom::kRts);
  poke16(tos_rom::kTickCount, kTicksPerSoundStep);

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

void Tos::set_program(uint32_t basepage, uint32_t text, uint32_t length, uint32_t bss_length) {
  if (basepage + kBasepageBytes > ram_.size()) return;
  std::fill_n(ram_.begin() + basepage, kBasepageBytes, uint8_t(0));
  const uint32_t end = text + length;
  poke32(basepage + 0x00, basepage);                    // p_lowtpa
  poke32(basepage + 0x04, end + bss_length);            // p_hitpa
  poke32(basepage + 0x08, text);                        // p_tbase, p_tlen
  poke32(basepage + 0x0C, length);
  poke32(basepage + 0x10, end);                         // p_dbase, p_dlen: all of it is code
  poke32(basepage + 0x18, end);                         // p_bbase, p_blen
  poke32(basepage + 0x1C, bss_length);
  poke32(basepage + 0x20, basepage + kDtaOffset);       // p_dta
  poke32(basepage + 0x2C, basepage + kBasepageBytes - 2);  // p_env: an empty environment
  poke32(tos_rom::kRun, basepage);
  dta_ = basepage + kDtaOffset;
}

uint32_t Tos::call(int trap, uint32_t args, TosHost& host) {
  const int fn = peek16(args);
  switch (trap) {
    case 1: return gemdos(fn, args + 2, host);
    case 13: return bios(fn, args + 2);
    case 14: return xbios(fn, args + 2, host);
    default: return uint32_t(kInvalidFunction);
  }
}

uint32_t Tos::gemdos(int fn, uint32_t args, TosHost& host) {
  switch (fn) {
    case kPterm0:
    case kPtermres:
    case kPterm: host.end_program(); return 0;
    case kMalloc: {
      const uint32_t size = peek32(args);
      const uint32_t room = heap_end_ - heap_next_;
      if (size == 0xFFFFFFFF) return room;
      const uint32_t rounded = (size + 3) & ~3u;
      if (size == 0 || rounded < size || rounded > room) return 0;
      last_block_ = heap_next_;
      heap_next_ += rounded;
      return last_block_;
    }
    case kMfree: {
      // Only the newest block goes back: enough for the allocate-then-free pairs tunes use.
      const uint32_t block = peek32(args);
      if (block != 0 && block == last_block_) {
        heap_next_ = last_block_;
        last_block_ = 0;
      }
      return 0;
    }
    case kMshrink: return 0;
    case kFgetdta: return dta_;
    case kFsetdta: dta_ = peek32(args); return 0;
    case kSversion: return 0x1500;
    case kDsetdrv: return 3;
    case kCconws:
    case kDgetdrv:
    case kTgetdate:
    case kTgettime: return 0;
    case kFcreate:
    case kFopen: return uint32_t(kFileNotFound);
    default: return uint32_t(kInvalidFunction);
  }
}

uint32_t Tos::bios(int fn, uint32_t args) {
  switch (fn) {
    case kSetexc: {
      // Vector numbers below 0x108 are the exception vectors and TOS's own (0x100 = etv_timer).
      const uint32_t number = peek16(args);
      const uint32_t routine = peek32(args + 2);
      if (number >= 0x108) return 0;
      const uint32_t old = peek32(number * 4);
      if (routine != 0xFFFFFFFF) poke32(number * 4, routine);
      return old;
    }
    case kGetmpb: {
      // One free block: the memory Malloc hands out.
      const uint32_t mpb = peek32(args);
      poke32(kMd, 0);
      poke32(kMd + 4, heap_start_);
      poke32(kMd + 8, heap_end_ - heap_start_);
      poke32(kMd + 12, 0);
      poke32(mpb, kMd);
      poke32(mpb + 4, 0);
      poke32(mpb + 8, kMd);
      return 0;
    }
    case kTickcal: return 20;
    case kBcostat: return 0xFFFFFFFF;
    case kDrvmap: return 3;
    case kBconstat:
    case kBconin:
    case kBconout:
    case kKbshift: return 0;
    default: return uint32_t(kInvalidFunction);
  }
}

void Tos::set_channel(int channel, bool enabled, TosHost& host) {
  const int enable_reg = channel >= 8 ? Mfp::kIera : Mfp::kIerb;
  const int mask_reg = channel >= 8 ? Mfp::kImra : Mfp::kImrb;
  const uint8_t bit = uint8_t(1u << (channel & 7));
  for (int reg : {enable_reg, mask_reg}) {
    const uint8_t v = host.mfp_read(reg);
    host.mfp_write(reg, enabled ? uint8_t(v | bit) : uint8_t(v & ~bit));
  }
}

void Tos::xbtimer(int timer, uint8_t control, uint8_t data, uint32_t vector, TosHost& host) {
  const TimerPorts& t = kTimers[size_t(timer)];
  set_channel(t.channel, false, host);
  // Timers C and D share one control register: C in bits 4-6, D in bits 0-2.
  auto control_value = [&](uint8_t field) -> uint8_t {
    if (timer < 2) return field;
    const uint8_t both = host.mfp_read(Mfp::kTcdcr);
    return timer == 2 ? uint8_t((both & 0x07) | (field & 7) << 4) : uint8_t((both & 0x70) | (field & 7));
  };
  host.mfp_write(t.control, control_value(0));
  host.mfp_write(t.data, data);
  host.mfp_write(t.control, control_value(control));
  // A null or odd routine would only crash the tune later: the vector keeps its handler then.
  if (vector != 0 && vector != 0xFFFFFFFF && !(vector & 1)) poke32(t.vector, vector);
  set_channel(t.channel, true, host);
}

uint32_t Tos::xbios(int fn, uint32_t args, TosHost& host) {
  switch (fn) {
    case kPhysbase:
    case kLogbase: return peek32(kVBasAd);
    case kRandom: random_seed_ = random_seed_ * 3141592621u + 1; return (random_seed_ >> 8) & 0xFFFFFF;
    case kMfpint: {
      const int channel = peek16(args) & 15;
      const uint32_t routine = peek32(args + 2);
      set_channel(channel, false, host);
      poke32(0x100 + uint32_t(channel) * 4, routine);
      return 0;
    }
    case kJdisint:
    case kJenabint: set_channel(peek16(args) & 15, fn == kJenabint, host); return 0;
    case kGiaccess: {
      const uint8_t data = uint8_t(peek16(args));
      const int reg = peek16(args + 2);
      if (reg & kGiaccessWrite) host.psg_write(reg & 15, data);
      return host.psg_read(reg & 15);
    }
    case kOffgibit:
    case kOngibit: {
      const uint8_t mask = uint8_t(peek16(args));
      const uint8_t old = host.psg_read(kPsgPortA);
      host.psg_write(kPsgPortA, fn == kOngibit ? uint8_t(old | mask) : uint8_t(old & mask));
      return 0;
    }
    case kXbtimer: {
      const int timer = peek16(args);
      if (timer < 0 || timer > 3) return 0;
      xbtimer(timer, uint8_t(peek16(args + 2)), uint8_t(peek16(args + 4)), peek32(args + 6), host);
      return 0;
    }
    case kDosound: {
      const uint32_t list = peek32(args);
      const uint32_t old = sound_list_;
      if (list & 0x80000000) return old;  // negative: only asks where the list is
      sound_list_ = list;
      sound_wait_ = 0;
      return old;
    }
    case kKbdvbase: return tos_rom::kKbdvTable;
    case kIorec: {
      const uint32_t device = peek16(args);
      return device < 3 ? kIorecs + device * kIorecSize + (device > 0 ? kIorecSize : 0) : 0;
    }
    case kKeytbl: return kKeyTables;
    case kLocksnd: return 1;
    case kInitmous:
    case kGetrez:
    case kSetscreen:
    case kSetpalette:
    case kSetcolor:
    case kBlitmode: return 0;
    default:
      if (fn > kLocksnd && fn <= kLastSoundCall) return 0;  // Unlocksnd and the Falcon sound calls
      return uint32_t(kInvalidFunction);
  }
}

void Tos::tick(TosHost& host) {
  if (++ticks_ < kTicksPerSoundStep) return;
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
  for (int n = 0; n < kSoundCommandsPerStep; ++n) {
    const uint32_t p = sound_list_;
    if (p + 4 > ram_.size()) {
      sound_list_ = 0;
      return;
    }
    const uint8_t command = ram_[p];
    if (command < 0x10) {
      host.psg_write(command, ram_[p + 1]);
      sound_list_ = p + 2;
    } else if (command == 0x80) {
      sound_temp_ = ram_[p + 1];
      sound_list_ = p + 2;
    } else if (command == 0x81) {
      host.psg_write(ram_[p + 1] & 15, sound_temp_);
      sound_temp_ = uint8_t(sound_temp_ + ram_[p + 2]);
      if (sound_temp_ == ram_[p + 3]) sound_list_ = p + 4;
      return;
    } else if (command >= 0x82) {
      const uint8_t wait = ram_[p + 1];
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
