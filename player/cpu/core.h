// The 68000 core's interior, private to the core's own files: decode.cpp builds the decode table
// from its handlers (the table's building blocks are there), cpu.cpp wraps it in the public Cpu.
// In this header, in order: [addressing facts] [state] [bus access] [effective addresses] [flags]
// [exceptions] [run loop] [instructions] (with [shifts and rotates] and [bit operations] among
// them) [decode table].
//
// Timing model: every bus access costs 4 cycles and is counted where it happens; each
// instruction adds only its internal (idle) cycles. The two-word prefetch queue is modelled
// (ir = opcode being executed, irc = the word after it, pc_ = address of the next fetch),
// because extension words, PC-relative bases and the address-error frame all depend on it.
//
// An address error (a word or long access at an odd address) aborts the instruction midway.
// The access helpers record the fault and longjmp back to run(), which builds the frame; only
// trivially destructible locals live between the two, so nothing is skipped that needs cleanup.
#pragma once

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "cpu.h"

namespace m68k {

constexpr std::uint32_t mask_of(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
constexpr std::uint32_t msb_of(int size) { return size == 1 ? 0x80u : size == 2 ? 0x8000u : 0x80000000u; }
constexpr std::uint32_t sext(std::uint32_t v, int size) {
  return size == 1   ? std::uint32_t(std::int32_t(std::int8_t(v)))
         : size == 2 ? std::uint32_t(std::int32_t(std::int16_t(v)))
                     : v;
}

// Exception vector numbers.
enum Vector : int {
  vec_address_error = 3,
  vec_illegal = 4,
  vec_zero_divide = 5,
  vec_chk = 6,
  vec_trapv = 7,
  vec_privilege = 8,
  vec_trace = 9,
  vec_line_a = 10,
  vec_line_f = 11,
  vec_spurious = 24,
  vec_trap0 = 32,
};

constexpr bool condition_of(int cc, bool n, bool z, bool v, bool c) {
  switch (cc) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
  }
}

// Bit nzvc of entry cc says whether condition cc holds for those flags: a lookup, no branches.
constexpr std::array<std::uint16_t, 16> make_conditions() {
  std::array<std::uint16_t, 16> t{};
  for (int cc = 0; cc < 16; ++cc)
    for (int nzvc = 0; nzvc < 16; ++nzvc)
      if (condition_of(cc, nzvc & 8, nzvc & 4, nzvc & 2, nzvc & 1)) t[size_t(cc)] |= std::uint16_t(1 << nzvc);
  return t;
}
inline constexpr std::array<std::uint16_t, 16> conditions = make_conditions();

// Effective-address location kinds.
enum class Where : std::uint8_t { DataReg, AddrReg, Memory, Immediate };
struct Loc {
  Where where;
  std::uint32_t value;   // register index, memory address, or the immediate operand
  bool program = false;  // a PC-relative operand, read in program space
};

// ---- [addressing facts] ----
// The cycles and address-error bookkeeping of each addressing class, in one place: ea() and
// every handler that works out an address by itself take them from here.

// Addressing classes: modes 0-6, then mode 7 by register (7 + r). The decode table picks one
// handler instantiation per class, so a class known at compile time folds these facts away.
enum AddrClass : int {
  cls_dn,
  cls_an,
  cls_ind,         // (An)
  cls_postinc,     // (An)+
  cls_predec,      // -(An)
  cls_disp,        // (d16,An)
  cls_indexed,     // (d8,An,Xn)
  cls_abs_w,       // (xxx).w
  cls_abs_l,       // (xxx).l
  cls_pc_disp,     // (d16,PC)
  cls_pc_indexed,  // (d8,PC,Xn)
  cls_imm,         // #data
};
constexpr int class_of(int mode, int reg) { return mode < 7 ? mode : 7 + reg; }
constexpr int class_mode(int cls) { return cls < 7 ? cls : 7; }
constexpr bool is_indexed(int cls) { return cls == cls_indexed || cls == cls_pc_indexed; }

// Every bus access, operand or prefetch, takes 4 cycles; a long operand is two of them.
inline constexpr int bus_cycles = 4;
constexpr int access_cycles(int size) { return size == 4 ? 2 * bus_cycles : bus_cycles; }

// Internal cycles of an operand's address: -(An) decrements first, the indexed modes add the
// index register.
constexpr int ea_cycles(int cls) { return cls == cls_predec || is_indexed(cls) ? 2 : 0; }
// LEA and PEA spend longer on an indexed address than an operand access does; MOVEM, which
// walks its block by itself, spends an operand's.
constexpr int lea_cycles(int cls) { return is_indexed(cls) ? 4 : 0; }
constexpr int movem_cycles(int cls) { return is_indexed(cls) ? ea_cycles(cls) : 0; }
// JMP and JSR form the target from irc without a refill: the one-word modes take 2 cycles,
// the indexed ones 6, (An) and (xxx).l none.
constexpr int jump_cycles(int cls) {
  return is_indexed(cls) ? 6 : cls == cls_disp || cls == cls_abs_w || cls == cls_pc_disp ? 2 : 0;
}

// Extension words an operand of `size` bytes takes from the queue.
constexpr int ext_words(int cls, int size) {
  switch (cls) {
    case cls_disp:
    case cls_indexed:
    case cls_abs_w:
    case cls_pc_disp:
    case cls_pc_indexed: return 1;
    case cls_abs_l: return 2;
    case cls_imm: return size == 4 ? 2 : 1;
    default: return 0;
  }
}

// How far the stacked PC of an address error lags the next prefetch address when a source
// operand's access faults: the microcode updates its PC at different points per mode. A
// register or immediate operand cannot fault.
constexpr std::uint32_t fault_lag(int cls, int size) {
  switch (cls) {
    case cls_predec: return size == 4 ? 2 : 0;
    case cls_disp:
    case cls_indexed:
    case cls_pc_disp:
    case cls_pc_indexed: return 4;
    default: return 2;
  }
}
// The same for MOVE's destination, whose address is formed after the source is read:
// (An) and (An)+ fault before the PC moves on.
constexpr std::uint32_t move_dest_fault_lag(int mode) { return mode == cls_ind || mode == cls_postinc ? 0 : 2; }

class Core {
 public:
  explicit Core(Bus& bus);

  using Handler = void (*)(Core&, std::uint32_t op);

 private:
  friend class Cpu;
  // The decode table's building blocks (decode.cpp), which take the handlers' addresses.
  struct Decoder;

  // ---- [state] ----
  Bus& bus_;
  std::span<std::uint8_t> ram_{};
  std::span<const std::uint8_t> rom_{};  // read here directly; writes still reach the bus
  std::uint32_t rom_base_ = 0;
  const Handler* table_;  // shared by every Core of the process (see handler_table())

  std::array<std::uint32_t, 16> r_{};  // d0-d7, a0-a7 (a7 = active stack pointer)
  std::uint32_t other_sp_ = 0;         // the stack pointer of the inactive state
  std::uint16_t sr_ = 0x2700;
  std::uint32_t pc_ = 0;  // address of the next prefetch
  std::uint16_t ir_ = 0;
  std::uint16_t irc_ = 0;
  std::uint64_t cycles_ = 0;
  int irq_level_ = 0;
  bool stopped_ = false;
  bool halted_ = false;
  bool trace_pending_ = false;

  // Address-error bookkeeping. fault_back_ is how far the stacked PC lags pc_ at the faulting
  // access; the microcode updates its PC at different points per addressing mode.
  std::uint32_t fault_back_ = 2;
  bool in_group0_ = false;  // stacking an address error's frame, where a fault halts
  int undo_reg_ = -1;       // a long (An)+ whose increment is withdrawn if its access faults
  std::uint32_t fault_address_ = 0;
  std::uint16_t fault_status_ = 0;
  std::uint32_t fault_pc_ = 0;
  std::uint16_t fault_ir_ = 0;
  std::jmp_buf fault_jmp_;

  // The end of the current run.
  std::uint64_t run_target_ = 0;
  // True when something other than the next instruction may be due (halt, stop, trace,
  // an interrupt above the mask). Recomputed wherever one of those inputs changes. The fast
  // loop runs to fast_target_, which is 0 while an event is due, so it tests one compare.
  bool events_ = true;
  std::uint64_t fast_target_ = 0;
  // Mapped RAM whose writes still go to the bus (see Cpu::watch_writes()).
  std::uint32_t watch_begin_ = 0;
  std::uint32_t watch_end_ = 0;
  // A level 7 request interrupts once per assertion: set from its interrupt until it drops.
  bool nmi_seen_ = false;
  // Between runs and during an interrupt's acknowledge: a change of the interrupt level leaves
  // the events to be worked out where the run starts or the exception ends.
  bool events_deferred_ = true;
  // Set by a handler that raised its exception before executing (illegal, privileged), which
  // trace then skips.
  bool not_executed_ = false;
  bool sleep_in_one_go_ = true;  // see Cpu::set_sleep_in_one_go()

  // ---- [bus access] ----

  bool supervisor() const { return sr_ & sr_s; }
  [[gnu::always_inline]] void idle(int n) { cycles_ += std::uint64_t(n); }

  void set_sr(std::uint16_t v) {
    set_sr_only(v);
    update_events();
  }
  // For the slow step, which works out the events once at its end.
  void set_sr_only(std::uint16_t v) {
    v &= 0xA71F;
    if ((v ^ sr_) & sr_s) std::swap(r_[15], other_sp_);
    sr_ = v;
  }

  void update_events() {
    int mask = (sr_ & sr_mask) >> 8;
    events_ =
        halted_ || stopped_ || trace_pending_ || (sr_ & sr_t) || irq_level_ > mask || (irq_level_ == 7 && !nmi_seen_);
    fast_target_ = events_ ? 0 : run_target_;
  }
  [[gnu::always_inline]] void set_ccr(std::uint32_t v) { sr_ = std::uint16_t((sr_ & 0xFF00) | (v & 0x1F)); }
  void set_flag(std::uint16_t f, bool on) { sr_ = on ? std::uint16_t(sr_ | f) : std::uint16_t(sr_ & ~f); }
  bool flag(std::uint16_t f) const { return sr_ & f; }

  [[noreturn]] void address_error(std::uint32_t address, bool read, bool program) {
    std::uint16_t fc = std::uint16_t((supervisor() ? 4 : 0) | (program ? 2 : 1));
    fault_address_ = address;
    fault_status_ = std::uint16_t((ir_ & 0xFFE0) | (read ? 0x10 : 0) | fc);
    fault_pc_ = pc_ - fault_back_;
    fault_ir_ = ir_;
    if (undo_reg_ >= 0) r_[size_t(undo_reg_)] -= 4;
    undo_reg_ = -1;
    idle(4);  // the aborted access still takes its bus cycle
    std::longjmp(fault_jmp_, 1);
  }

  // Word accesses are even by the time they get here; the mask keeps the bus's promise of
  // even word addresses even for a state loaded with an odd PC.
  // Mapped RAM is big-endian: one 16-bit load and a byte swap instead of two byte loads.
  [[gnu::always_inline]] std::uint16_t raw_read16(std::uint32_t a) {
    a &= 0xFFFFFE;
    if (a < ram_.size()) [[likely]] {
      std::uint16_t w;
      std::memcpy(&w, ram_.data() + a, 2);
      return __builtin_bswap16(w);
    }
    if (a - rom_base_ < rom_.size()) {
      std::uint16_t w;
      std::memcpy(&w, rom_.data() + (a - rom_base_), 2);
      return __builtin_bswap16(w);
    }
    return bus_.read16(a);
  }
  // True when both words of a long at `a` are mapped RAM, so one bounds check serves both.
  // The RAM span is even-sized and at most 24 bits, so the second word cannot wrap.
  [[gnu::always_inline]] bool long_in_ram(std::uint32_t a) const { return (a & 0xFFFFFE) + 2 < ram_.size(); }
  [[gnu::always_inline]] std::uint32_t raw_read32(std::uint32_t a) {
    if (long_in_ram(a)) [[likely]] {
      std::uint32_t w;
      std::memcpy(&w, ram_.data() + (a & 0xFFFFFE), 4);
      return __builtin_bswap32(w);
    }
    return std::uint32_t(raw_read16(a)) << 16 | raw_read16(a + 2);
  }
  [[gnu::always_inline]] void raw_write32(std::uint32_t a, std::uint32_t v) {
    if (long_in_ram(a) && !watched(a & 0xFFFFFE, 4)) [[likely]] {
      std::uint32_t w = __builtin_bswap32(v);
      std::memcpy(ram_.data() + (a & 0xFFFFFE), &w, 4);
      return;
    }
    raw_write16(a, std::uint16_t(v >> 16));
    raw_write16(a + 2, std::uint16_t(v));
  }
  [[gnu::always_inline]] std::uint8_t raw_read8(std::uint32_t a) {
    a &= 0xFFFFFF;
    if (a < ram_.size()) [[likely]]
      return ram_[a];
    if (a - rom_base_ < rom_.size()) return rom_[a - rom_base_];
    return bus_.read8(a);
  }
  [[gnu::always_inline]] void raw_write16(std::uint32_t a, std::uint16_t v) {
    a &= 0xFFFFFE;
    if (a < ram_.size() && !watched(a, 2)) [[likely]] {
      std::uint16_t w = __builtin_bswap16(v);
      std::memcpy(ram_.data() + a, &w, 2);
      return;
    }
    bus_.write16(a, v);
  }
  [[gnu::always_inline]] void raw_write8(std::uint32_t a, std::uint8_t v) {
    a &= 0xFFFFFF;
    if (a < ram_.size() && !watched(a, 1)) [[likely]] {
      ram_[a] = v;
      return;
    }
    bus_.write8(a, v);
  }

  // True when [a, a + n) is mapped RAM at an even address (no fault, no bus call, no 24-bit
  // wrap possible): the block accesses of MOVEM and the exception stack frames then go
  // straight to memory at ram_.data() + a, with their cycles added at once.
  [[gnu::always_inline]] bool in_even_ram(std::uint32_t a, std::uint32_t n) const {
    return (a & 1) == 0 && std::uint64_t(a) + n <= ram_.size();
  }
  // The same for writes, which must also keep out of the watched range.
  [[gnu::always_inline]] bool in_even_ram_to_write(std::uint32_t a, std::uint32_t n) const {
    return in_even_ram(a, n) && !watched(a, n);
  }
  [[gnu::always_inline]] bool watched(std::uint32_t a, std::uint32_t n) const {
    return a < watch_end_ && a + n > watch_begin_;
  }
  static std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return __builtin_bswap32(w);
  }
  static std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t w;
    std::memcpy(&w, p, 2);
    return __builtin_bswap16(w);
  }
  static void store32(std::uint8_t* p, std::uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
  }
  static void store16(std::uint8_t* p, std::uint16_t v) {
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
  }

  // The cycles of an operand access that passed its alignment check, and its bookkeeping: past
  // a long access's check, a later fault keeps an (An)+ increment. Accesses made straight to
  // mapped memory account for themselves with it too.
  template <int S>
  [[gnu::always_inline]] void accessed() {
    if constexpr (S == 4) undo_reg_ = -1;
    idle(access_cycles(S));
  }
  // A block of operands of S bytes each, `bytes` long, moved straight to or from mapped memory.
  template <int S>
  [[gnu::always_inline]] void accessed_block(std::uint32_t bytes) {
    if (S == 4 && bytes != 0) undo_reg_ = -1;
    idle(int(bytes * (bus_cycles / 2)));  // a bus access per word
  }
  // `program`: a PC-relative operand, whose faults report program space.
  template <int S>
  [[gnu::always_inline]] std::uint32_t read(std::uint32_t a, bool program = false) {
    if (S != 1 && (a & 1)) address_error(a, true, program);
    accessed<S>();
    if constexpr (S == 1)
      return raw_read8(a);
    else if constexpr (S == 2)
      return raw_read16(a);
    else
      return raw_read32(a);
  }
  template <int S>
  [[gnu::always_inline]] void write(std::uint32_t a, std::uint32_t v) {
    if (S != 1 && (a & 1)) address_error(a, false, false);
    accessed<S>();
    if constexpr (S == 1)
      raw_write8(a, std::uint8_t(v));
    else if constexpr (S == 2)
      raw_write16(a, std::uint16_t(v));
    else
      raw_write32(a, v);
  }

  // Next extension word: taken from irc, which is refilled from pc_.
  [[gnu::always_inline]] std::uint16_t fetch_ext() {
    std::uint16_t w = irc_;
    idle(bus_cycles);
    irc_ = raw_read16(pc_);
    pc_ += 2;
    return w;
  }
  // Extension words a handler took straight from mapped RAM at pc_: the cycles and the queue
  // position fetch_ext() would have left.
  [[gnu::always_inline]] void fetched_from_ram(int words) {
    pc_ += 2 * std::uint32_t(words);
    idle(bus_cycles * words);
  }
  [[gnu::always_inline]] std::uint32_t fetch_ext32() {
    std::uint32_t hi = fetch_ext();
    return hi << 16 | fetch_ext();
  }
  // The last prefetch of an instruction: the next opcode moves into ir.
  [[gnu::always_inline]] void prefetch() {
    ir_ = irc_;
    idle(bus_cycles);
    irc_ = raw_read16(pc_);
    pc_ += 2;
  }
  // Refills the queue at a new address (branches, jumps, exception handlers).
  [[gnu::always_inline]] void jump(std::uint32_t target) {
    if (target & 1) address_error(target, true, true);
    jump_even(target);
  }
  // Branches load the target into the PC before fetching: a fault stacks the target itself.
  void branch(std::uint32_t target) {
    if (target & 1) {
      fault_back_ = pc_ - target;
      address_error(target, true, true);
    }
    jump_even(target);
  }
  [[gnu::always_inline]] void jump_even(std::uint32_t target, int gap = 0) {
    if (long_in_ram(target)) [[likely]] {
      std::uint32_t both = raw_read32(target);
      idle(2 * bus_cycles + gap);
      ir_ = std::uint16_t(both >> 16);
      irc_ = std::uint16_t(both);
      pc_ = target + 4;
      return;
    }
    // Returns from interrupts land in the ROM's idle loop: both words from there at once too.
    // The ROM is even-sized and ends within 24 bits, so its second word cannot wrap either.
    if (const std::uint32_t r = (target & 0xFFFFFE) - rom_base_; std::size_t(r) + 2 < rom_.size()) {
      const std::uint32_t both = load32(rom_.data() + r);
      idle(2 * bus_cycles + gap);
      ir_ = std::uint16_t(both >> 16);
      irc_ = std::uint16_t(both);
      pc_ = target + 4;
      return;
    }
    jump_through_bus(target, gap);
  }
  // Through the bus the two fetches stay apart, each with its own cycles. Out of line and a
  // branch's last action: the inlined paths above call nothing.
  [[gnu::noinline]] void jump_through_bus(std::uint32_t target, int gap) {
    idle(bus_cycles);
    ir_ = raw_read16(target);
    idle(bus_cycles + gap);
    irc_ = raw_read16(target + 2);
    pc_ = target + 4;
  }
  // Exception and interrupt entry refill the queue with two idle cycles between the fetches.
  void jump_exception(std::uint32_t target) {
    if (target & 1) address_error(target, true, true);
    jump_even(target, 2);
  }

  void push16(std::uint32_t v) {
    r_[15] -= 2;
    write<2>(r_[15], v);
  }
  void push32(std::uint32_t v) {
    r_[15] -= 4;
    write<4>(r_[15], v);
  }
  std::uint32_t pop16() {
    std::uint32_t v = read<2>(r_[15]);
    r_[15] += 2;
    return v;
  }
  std::uint32_t pop32() {
    std::uint32_t v = read<4>(r_[15]);
    r_[15] += 4;
    return v;
  }

  // ---- [effective addresses] ----
  // Index register (word or long) plus 8-bit displacement of a brief extension word.
  std::uint32_t index_offset(std::uint16_t ext) const {
    std::uint32_t x = r_[(ext >> 12) & 15];
    if (!(ext & 0x800)) x = sext(x, 2);
    return x + sext(ext & 0xFF, 1);
  }
  std::uint32_t index_address(std::uint32_t base) { return base + index_offset(fetch_ext()); }

  // Decodes mode/reg for an operand of S bytes, fetching extension words and applying
  // (An)+ / -(An); byte steps of A7 keep the stack word-aligned.
  template <int S>
  [[gnu::always_inline]] Loc ea(int mode, int reg) {
    switch (mode) {
      case 0: return {Where::DataReg, std::uint32_t(reg)};
      case 1: return {Where::AddrReg, std::uint32_t(reg + 8)};
      case 2: fault_back_ = fault_lag(cls_ind, S); return {Where::Memory, r_[8 + reg]};
      case 3: {
        fault_back_ = fault_lag(cls_postinc, S);
        std::uint32_t a = r_[8 + reg];
        if (S == 4) undo_reg_ = 8 + reg;
        r_[8 + reg] += (S == 1 && reg == 7) ? 2 : S;
        return {Where::Memory, a};
      }
      case 4: {
        fault_back_ = fault_lag(cls_predec, S);
        idle(ea_cycles(cls_predec));
        r_[8 + reg] -= (S == 1 && reg == 7) ? 2 : S;
        return {Where::Memory, r_[8 + reg]};
      }
      case 5: {
        std::uint32_t a = r_[8 + reg] + sext(fetch_ext(), 2);
        fault_back_ = fault_lag(cls_disp, S);
        return {Where::Memory, a};
      }
      case 6: {
        idle(ea_cycles(cls_indexed));
        std::uint32_t a = index_address(r_[8 + reg]);
        fault_back_ = fault_lag(cls_indexed, S);
        return {Where::Memory, a};
      }
      default:
        switch (reg) {
          case 0: {
            std::uint32_t a = sext(fetch_ext(), 2);
            fault_back_ = fault_lag(cls_abs_w, S);
            return {Where::Memory, a};
          }
          case 1: {
            std::uint32_t a = fetch_ext32();
            fault_back_ = fault_lag(cls_abs_l, S);
            return {Where::Memory, a};
          }
          case 2: {
            std::uint32_t base = pc_ - 2;
            std::uint32_t a = base + sext(fetch_ext(), 2);
            fault_back_ = fault_lag(cls_pc_disp, S);
            return {Where::Memory, a, true};
          }
          case 3: {
            idle(ea_cycles(cls_pc_indexed));
            std::uint32_t a = index_address(pc_ - 2);
            fault_back_ = fault_lag(cls_pc_indexed, S);
            return {Where::Memory, a, true};
          }
          default: {
            std::uint32_t v = S == 4 ? fetch_ext32() : fetch_ext();
            return {Where::Immediate, v & mask_of(S)};
          }
        }
    }
  }

  template <int S>
  [[gnu::always_inline]] std::uint32_t get(const Loc& l) {
    switch (l.where) {
      case Where::DataReg:
      case Where::AddrReg: return r_[l.value] & mask_of(S);
      case Where::Memory: return read<S>(l.value, l.program);
      default: return l.value;
    }
  }
  template <int S>
  [[gnu::always_inline]] void put(const Loc& l, std::uint32_t v) {
    if (l.where == Where::Memory) {
      write<S>(l.value, v);
    } else {
      std::uint32_t& r = r_[l.value];
      r = (r & ~mask_of(S)) | (v & mask_of(S));
    }
  }
  template <int S>
  [[gnu::always_inline]] void set_d(int reg, std::uint32_t v) {
    r_[reg] = (r_[reg] & ~mask_of(S)) | (v & mask_of(S));
  }

  // The address a control instruction (LEA, PEA, JMP, JSR, MOVEM) refers to. No operand
  // access and no internal cycles: each caller adds its own.
  [[gnu::always_inline]] std::uint32_t control_address(int mode, int reg) {
    switch (mode) {
      case 2: return r_[8 + reg];
      case 5: return r_[8 + reg] + sext(fetch_ext(), 2);
      case 6: return index_address(r_[8 + reg]);
      default:
        switch (reg) {
          case 0: return sext(fetch_ext(), 2);
          case 1: return fetch_ext32();
          case 2: {
            std::uint32_t base = pc_ - 2;
            return base + sext(fetch_ext(), 2);
          }
          default: return index_address(pc_ - 2);
        }
    }
  }

  // ---- [flags] ----
  template <int S>
  [[gnu::always_inline]] void flags_logic(std::uint32_t res) {
    res &= mask_of(S);
    std::uint16_t f = sr_ & (0xFF00 | flag_x);
    if (res == 0) f |= flag_z;
    if (res & msb_of(S)) f |= flag_n;
    sr_ = f;
  }
  // X and C from the carry; with keep_z (ADDX, SUBX, NEGX) Z can only be cleared. The flags
  // are assembled with shifts rather than a branch or select per flag. `carry` is the bit
  // above the operand (0 or 1), `overflow` has the operand's sign bit set or clear.
  template <int S>
  [[gnu::always_inline]] std::uint32_t arith_flags(std::uint32_t res, std::uint32_t carry, std::uint32_t overflow,
                                                   bool keep_z) {
    constexpr int top = S * 8 - 1;
    std::uint32_t z = std::uint32_t(res == 0) << 2;
    if (keep_z) z &= sr_;
    sr_ = std::uint16_t((sr_ & 0xFF00) | carry * (flag_c | flag_x) | ((overflow >> top) & 1) << 1 | z |
                        (res >> top) << 3);
    return res;
  }
  // Operands are widened so the carry (or borrow) lands in the bit above the operand.
  template <int S>
  [[gnu::always_inline]] std::uint32_t do_add(std::uint32_t d, std::uint32_t s, std::uint32_t x, bool keep_z) {
    d &= mask_of(S), s &= mask_of(S);
    std::uint64_t wide = std::uint64_t(d) + s + x;
    std::uint32_t res = std::uint32_t(wide) & mask_of(S);
    return arith_flags<S>(res, std::uint32_t(wide >> (S * 8)) & 1, (s ^ res) & (d ^ res), keep_z);
  }
  template <int S>
  [[gnu::always_inline]] std::uint32_t do_sub(std::uint32_t d, std::uint32_t s, std::uint32_t x, bool keep_z) {
    d &= mask_of(S), s &= mask_of(S);
    std::uint64_t wide = std::uint64_t(d) - s - x;
    std::uint32_t res = std::uint32_t(wide) & mask_of(S);
    return arith_flags<S>(res, std::uint32_t(wide >> (S * 8)) & 1, (s ^ d) & (res ^ d), keep_z);
  }
  // Without an X operand the host's own carry and overflow give the flags: fewer steps than
  // the widened sum.
  template <int S>
  using Unsigned = std::conditional_t<S == 1, std::uint8_t, std::conditional_t<S == 2, std::uint16_t, std::uint32_t>>;
  template <int S>
  [[gnu::always_inline]] std::uint32_t plain_flags(std::uint32_t res, bool carry, bool overflow) {
    constexpr int top = S * 8 - 1;
    sr_ = std::uint16_t((sr_ & 0xFF00) | (carry ? flag_c | flag_x : 0) | std::uint32_t(overflow) << 1 |
                        std::uint32_t(res == 0) << 2 | (res >> top) << 3);
    return res;
  }
  template <int S>
  [[gnu::always_inline]] std::uint32_t do_add(std::uint32_t d, std::uint32_t s) {
    using U = Unsigned<S>;
    using I = std::make_signed_t<U>;
    U res;
    I signed_res;
    const bool carry = __builtin_add_overflow(U(d), U(s), &res);
    const bool overflow = __builtin_add_overflow(I(U(d)), I(U(s)), &signed_res);
    return plain_flags<S>(res, carry, overflow);
  }
  template <int S>
  [[gnu::always_inline]] std::uint32_t do_sub(std::uint32_t d, std::uint32_t s) {
    using U = Unsigned<S>;
    using I = std::make_signed_t<U>;
    U res;
    I signed_res;
    const bool borrow = __builtin_sub_overflow(U(d), U(s), &res);
    const bool overflow = __builtin_sub_overflow(I(U(d)), I(U(s)), &signed_res);
    return plain_flags<S>(res, borrow, overflow);
  }
  template <int S>
  [[gnu::always_inline]] void do_cmp(std::uint32_t d, std::uint32_t s) {
    std::uint16_t x = sr_ & flag_x;
    do_sub<S>(d, s);
    sr_ = std::uint16_t((sr_ & ~flag_x) | x);
  }

  [[gnu::always_inline]] bool condition(int cc) const { return (conditions[size_t(cc)] >> (sr_ & 15)) & 1; }

  // ---- [exceptions] ----
  // Group 1 and 2 exceptions: stack PC and SR, enter supervisor state, load the handler.
  void exception(int vector, std::uint32_t stacked_pc) {
    std::uint16_t old = sr_;
    set_sr(std::uint16_t((sr_ | sr_s) & ~sr_t));
    trace_pending_ = false;
    push_frame(stacked_pc, old);
    std::uint32_t handler = read<4>(std::uint32_t(vector) * 4);
    jump_exception(handler);
  }
  // The six bytes of a group 1 or 2 exception's frame: the PC's two words, then the status.
  void push_frame(std::uint32_t pc, std::uint16_t sr) {
    if (in_even_ram_to_write(r_[15] - 6, 6)) [[likely]] {
      r_[15] -= 6;
      std::uint8_t* const p = ram_.data() + r_[15];
      store16(p, sr);
      store32(p + 2, pc);
      accessed<4>();
      accessed<2>();
      return;
    }
    push32(pc);
    push16(sr);
  }
  // Illegal, line A/F and privilege violation: the instruction never ran, so the stacked PC
  // is its own address.
  [[gnu::noinline]] void exception_before(int vector) {
    idle(4);
    exception(vector, pc_ - 4);
  }

  void address_error_exception() {
    in_group0_ = true;
    std::uint16_t old = sr_;
    set_sr(std::uint16_t((sr_ | sr_s) & ~sr_t));
    trace_pending_ = false;
    stopped_ = false;
    idle(8);
    push32(fault_pc_);
    push16(old);
    push16(fault_ir_);
    push32(fault_address_);
    push16(fault_status_);
    std::uint32_t handler = read<4>(vec_address_error * 4);
    jump_exception(handler);
    in_group0_ = false;
  }

  // Where execution resumes: STOP leaves pc_ on the next instruction without refilling.
  std::uint32_t resume_pc() const { return stopped_ ? pc_ : pc_ - 4; }

  void interrupt(int level) {
    std::uint32_t resume_pc = this->resume_pc();
    stopped_ = false;
    std::uint16_t old = sr_;
    set_sr_only(std::uint16_t(((sr_ | sr_s) & ~sr_t & ~sr_mask) | (level << 8)));
    trace_pending_ = false;
    idle(14);  // internal cycles plus the acknowledge cycle
    // The devices drop their request as they are acknowledged; the events are worked out
    // after the whole exception, in slow_step(), not for each change of the level.
    events_deferred_ = true;
    int vector = bus_.acknowledge_interrupt(level);
    events_deferred_ = false;
    if (vector == Bus::autovector) vector = vec_spurious + level;
    vector &= 0xFF;
    push_frame(resume_pc, old);
    std::uint32_t handler = read<4>(std::uint32_t(vector) * 4);
    jump_exception(handler);
  }

  bool privileged() {
    if (supervisor()) return true;
    exception_before(vec_privilege);
    return false;
  }

  // ---- [run loop] ----
  std::uint64_t run(std::uint64_t budget) {
    const std::uint64_t begin = cycles_;
    run_target_ = cycles_ + budget;
    update_events();
    events_deferred_ = false;
    if (setjmp(fault_jmp_) != 0) {
      // A bus access of the current instruction or exception faulted.
      if (in_group0_) {
        halted_ = true;  // a fault while stacking a fault: the chip stops until reset
        in_group0_ = false;
      } else {
        address_error_exception();
      }
      update_events();
    }
    loop();
    events_deferred_ = true;
    return cycles_ - begin;
  }

  // Kept apart from run(): a function that calls setjmp is optimised with every value in
  // memory, which would slow the whole interpreter loop.
  [[gnu::noinline]] void loop() {
    const Handler* table = table_;
    for (;;) {
      while (cycles_ < fast_target_) {
        std::uint32_t op = ir_;
        table[op](*this, op);
      }
      if (cycles_ >= run_target_) return;
      slow_step();
    }
  }

  void slow_step() {
    if (halted_) {
      cycles_ = cycles_ + 4 > run_target_ ? cycles_ + 4 : run_target_;
      return;
    }
    if (trace_pending_) {
      trace_pending_ = false;
      idle(4);
      std::uint32_t ret = resume_pc();
      stopped_ = false;
      exception(vec_trace, ret);
    } else if (irq_level_ > int((sr_ & sr_mask) >> 8) || (irq_level_ == 7 && !nmi_seen_)) {
      // Level 7 is edge-triggered: it interrupts once per assertion.
      nmi_seen_ = irq_level_ == 7;
      interrupt(irq_level_);
    } else if (stopped_) {
      // Nothing can wake the processor before the run ends (the interrupt level changes only
      // between runs): idle in steps of 4 straight to the end.
      if (sleep_in_one_go_)
        cycles_ += (run_target_ - cycles_ + 3) / 4 * 4;
      else
        idle(4);
    } else {
      bool tracing = sr_ & sr_t;
      not_executed_ = false;
      std::uint32_t op = ir_;
      table_[op](*this, op);
      // An instruction that was never executed (illegal, privileged) is not traced.
      if (tracing && !not_executed_) trace_pending_ = true;
    }
    update_events();
  }

  // ---- [instructions] ----
  // A handler's uncommon cases, out of line and always its last action: the common case
  // inlined before the call makes no call of its own.
  template <auto General>
  [[gnu::noinline]] void out_of_line(std::uint32_t op) {
    (this->*General)(op);
  }

  static int mode_of(std::uint32_t op) { return (op >> 3) & 7; }
  static int reg_of(std::uint32_t op) { return op & 7; }
  static int reg9(std::uint32_t op) { return (op >> 9) & 7; }
  static std::uint32_t an_step(int size, int reg) { return (size == 1 && reg == 7) ? 2 : std::uint32_t(size); }
  // The register of an addressing class (see AddrClass) in an opcode.
  static int class_reg(int cls, std::uint32_t op) { return cls < 7 ? reg_of(op) : cls - 7; }

  void op_illegal(std::uint32_t) {
    not_executed_ = true;
    exception_before(vec_illegal);
  }
  void op_line_a(std::uint32_t) {
    not_executed_ = true;
    exception_before(vec_line_a);
  }
  void op_line_f(std::uint32_t) {
    not_executed_ = true;
    exception_before(vec_line_f);
  }

  // MOVE to memory sets the flags before writing, and a faulting write stacks them. A long
  // MOVE sets them in steps, so a fault shows an intermediate CCR: N and Z from one word
  // (V and C cleared, or kept from a register to a displaced or indexed address), or nothing
  // yet from a register to (An) or (An)+.
  enum class Early { None, HighNZ, HighNZKeepVC, LowNZ };
  template <int S>
  [[gnu::always_inline]] void move_write(std::uint32_t a, std::uint32_t v, Early early = Early::HighNZ) {
    if (S != 4) {
      flags_logic<S>(v);
    } else if (early != Early::None) {
      std::uint16_t vc = sr_ & (flag_v | flag_c);
      flags_logic<2>(early == Early::LowNZ ? v : v >> 16);
      if (early == Early::HighNZKeepVC) sr_ |= vc;
    }
    write<S>(a, v);
    if (S == 4) flags_logic<4>(v);
  }

  // Instantiated per source and destination mode: the addressing switches fold away on the
  // most frequent instruction.
  template <int S, int SrcCls, int DstMode>
  void op_move(std::uint32_t op) {
    if constexpr (DstMode == cls_dn &&
                  (SrcCls == cls_ind || SrcCls == cls_postinc || SrcCls == cls_disp || SrcCls == cls_indexed)) {
      // From RAM to a data register: no device can see the read, so it is made first, and the
      // queue refills after, with the cycles ea() and read() give. Only the refills may reach
      // the bus; everything else is out of line.
      const int sreg = reg_of(op);
      std::uint32_t a = r_[8 + sreg];
      if (SrcCls == cls_disp) a += sext(irc_, 2);
      if (SrcCls == cls_indexed) a += index_offset(irc_);
      const std::uint32_t at = a & 0xFFFFFF;
      if ((S == 1 || !(a & 1)) && at + S <= ram_.size()) [[likely]] {
        const std::uint8_t* const p = ram_.data() + at;
        const std::uint32_t v = S == 1 ? *p : S == 2 ? load16(p) : load32(p);
        if (SrcCls == cls_postinc) r_[8 + sreg] += an_step(S, sreg);
        fault_back_ = fault_lag(SrcCls, S);
        flags_logic<S>(v);
        set_d<S>(reg9(op), v);
        idle(ea_cycles(SrcCls));
        static_assert(ext_words(SrcCls, S) <= 1);
        if (ext_words(SrcCls, S) == 1) fetch_ext();
        accessed<S>();
        prefetch();
        return;
      }
      return out_of_line<&Core::move_general<S, SrcCls, DstMode>>(op);
    }
    if constexpr (DstMode == 7 && (SrcCls == cls_dn || SrcCls == cls_imm) && S != 4) {
      // A register or an immediate to an absolute short address (a device register, mostly):
      // the queue's refills before the write come straight from RAM, so that only the write
      // and the last prefetch may reach the bus.
      constexpr int refills = ext_words(SrcCls, S) + ext_words(cls_abs_w, S);
      const std::uint32_t at = pc_ & 0xFFFFFE;
      if (reg9(op) != 0 || at + 2 * refills > ram_.size()) [[unlikely]]
        return out_of_line<&Core::move_general<S, SrcCls, DstMode>>(op);
      const std::uint8_t* const q = ram_.data() + at;
      std::uint32_t v, a;
      if (SrcCls == cls_imm) {
        v = irc_ & mask_of(S);
        a = sext(load16(q), 2);
        irc_ = load16(q + 2);
      } else {
        v = r_[reg_of(op)] & mask_of(S);
        a = sext(irc_, 2);
        irc_ = load16(q);
      }
      fetched_from_ram(refills);
      fault_back_ = move_dest_fault_lag(cls_abs_w);
      move_write<S>(a, v);
      prefetch();
      return;
    }
    move_general<S, SrcCls, DstMode>(op);
  }
  template <int S, int SrcCls, int DstMode>
  [[gnu::always_inline]] void move_general(std::uint32_t op) {
    Loc src = ea<S>(class_mode(SrcCls), class_reg(SrcCls, op));
    std::uint32_t v = get<S>(src);
    int dreg = reg9(op);
    switch (DstMode) {
      case 0:
        flags_logic<S>(v);
        set_d<S>(dreg, v);
        prefetch();
        return;
      case 2:
        fault_back_ = move_dest_fault_lag(cls_ind);
        move_write<S>(r_[8 + dreg], v, src.where == Where::Memory ? Early::LowNZ : Early::None);
        prefetch();
        return;
      case 3:
        fault_back_ = move_dest_fault_lag(cls_postinc);
        move_write<S>(r_[8 + dreg], v, src.where == Where::Memory ? Early::LowNZ : Early::None);
        r_[8 + dreg] += an_step(S, dreg);
        prefetch();
        return;
      case 4: {
        std::uint32_t a = r_[8 + dreg] - an_step(S, dreg);
        if (S == 4) {
          // The next word is fetched before the write, but the opcode moves on only
          // after it; the long goes out low word first.
          std::uint16_t next = irc_;
          fetch_ext();
          fault_back_ = move_dest_fault_lag(cls_predec);
          flags_logic<2>(v >> 16);
          if (a & 1) address_error(a + 2, false, false);
          write<S>(a, v);
          flags_logic<4>(v);
          r_[8 + dreg] = a;
          ir_ = next;
          return;
        }
        // Word and byte: the next opcode is fetched before the write.
        flags_logic<S>(v);
        prefetch();
        fault_back_ = move_dest_fault_lag(cls_predec);
        r_[8 + dreg] = a;
        write<S>(a, v);
        return;
      }
      case 5: {
        std::uint32_t a = r_[8 + dreg] + sext(fetch_ext(), 2);
        fault_back_ = move_dest_fault_lag(cls_disp);
        move_write<S>(a, v, src.where == Where::Memory ? Early::HighNZ : Early::HighNZKeepVC);
        prefetch();
        return;
      }
      case 6: {
        idle(ea_cycles(cls_indexed));
        std::uint32_t a = index_address(r_[8 + dreg]);
        fault_back_ = move_dest_fault_lag(cls_indexed);
        move_write<S>(a, v, src.where == Where::Memory ? Early::HighNZ : Early::HighNZKeepVC);
        prefetch();
        return;
      }
      default:
        if (dreg == 0) {
          std::uint32_t a = sext(fetch_ext(), 2);
          fault_back_ = move_dest_fault_lag(cls_abs_w);
          move_write<S>(a, v);
          prefetch();
        } else if (src.where == Where::Memory) {
          // After a memory read the low address word is used straight from irc and
          // refilled only after the write.
          std::uint32_t a = std::uint32_t(fetch_ext()) << 16 | irc_;
          fault_back_ = move_dest_fault_lag(cls_abs_l);
          move_write<S>(a, v, Early::LowNZ);
          fetch_ext();
          prefetch();
        } else {
          std::uint32_t a = fetch_ext32();
          fault_back_ = move_dest_fault_lag(cls_abs_l);
          move_write<S>(a, v);
          prefetch();
        }
        return;
    }
  }

  template <int S>
  void op_movea(std::uint32_t op) {
    Loc src = ea<S>(mode_of(op), reg_of(op));
    r_[8 + reg9(op)] = sext(get<S>(src), S);
    prefetch();
  }

  void op_moveq(std::uint32_t op) {
    std::uint32_t v = sext(op & 0xFF, 1);
    r_[reg9(op)] = v;
    flags_logic<4>(v);
    prefetch();
  }

  enum class Alu { Add, Sub, And, Or, Eor, Cmp };

  template <int S, Alu A>
  [[gnu::always_inline]] std::uint32_t alu(std::uint32_t d, std::uint32_t s) {
    switch (A) {
      case Alu::Add: return do_add<S>(d, s);
      case Alu::Sub: return do_sub<S>(d, s);
      case Alu::And: flags_logic<S>(d & s); return d & s;
      case Alu::Or: flags_logic<S>(d | s); return d | s;
      case Alu::Eor: flags_logic<S>(d ^ s); return d ^ s;
      default: do_cmp<S>(d, s); return d;
    }
  }

  // <ea>,Dn forms of ADD, SUB, AND, OR, CMP.
  template <int S, Alu A, int Cls>
  void op_alu_to_reg(std::uint32_t op) {
    Loc src = ea<S>(class_mode(Cls), class_reg(Cls, op));
    std::uint32_t s = get<S>(src);
    int dn = reg9(op);
    std::uint32_t res = alu<S, A>(r_[dn] & mask_of(S), s);
    if (A != Alu::Cmp) set_d<S>(dn, res);
    prefetch();
    if (S == 4) idle(A == Alu::Cmp || src.where == Where::Memory ? 2 : 4);
  }

  // Dn,<ea> forms of ADD, SUB, AND, OR, EOR (EOR also reaches data registers).
  template <int S, Alu A>
  void op_alu_to_ea(std::uint32_t op) {
    std::uint32_t s = r_[reg9(op)] & mask_of(S);
    Loc dst = ea<S>(mode_of(op), reg_of(op));
    if (dst.where == Where::DataReg) {
      set_d<S>(dst.value, alu<S, A>(r_[dst.value] & mask_of(S), s));
      prefetch();
      if (S == 4) idle(4);
      return;
    }
    std::uint32_t res = alu<S, A>(read<S>(dst.value), s);
    prefetch();
    write<S>(dst.value, res);
  }

  // ADDA, SUBA, CMPA: word sources are sign-extended, the whole register takes part.
  template <int S, Alu A>
  void op_alu_addr(std::uint32_t op) {
    Loc src = ea<S>(mode_of(op), reg_of(op));
    std::uint32_t s = sext(get<S>(src), S);
    std::uint32_t& an = r_[8 + reg9(op)];
    if (A == Alu::Cmp) {
      do_cmp<4>(an, s);
      idle(2);
    } else {
      an = A == Alu::Add ? an + s : an - s;
      idle(S == 2 || src.where != Where::Memory ? 4 : 2);
    }
    prefetch();
  }

  // ORI, ANDI, SUBI, ADDI, EORI, CMPI.
  template <int S, Alu A>
  void op_alu_imm(std::uint32_t op) {
    if (S != 4 && mode_of(op) == 0) {
      // The operand waits in irc: the register takes the result before the queue refills, so
      // that the refills are the handler's last action.
      const int r = reg_of(op);
      const std::uint32_t res = alu<S, A>(r_[r] & mask_of(S), irc_ & mask_of(S));
      if (A != Alu::Cmp) set_d<S>(r, res);
      fetch_ext();
      prefetch();
      return;
    }
    out_of_line<&Core::alu_imm_general<S, A>>(op);
  }
  template <int S, Alu A>
  [[gnu::always_inline]] void alu_imm_general(std::uint32_t op) {
    std::uint32_t s = (S == 4 ? fetch_ext32() : fetch_ext()) & mask_of(S);
    Loc dst = ea<S>(mode_of(op), reg_of(op));
    if (dst.where == Where::DataReg) {
      std::uint32_t res = alu<S, A>(r_[dst.value] & mask_of(S), s);
      if (A != Alu::Cmp) set_d<S>(dst.value, res);
      prefetch();
      if (S == 4) idle(A == Alu::Cmp ? 2 : 4);
      return;
    }
    std::uint32_t res = alu<S, A>(read<S>(dst.value), s);
    prefetch();
    if (A != Alu::Cmp) write<S>(dst.value, res);
  }

  // ANDI/ORI/EORI to CCR and SR.
  template <Alu A, bool Sr>
  void op_alu_sr(std::uint32_t) {
    if (Sr && !privileged()) return;
    std::uint32_t s = fetch_ext();
    std::uint32_t v = sr_;
    if (!Sr) s &= 0xFF, v &= 0xFF;
    v = A == Alu::And ? (v & s) : A == Alu::Or ? (v | s) : (v ^ s);
    if (Sr)
      set_sr(std::uint16_t(v));
    else
      set_ccr(v);
    idle(8);
    prefetch();
    // The queue is refilled after a status change; the words fetched are the same.
    idle(4);
  }

  // Split by destination kind (a data register, an address register, memory), so that loop
  // counters skip the addressing switch.
  template <int S, bool Sub, Where Dst>
  void op_addq(std::uint32_t op) {
    std::uint32_t q = reg9(op) ? std::uint32_t(reg9(op)) : 8;
    int mode = mode_of(op), reg = reg_of(op);
    if (Dst == Where::AddrReg) {  // whole address register, flags untouched
      r_[8 + reg] = Sub ? r_[8 + reg] - q : r_[8 + reg] + q;
      prefetch();
      idle(4);
      return;
    }
    if (Dst == Where::DataReg) {
      std::uint32_t d = r_[reg] & mask_of(S);
      set_d<S>(reg, Sub ? do_sub<S>(d, q) : do_add<S>(d, q));
      prefetch();
      if (S == 4) idle(4);
      return;
    }
    Loc dst = ea<S>(mode, reg);
    std::uint32_t d = read<S>(dst.value);
    std::uint32_t res = Sub ? do_sub<S>(d, q) : do_add<S>(d, q);
    prefetch();
    write<S>(dst.value, res);
  }

  // ADDX, SUBX: Z is only ever cleared, so multi-precision chains test the whole value.
  template <int S, bool Sub>
  void op_addx(std::uint32_t op) {
    int rx = reg9(op), ry = reg_of(op);
    std::uint32_t x = flag(flag_x) ? 1 : 0;
    if (op & 8) {
      idle(2);
      fault_back_ = 0;
      std::uint32_t s = read_predec<S>(ry);
      std::uint32_t d = read_predec<S>(rx);
      std::uint32_t res = Sub ? do_sub<S>(d, s, x, true) : do_add<S>(d, s, x, true);
      prefetch();
      write<S>(r_[8 + rx], res);
      return;
    }
    std::uint32_t s = r_[ry] & mask_of(S), d = r_[rx] & mask_of(S);
    set_d<S>(rx, Sub ? do_sub<S>(d, s, x, true) : do_add<S>(d, s, x, true));
    prefetch();
    if (S == 4) idle(4);
  }

  // -(An) read as ADDX/SUBX/ABCD/SBCD do it: a long is read low word first, and a fault
  // leaves the register untouched and reports the low word's address.
  template <int S>
  std::uint32_t read_predec(int reg) {
    std::uint32_t a = r_[8 + reg] - an_step(S, reg);
    if (S == 4 && (a & 1)) address_error(a + 2, true, false);
    r_[8 + reg] = a;
    return read<S>(a);
  }

  // CMPM's source: a long advances the register a word at a time, so a fault leaves it 2
  // further on.
  template <int S>
  std::uint32_t read_postinc(int reg) {
    std::uint32_t a = r_[8 + reg];
    r_[8 + reg] += S == 4 ? 2 : an_step(S, reg);
    std::uint32_t v = read<S>(a);
    if (S == 4) r_[8 + reg] += 2;
    return v;
  }

  template <int S>
  void op_cmpm(std::uint32_t op) {
    int rx = reg9(op), ry = reg_of(op);
    fault_back_ = 0;
    std::uint32_t s = read_postinc<S>(ry);
    std::uint32_t d = read<S>(r_[8 + rx]);
    r_[8 + rx] += an_step(S, rx);
    do_cmp<S>(d, s);
    prefetch();
  }

  // Decimal arithmetic on packed BCD bytes, with the chip's results for non-decimal digits.
  std::uint32_t bcd_add(std::uint32_t d, std::uint32_t s) {
    std::uint32_t x = flag(flag_x) ? 1 : 0;
    std::uint32_t bin = d + s + x;
    std::uint32_t res = bin;
    if (((d & 15) + (s & 15) + x) > 9) res += 6;
    bool carry = bin > 0x99;
    if (carry) res += 0x60;
    std::uint16_t f = sr_ & (0xFF00 | flag_z);
    if (carry) f |= flag_c | flag_x;
    if (res & 0x80) f |= flag_n;
    if (~bin & res & 0x80) f |= flag_v;
    if (res & 0xFF) f &= ~flag_z;
    sr_ = f;
    return res & 0xFF;
  }
  std::uint32_t bcd_sub(std::uint32_t d, std::uint32_t s) {
    std::uint32_t x = flag(flag_x) ? 1 : 0;
    std::uint32_t bin = d - s - x;
    std::uint32_t res = bin;
    if (((d & 15) - (s & 15) - x) & 0x10) res -= 6;
    bool carry = bin & 0x100;
    if (carry) res -= 0x60;
    std::uint16_t f = sr_ & (0xFF00 | flag_z);
    if (carry || (res & 0x100)) f |= flag_c | flag_x;
    if (res & 0x80) f |= flag_n;
    if (bin & ~res & 0x80) f |= flag_v;
    if (res & 0xFF) f &= ~flag_z;
    sr_ = f;
    return res & 0xFF;
  }

  template <bool Sub>
  void op_abcd(std::uint32_t op) {
    int rx = reg9(op), ry = reg_of(op);
    if (op & 8) {
      idle(2);
      r_[8 + ry] -= an_step(1, ry);
      std::uint32_t s = read<1>(r_[8 + ry]);
      r_[8 + rx] -= an_step(1, rx);
      std::uint32_t d = read<1>(r_[8 + rx]);
      std::uint32_t res = Sub ? bcd_sub(d, s) : bcd_add(d, s);
      prefetch();
      write<1>(r_[8 + rx], res);
      return;
    }
    std::uint32_t s = r_[ry] & 0xFF, d = r_[rx] & 0xFF;
    set_d<1>(rx, Sub ? bcd_sub(d, s) : bcd_add(d, s));
    prefetch();
    idle(2);
  }

  void op_nbcd(std::uint32_t op) {
    Loc dst = ea<1>(mode_of(op), reg_of(op));
    if (dst.where == Where::DataReg) {
      set_d<1>(dst.value, bcd_sub(0, r_[dst.value] & 0xFF));
      prefetch();
      idle(2);
      return;
    }
    std::uint32_t res = bcd_sub(0, read<1>(dst.value));
    prefetch();
    write<1>(dst.value, res);
  }

  // The 68000 reads a memory operand even for CLR.
  enum class Unary { Neg, Negx, Not, Clr };
  template <int S, Unary Kind>
  void op_unary(std::uint32_t op) {
    Loc dst = ea<S>(mode_of(op), reg_of(op));
    auto compute = [&](std::uint32_t d) -> std::uint32_t {
      switch (Kind) {
        case Unary::Neg: return do_sub<S>(0, d);
        case Unary::Negx: return do_sub<S>(0, d, flag(flag_x) ? 1 : 0, true);
        case Unary::Not: flags_logic<S>(~d); return ~d;
        case Unary::Clr: flags_logic<S>(0); return 0;
      }
      return 0;
    };
    if (dst.where == Where::DataReg) {
      set_d<S>(dst.value, compute(r_[dst.value] & mask_of(S)));
      prefetch();
      if (S == 4) idle(2);
      return;
    }
    std::uint32_t res = compute(read<S>(dst.value));
    prefetch();
    write<S>(dst.value, res);
  }

  template <int S>
  void op_tst(std::uint32_t op) {
    Loc src = ea<S>(mode_of(op), reg_of(op));
    flags_logic<S>(get<S>(src));
    prefetch();
  }

  void op_tas(std::uint32_t op) {
    Loc dst = ea<1>(mode_of(op), reg_of(op));
    if (dst.where == Where::DataReg) {
      std::uint32_t v = r_[dst.value] & 0xFF;
      flags_logic<1>(v);
      set_d<1>(dst.value, v | 0x80);
      prefetch();
      return;
    }
    std::uint32_t v = read<1>(dst.value);
    flags_logic<1>(v);
    idle(2);
    write<1>(dst.value, v | 0x80);
    prefetch();
  }

  void op_scc(std::uint32_t op) {
    bool c = condition((op >> 8) & 15);
    Loc dst = ea<1>(mode_of(op), reg_of(op));
    if (dst.where == Where::DataReg) {
      set_d<1>(dst.value, c ? 0xFF : 0);
      prefetch();
      if (c) idle(2);
      return;
    }
    read<1>(dst.value);
    prefetch();
    write<1>(dst.value, c ? 0xFF : 0);
  }

  void op_swap(std::uint32_t op) {
    std::uint32_t& d = r_[reg_of(op)];
    d = d >> 16 | d << 16;
    flags_logic<4>(d);
    prefetch();
  }

  template <int S>
  void op_ext(std::uint32_t op) {
    int r = reg_of(op);
    if (S == 2)
      set_d<2>(r, sext(r_[r] & 0xFF, 1));
    else
      r_[r] = sext(r_[r] & 0xFFFF, 2);
    flags_logic<S>(r_[r]);
    prefetch();
  }

  void op_exg(std::uint32_t op) {
    int x = reg9(op), y = reg_of(op);
    switch ((op >> 3) & 31) {
      case 8: std::swap(r_[x], r_[y]); break;
      case 9: std::swap(r_[8 + x], r_[8 + y]); break;
      default: std::swap(r_[x], r_[8 + y]); break;
    }
    prefetch();
    idle(2);
  }

  // ---- [shifts and rotates] ----
  // In the order of the opcode's kind field.
  enum class Shift { Arithmetic, Logical, RotateX, Rotate };
  template <int S>
  [[gnu::always_inline]] std::uint32_t shift(Shift type, bool left, std::uint32_t v, std::uint32_t cnt) {
    constexpr std::uint32_t bits = S * 8;
    constexpr std::uint32_t m = mask_of(S);
    v &= m;
    std::uint32_t res = v;
    bool c = false, ov = false;
    std::uint16_t x = sr_ & flag_x;
    switch (type) {
      case Shift::Arithmetic:
        if (left) {
          if (cnt >= bits) {
            res = 0;
            c = cnt == bits && (v & 1);
            ov = v != 0;
          } else if (cnt > 0) {
            res = (v << cnt) & m;
            c = (v >> (bits - cnt)) & 1;
            std::uint32_t top = v >> (bits - 1 - cnt);  // the cnt+1 bits the sign passes through
            ov = top != 0 && top != (std::uint32_t(2) << cnt) - 1;
          }
        } else if (cnt > 0) {
          std::int32_t sv = std::int32_t(sext(v, S));
          res = std::uint32_t(sv >> (cnt >= bits ? bits - 1 : cnt)) & m;
          c = cnt >= bits ? sv < 0 : (sv >> (cnt - 1)) & 1;
        }
        if (cnt > 0) x = c ? flag_x : 0;
        break;
      case Shift::Logical:
        if (cnt > 0) {
          if (left) {
            res = cnt >= bits ? 0 : (v << cnt) & m;
            c = cnt <= bits && ((v >> (bits - cnt)) & 1);
          } else {
            res = cnt >= bits ? 0 : v >> cnt;
            c = cnt <= bits && ((v >> (cnt - 1)) & 1);
          }
          x = c ? flag_x : 0;
        }
        break;
      case Shift::RotateX: {
        bool xb = x;
        for (std::uint32_t i = 0; i < cnt; ++i) {
          bool out;
          if (left) {
            out = res & msb_of(S);
            res = ((res << 1) | (xb ? 1 : 0)) & m;
          } else {
            out = res & 1;
            res = (res >> 1) | (xb ? msb_of(S) : 0);
          }
          xb = out;
        }
        c = xb;
        x = xb ? flag_x : 0;
        break;
      }
      case Shift::Rotate:
        if (cnt > 0) {
          std::uint32_t k = cnt & (bits - 1);
          if (left) {
            res = k ? ((v << k) | (v >> (bits - k))) & m : v;
            c = res & 1;
          } else {
            res = k ? ((v >> k) | (v << (bits - k))) & m : v;
            c = res & msb_of(S);
          }
        }
        break;
    }
    std::uint16_t f = std::uint16_t((sr_ & 0xFF00) | x);
    if (c) f |= flag_c;
    if (ov) f |= flag_v;
    if (res == 0) f |= flag_z;
    if (res & msb_of(S)) f |= flag_n;
    sr_ = f;
    return res;
  }

  // Instantiated per kind, direction and count (1-8, or 0: the count in a register), so each
  // handler is one shift.
  template <int S, Shift Type, bool Left, int Count>
  void op_shift_reg(std::uint32_t op) {
    std::uint32_t cnt = Count == 0 ? (r_[reg9(op)] & 63) : std::uint32_t(Count);
    int r = reg_of(op);
    set_d<S>(r, shift<S>(Type, Left, r_[r], cnt));
    prefetch();
    idle((S == 4 ? 4 : 2) + 2 * int(cnt));
  }

  void op_shift_mem(std::uint32_t op) {
    Loc dst = ea<2>(mode_of(op), reg_of(op));
    std::uint32_t res = shift<2>(Shift((op >> 9) & 3), op & 0x100, read<2>(dst.value), 1);
    prefetch();
    write<2>(dst.value, res);
  }

  // ---- [bit operations] ----
  // In the order of the opcode's kind field.
  enum class BitOp { Test, Change, Clear, Set };
  template <BitOp Kind>
  static std::uint32_t bit_change(std::uint32_t v, std::uint32_t b) {
    switch (Kind) {
      case BitOp::Test: return v;
      case BitOp::Change: return v ^ b;
      case BitOp::Clear: return v & ~b;
      case BitOp::Set: return v | b;
    }
    return v;
  }
  template <BitOp Kind, bool Imm, int Cls>
  void op_bit(std::uint32_t op) {
    if constexpr (Imm && Cls == cls_abs_w) {
      // A bit of an absolute short address (an interrupt handler's in-service bit, mostly):
      // the queue's refills before the access come straight from RAM, so that only the
      // accesses and the last prefetch may call out.
      const std::uint32_t at = pc_ & 0xFFFFFE;
      if (at + 4 > ram_.size()) [[unlikely]]
        return out_of_line<&Core::bit_general<Kind, Imm, Cls>>(op);
      const std::uint8_t* const q = ram_.data() + at;
      const std::uint32_t bit = irc_ & 7;
      const std::uint32_t a = sext(load16(q), 2);
      irc_ = load16(q + 2);
      fetched_from_ram(1 + ext_words(Cls, 1));  // the bit number, then the address
      fault_back_ = fault_lag(Cls, 1);
      const std::uint32_t v = read<1>(a);
      set_flag(flag_z, !((v >> bit) & 1));
      prefetch();
      if (Kind != BitOp::Test) write<1>(a, bit_change<Kind>(v, std::uint32_t(1) << bit));
      return;
    }
    bit_general<Kind, Imm, Cls>(op);
  }
  template <BitOp Kind, bool Imm, int Cls>
  [[gnu::always_inline]] void bit_general(std::uint32_t op) {
    std::uint32_t bit = Imm ? fetch_ext() : r_[reg9(op)];
    Loc dst = ea<1>(class_mode(Cls), class_reg(Cls, op));
    if (dst.where == Where::DataReg) {
      bit &= 31;
      std::uint32_t& d = r_[dst.value];
      set_flag(flag_z, !((d >> bit) & 1));
      d = bit_change<Kind>(d, std::uint32_t(1) << bit);
      prefetch();
      if (Kind == BitOp::Test)
        idle(2);
      else if (Kind == BitOp::Clear)
        idle(bit < 16 ? 4 : 6);
      else
        idle(bit < 16 ? 2 : 4);
      return;
    }
    bit &= 7;
    std::uint32_t v = get<1>(dst);
    set_flag(flag_z, !((v >> bit) & 1));
    prefetch();
    if (dst.where == Where::Immediate) idle(2);  // BTST Dn,#data
    if (Kind != BitOp::Test) write<1>(dst.value, bit_change<Kind>(v, std::uint32_t(1) << bit));
  }

  template <int S, bool ToMem>
  void op_movep(std::uint32_t op) {
    std::uint32_t a = r_[8 + reg_of(op)] + sext(fetch_ext(), 2);
    int dn = reg9(op);
    if (ToMem) {
      std::uint32_t v = r_[dn];
      for (int i = S - 1; i >= 0; --i, a += 2) write<1>(a, v >> (8 * i));
    } else {
      std::uint32_t v = 0;
      for (int i = 0; i < S; ++i, a += 2) v = v << 8 | read<1>(a);
      set_d<S>(dn, v);
    }
    prefetch();
  }

  // Instantiated per addressing class: interrupt handlers save and restore registers with it
  // at every interrupt. Blocks wholly in mapped RAM go straight to memory; the rest, through
  // the bus, is out of line.
  template <int S, bool ToMem, int Cls>
  void op_movem(std::uint32_t op) {
    if constexpr (Cls <= cls_predec) {
      // The register list's refill comes straight from RAM, so that with the block in RAM
      // only the last prefetch may reach the bus.
      const std::uint32_t at = pc_ & 0xFFFFFE;
      if (at + 2 > ram_.size()) [[unlikely]]
        return out_of_line<&Core::movem_general<S, ToMem, Cls>>(op);
      const std::uint16_t list = irc_;
      irc_ = load16(ram_.data() + at);
      fetched_from_ram(1);
      return movem_listed<S, ToMem, Cls>(op, list);
    }
    movem_general<S, ToMem, Cls>(op);
  }
  template <int S, bool ToMem, int Cls>
  [[gnu::always_inline]] void movem_general(std::uint32_t op) {
    movem_listed<S, ToMem, Cls>(op, fetch_ext());
  }
  template <int S, bool ToMem, int Cls>
  [[gnu::always_inline]] void movem_listed(std::uint32_t op, std::uint16_t list) {
    constexpr int mode = class_mode(Cls);
    const int reg = class_reg(Cls, op);
    if (ToMem && mode == 4) {
      // Predecrement stores from a7 down to d0; the list is bit-reversed for it.
      std::uint32_t a = r_[8 + reg];
      fault_back_ = 0;
      // Checked for the longest list: the count of registers is not worth working out first.
      if (a >= 16 * S && in_even_ram_to_write(a - 16 * S, 16 * S)) [[likely]] {
        std::uint8_t* p = ram_.data() + a;
        const std::uint8_t* const end = p;
        for (std::uint32_t rest = list; rest != 0; rest &= rest - 1) {
          p -= S;
          if (S == 4)
            store32(p, r_[size_t(15 - __builtin_ctz(rest))]);
          else
            store16(p, std::uint16_t(r_[size_t(15 - __builtin_ctz(rest))]));
        }
        const std::uint32_t bytes = std::uint32_t(end - p);
        accessed_block<S>(bytes);
        r_[8 + reg] = a - bytes;
        prefetch();
        return;
      }
      return movem_predecrement_through_bus<S>(list, reg);
    }
    std::uint32_t a = mode == 3 ? r_[8 + reg] : control_address(mode, reg);
    idle(movem_cycles(Cls));
    fault_back_ = 0;
    // Reads take one word past the last register as well.
    if (ToMem ? in_even_ram_to_write(a, 16 * S) : in_even_ram(a, 16 * S + 2)) [[likely]] {
      std::uint8_t* p = ram_.data() + a;
      const std::uint8_t* const begin = p;
      for (std::uint32_t rest = list; rest != 0; rest &= rest - 1, p += S) {
        const int i = __builtin_ctz(rest);
        if (ToMem) {
          if (S == 4)
            store32(p, r_[size_t(i)]);
          else
            store16(p, std::uint16_t(r_[size_t(i)]));
        } else {
          r_[size_t(i)] = S == 4 ? load32(p) : sext(load16(p), 2);
        }
      }
      const std::uint32_t bytes = std::uint32_t(p - begin);
      accessed_block<S>(bytes);
      if (!ToMem) {
        accessed<2>();  // the chip reads one word past the last register
        if (mode == 3) r_[8 + reg] = a + bytes;
      }
      prefetch();
      return;
    }
    constexpr bool program = Cls == cls_pc_disp || Cls == cls_pc_indexed;
    return movem_through_bus<S, ToMem, program>(list, a, mode == 3 ? reg : -1);
  }
  template <int S>
  [[gnu::noinline]] void movem_predecrement_through_bus(std::uint32_t list, int reg) {
    std::uint32_t a = r_[8 + reg];
    // Only the listed registers are visited: bit b stands for register 15 - b.
    for (std::uint32_t rest = list; rest != 0; rest &= rest - 1) {
      const int i = 15 - __builtin_ctz(rest);
      a -= S;
      // A long goes out low word first: a fault reports that word's address.
      if (S == 4 && (a & 1)) address_error(a + 2, false, false);
      write<S>(a, r_[size_t(i)]);
    }
    r_[8 + reg] = a;
    prefetch();
  }
  // `postincrement`: the address register of (An)+, or -1.
  template <int S, bool ToMem, bool Program>
  [[gnu::noinline]] void movem_through_bus(std::uint32_t list, std::uint32_t a, int postincrement) {
    for (std::uint32_t rest = list; rest != 0; rest &= rest - 1) {
      const int i = __builtin_ctz(rest);
      if (ToMem) {
        write<S>(a, r_[i]);
      } else {
        std::uint32_t v = read<S>(a, Program);
        r_[i] = S == 2 ? sext(v, 2) : v;
      }
      a += S;
    }
    if (!ToMem) {
      read<2>(a, Program);  // the chip reads one word past the last register
      if (postincrement >= 0) r_[8 + postincrement] = a;
    }
    prefetch();
  }

  template <int Cls>
  void op_lea(std::uint32_t op) {
    const int mode = class_mode(Cls), reg = class_reg(Cls, op);
    if constexpr (Cls == cls_disp || Cls == cls_pc_disp) {
      // The displacement waits in irc: the register takes the address before the queue refills,
      // so that the refills are the handler's last action.
      r_[8 + reg9(op)] = (Cls == cls_pc_disp ? pc_ - 2 : r_[8 + reg]) + sext(irc_, 2);
      fetch_ext();
      prefetch();
      return;
    }
    r_[8 + reg9(op)] = control_address(mode, reg);
    idle(lea_cycles(Cls));
    prefetch();
  }

  void op_pea(std::uint32_t op) {
    int mode = mode_of(op), reg = reg_of(op);
    std::uint32_t a = control_address(mode, reg);
    idle(lea_cycles(class_of(mode, reg)));
    fault_back_ = 2;
    push32(a);
    prefetch();
  }

  // JMP/JSR take a one-word extension straight from irc without refilling the queue.
  std::uint32_t jump_target(int mode, int reg) {
    switch (mode) {
      case 2: return r_[8 + reg];
      case 5: idle(jump_cycles(cls_disp)); return r_[8 + reg] + sext(irc_, 2);
      case 6: {
        idle(jump_cycles(cls_indexed));
        return r_[8 + reg] + index_offset(irc_);
      }
      default:
        switch (reg) {
          case 0: idle(jump_cycles(cls_abs_w)); return sext(irc_, 2);
          case 1: {
            std::uint32_t hi = fetch_ext();
            idle(jump_cycles(cls_abs_l));
            return hi << 16 | irc_;
          }
          case 2: idle(jump_cycles(cls_pc_disp)); return pc_ - 2 + sext(irc_, 2);
          default: {
            idle(jump_cycles(cls_pc_indexed));
            return pc_ - 2 + index_offset(irc_);
          }
        }
    }
  }

  void op_jmp(std::uint32_t op) {
    std::uint32_t t = jump_target(mode_of(op), reg_of(op));
    fault_back_ = (op & 0x3F) == 0x39 ? 4 : 2;
    jump(t);
  }

  void op_jsr(std::uint32_t op) {
    int mode = mode_of(op);
    std::uint32_t t = jump_target(mode, reg_of(op));
    std::uint32_t ret = mode == 2 ? pc_ - 2 : pc_;
    fault_back_ = mode == 2 ? 2 : 0;
    if (t & 1) address_error(t, true, true);
    push32(ret);
    jump(t);
  }

  template <int Cc>
  void op_bcc(std::uint32_t op) {
    constexpr int cc = Cc;
    std::uint32_t disp = op & 0xFF;
    std::uint32_t base = pc_ - 2;  // address of the word after the opcode
    if (cc == 1) {                 // BSR
      std::uint32_t ret = disp ? pc_ - 2 : pc_;
      std::uint32_t t = base + (disp ? sext(disp, 1) : sext(irc_, 2));
      idle(2);
      fault_back_ = 2;
      push32(ret);
      branch(t);
      return;
    }
    if (condition(cc)) {
      std::uint32_t t = base + (disp ? sext(disp, 1) : sext(irc_, 2));
      idle(2);
      fault_back_ = 2;
      jump(t);
      return;
    }
    idle(4);
    if (!disp) fetch_ext();
    prefetch();
  }

  template <int Cc>
  void op_dbcc(std::uint32_t op) {
    constexpr int cc = Cc;
    std::uint32_t base = pc_ - 2;
    if (condition(cc)) {
      idle(4);
      fetch_ext();
      prefetch();
      return;
    }
    int r = reg_of(op);
    std::uint16_t cnt = std::uint16_t(r_[r] - 1);
    if (cnt != 0xFFFF) {
      idle(2);
      fault_back_ = 0;
      jump(base + sext(irc_, 2));  // a faulting target leaves the counter as it was
      set_d<2>(r, cnt);
      return;
    }
    set_d<2>(r, cnt);
    idle(6);
    fetch_ext();
    prefetch();
  }

  void op_rts(std::uint32_t) {
    fault_back_ = 2;
    std::uint32_t t = pop32();
    jump(t);
  }

  void op_rtr(std::uint32_t) {
    fault_back_ = 2;
    std::uint32_t ccr = pop16();
    std::uint32_t t = pop32();
    set_ccr(ccr);
    jump(t);
  }

  void op_rte(std::uint32_t) {
    if (!privileged()) return;
    fault_back_ = 2;
    if (!in_even_ram(r_[15], 6)) [[unlikely]]
      return rte_through_bus();
    const std::uint8_t* const p = ram_.data() + r_[15];
    const std::uint32_t sr = load16(p), t = load32(p + 2);
    r_[15] += 6;
    accessed<2>();
    accessed<4>();
    set_sr(std::uint16_t(sr));
    jump(t);
  }
  // Out of line: the return through RAM makes no call before its status change and jump.
  [[gnu::noinline]] void rte_through_bus() {
    const std::uint32_t sr = pop16();
    const std::uint32_t t = pop32();
    set_sr(std::uint16_t(sr));
    jump(t);
  }

  void op_link(std::uint32_t op) {
    int r = reg_of(op);
    std::uint32_t disp = sext(fetch_ext(), 2);
    fault_back_ = 2;
    push32(r_[8 + r]);  // LINK A7 stacks A7's value from before the push
    r_[8 + r] = r_[15];
    r_[15] += disp;
    prefetch();
  }

  void op_unlk(std::uint32_t op) {
    int r = reg_of(op);
    fault_back_ = 0;
    std::uint32_t v = read<4>(r_[8 + r]);
    r_[15] = r_[8 + r] + 4;
    r_[8 + r] = v;
    prefetch();
  }

  void op_trap(std::uint32_t op) {
    idle(4);
    exception(vec_trap0 + int(op & 15), pc_ - 2);
  }

  void op_trapv(std::uint32_t) {
    prefetch();
    if (flag(flag_v)) exception(vec_trapv, pc_ - 4);
  }

  void op_nop(std::uint32_t) { prefetch(); }

  void op_reset(std::uint32_t) {
    if (!privileged()) return;
    bus_.reset_devices();
    idle(128);
    prefetch();
  }

  void op_stop(std::uint32_t) {
    if (!privileged()) return;
    // The new status comes straight from irc; pc_ already points past the instruction.
    set_sr(irc_);
    idle(4);
    stopped_ = true;
    update_events();
  }

  void op_move_usp(std::uint32_t op) {
    if (!privileged()) return;
    int r = reg_of(op);
    if (op & 8)
      r_[8 + r] = other_sp_;
    else
      other_sp_ = r_[8 + r];
    prefetch();
  }

  void op_move_from_sr(std::uint32_t op) {
    Loc dst = ea<2>(mode_of(op), reg_of(op));
    if (dst.where == Where::DataReg) {
      set_d<2>(dst.value, sr_);
      prefetch();
      idle(2);
      return;
    }
    read<2>(dst.value);
    prefetch();
    write<2>(dst.value, sr_);
  }

  template <bool Sr>
  void op_move_to_sr(std::uint32_t op) {
    if (Sr && !privileged()) return;
    Loc src = ea<2>(mode_of(op), reg_of(op));
    std::uint32_t v = get<2>(src);
    if (Sr)
      set_sr(std::uint16_t(v));
    else
      set_ccr(v);
    idle(4);
    prefetch();
    idle(4);
  }

  void op_chk(std::uint32_t op) {
    Loc src = ea<2>(mode_of(op), reg_of(op));
    std::int16_t bound = std::int16_t(get<2>(src));
    std::int16_t v = std::int16_t(r_[reg9(op)]);
    prefetch();
    if (v < 0 || v > bound) {
      sr_ &= std::uint16_t(~(flag_z | flag_v | flag_c));
      set_flag(flag_n, v < 0);
      // The upper bound is checked first, by a subtraction whose sign alone decides the
      // timing.
      bool first = v > bound || std::int16_t(std::uint16_t(bound) - std::uint16_t(v)) < 0;
      idle(first ? 4 : 6);
      exception(vec_chk, pc_ - 4);
      return;
    }
    sr_ &= std::uint16_t(~(flag_n | flag_z | flag_v | flag_c));
    idle(6);
  }

  template <bool Signed>
  void op_mul(std::uint32_t op) {
    Loc src = ea<2>(mode_of(op), reg_of(op));
    std::uint32_t s = get<2>(src);
    int dn = reg9(op);
    std::uint32_t res;
    int ones;
    if (Signed) {
      res = std::uint32_t(std::int32_t(std::int16_t(s)) * std::int32_t(std::int16_t(r_[dn])));
      ones = __builtin_popcount((s ^ (s << 1)) & 0xFFFF);
    } else {
      res = s * (r_[dn] & 0xFFFF);
      ones = __builtin_popcount(s);
    }
    r_[dn] = res;
    flags_logic<4>(res);
    prefetch();
    idle(34 + 2 * ones);
  }

  // Division timing follows the chip's shift-and-subtract loop, step by step.
  static int divu_cycles(std::uint32_t dividend, std::uint16_t divisor) {
    if ((dividend >> 16) >= divisor) return 10;
    int mcycles = 38;
    std::uint32_t hdivisor = std::uint32_t(divisor) << 16;
    for (int i = 0; i < 15; ++i) {
      std::uint32_t temp = dividend;
      dividend <<= 1;
      if (temp & 0x80000000u) {
        dividend -= hdivisor;
      } else {
        mcycles += 2;
        if (dividend >= hdivisor) {
          dividend -= hdivisor;
          mcycles--;
        }
      }
    }
    return mcycles * 2;
  }
  static int divs_cycles(std::int32_t dividend, std::int16_t divisor) {
    int mcycles = 6;
    if (dividend < 0) mcycles++;
    std::uint32_t adividend = dividend < 0 ? 0u - std::uint32_t(dividend) : std::uint32_t(dividend);
    std::uint32_t adivisor = divisor < 0 ? std::uint32_t(-std::int32_t(divisor)) : std::uint32_t(divisor);
    if ((adividend >> 16) >= adivisor) return (mcycles + 2) * 2;
    std::uint32_t aquot = adividend / adivisor;
    mcycles += 55;
    if (divisor >= 0) {
      if (dividend >= 0)
        mcycles--;
      else
        mcycles++;
    }
    for (int i = 0; i < 15; ++i) {
      if (!(aquot & 0x8000)) mcycles++;
      aquot <<= 1;
    }
    return mcycles * 2;
  }

  template <bool Signed>
  void op_div(std::uint32_t op) {
    Loc src = ea<2>(mode_of(op), reg_of(op));
    std::uint32_t s = get<2>(src);
    int dn = reg9(op);
    std::uint32_t dividend = r_[dn];
    if (s == 0) {
      sr_ &= std::uint16_t(~(flag_c | flag_v | flag_z | flag_n));
      idle(4);
      prefetch();
      exception(vec_zero_divide, pc_ - 4);
      return;
    }
    if (Signed) {
      std::int64_t q = std::int64_t(std::int32_t(dividend)) / std::int16_t(s);
      std::int64_t rem = std::int64_t(std::int32_t(dividend)) % std::int16_t(s);
      idle(divs_cycles(std::int32_t(dividend), std::int16_t(s)) - 4);
      if (q < -32768 || q > 32767) {
        sr_ = std::uint16_t((sr_ & ~(flag_c | flag_z | flag_n)) | flag_v | flag_n);
      } else {
        r_[dn] = std::uint32_t(rem) << 16 | (std::uint32_t(q) & 0xFFFF);
        flags_logic<2>(std::uint32_t(q));
      }
    } else {
      std::uint32_t q = dividend / s, rem = dividend % s;
      idle(divu_cycles(dividend, std::uint16_t(s)) - 4);
      if (q > 0xFFFF) {
        sr_ = std::uint16_t((sr_ & ~(flag_c | flag_z | flag_n)) | flag_v | flag_n);
      } else {
        r_[dn] = rem << 16 | q;
        flags_logic<2>(q);
      }
    }
    prefetch();
  }

  // ---- [decode table] ----
  // Its building blocks are in decode.cpp.
  static const Handler* handler_table();
};

}  // namespace m68k
