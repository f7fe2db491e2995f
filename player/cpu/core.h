// The 68000 core's interior, private to the core's own files: decode.cpp builds the decode table
// from its handlers (the table's building blocks are there), cpu.cpp wraps it in the public Cpu.
// In this header, in order: [addressing facts] [state] [bus access] [effective addresses] [flags]
// [exceptions] [run loop] [instructions] [decode table]. The instruction families are defined in
// ops_move.h, ops_arithmetic.h, ops_multiply_divide.h, ops_shift_rotate.h, ops_bit.h,
// ops_movem.h, ops_control.h and ops_system.h, inline as in the class body, and included by
// decode.cpp, where every handler is compiled.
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

  void op_illegal(std::uint32_t);
  void op_line_a(std::uint32_t);
  void op_line_f(std::uint32_t);

  // How far a long MOVE to memory has set the flags when its write faults (see move_write()).
  enum class Early { None, HighNZ, HighNZKeepVC, LowNZ };
  template <int S>
  [[gnu::always_inline]] void move_write(std::uint32_t a, std::uint32_t v, Early early = Early::HighNZ);

  template <int S, int SrcCls, int DstMode>
  void op_move(std::uint32_t op);
  template <int S, int SrcCls, int DstMode>
  [[gnu::always_inline]] void move_general(std::uint32_t op);

  template <int S>
  void op_movea(std::uint32_t op);

  void op_moveq(std::uint32_t op);

  enum class Alu { Add, Sub, And, Or, Eor, Cmp };

  template <int S, Alu A>
  [[gnu::always_inline]] std::uint32_t alu(std::uint32_t d, std::uint32_t s);

  template <int S, Alu A, int Cls>
  void op_alu_to_reg(std::uint32_t op);

  template <int S, Alu A>
  void op_alu_to_ea(std::uint32_t op);

  template <int S, Alu A>
  void op_alu_addr(std::uint32_t op);

  template <int S, Alu A>
  void op_alu_imm(std::uint32_t op);
  template <int S, Alu A>
  [[gnu::always_inline]] void alu_imm_general(std::uint32_t op);

  template <Alu A, bool Sr>
  void op_alu_sr(std::uint32_t);

  template <int S, bool Sub, Where Dst>
  void op_addq(std::uint32_t op);

  template <int S, bool Sub>
  void op_addx(std::uint32_t op);

  template <int S>
  std::uint32_t read_predec(int reg);

  template <int S>
  std::uint32_t read_postinc(int reg);

  template <int S>
  void op_cmpm(std::uint32_t op);

  std::uint32_t bcd_add(std::uint32_t d, std::uint32_t s);
  std::uint32_t bcd_sub(std::uint32_t d, std::uint32_t s);

  template <bool Sub>
  void op_abcd(std::uint32_t op);

  void op_nbcd(std::uint32_t op);

  enum class Unary { Neg, Negx, Not, Clr };
  template <int S, Unary Kind>
  void op_unary(std::uint32_t op);

  template <int S>
  void op_tst(std::uint32_t op);

  void op_tas(std::uint32_t op);

  void op_scc(std::uint32_t op);

  void op_swap(std::uint32_t op);

  template <int S>
  void op_ext(std::uint32_t op);

  void op_exg(std::uint32_t op);

  // ---- [shifts and rotates] ----
  // In the order of the opcode's kind field.
  enum class Shift { Arithmetic, Logical, RotateX, Rotate };
  template <int S>
  [[gnu::always_inline]] std::uint32_t shift(Shift type, bool left, std::uint32_t v, std::uint32_t cnt);

  template <int S, Shift Type, bool Left, int Count>
  void op_shift_reg(std::uint32_t op);

  void op_shift_mem(std::uint32_t op);

  // ---- [bit operations] ----
  // In the order of the opcode's kind field.
  enum class BitOp { Test, Change, Clear, Set };
  template <BitOp Kind>
  static std::uint32_t bit_change(std::uint32_t v, std::uint32_t b);
  template <BitOp Kind, bool Imm, int Cls>
  void op_bit(std::uint32_t op);
  template <BitOp Kind, bool Imm, int Cls>
  [[gnu::always_inline]] void bit_general(std::uint32_t op);

  template <int S, bool ToMem>
  void op_movep(std::uint32_t op);

  template <int S, bool ToMem, int Cls>
  void op_movem(std::uint32_t op);
  template <int S, bool ToMem, int Cls>
  [[gnu::always_inline]] void movem_general(std::uint32_t op);
  template <int S, bool ToMem, int Cls>
  [[gnu::always_inline]] void movem_listed(std::uint32_t op, std::uint16_t list);
  template <int S>
  [[gnu::noinline]] inline void movem_predecrement_through_bus(std::uint32_t list, int reg);
  template <int S, bool ToMem, bool Program>
  [[gnu::noinline]] inline void movem_through_bus(std::uint32_t list, std::uint32_t a, int postincrement);

  template <int Cls>
  void op_lea(std::uint32_t op);

  void op_pea(std::uint32_t op);

  std::uint32_t jump_target(int mode, int reg);

  void op_jmp(std::uint32_t op);

  void op_jsr(std::uint32_t op);

  template <int Cc>
  void op_bcc(std::uint32_t op);

  template <int Cc>
  void op_dbcc(std::uint32_t op);

  void op_rts(std::uint32_t);

  void op_rtr(std::uint32_t);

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

  void op_link(std::uint32_t op);

  void op_unlk(std::uint32_t op);

  void op_trap(std::uint32_t op);

  void op_trapv(std::uint32_t);

  void op_nop(std::uint32_t);

  void op_reset(std::uint32_t);

  void op_stop(std::uint32_t);

  void op_move_usp(std::uint32_t op);

  void op_move_from_sr(std::uint32_t op);

  template <bool Sr>
  void op_move_to_sr(std::uint32_t op);

  void op_chk(std::uint32_t op);

  template <bool Signed>
  void op_mul(std::uint32_t op);

  static int divu_cycles(std::uint32_t dividend, std::uint16_t divisor);
  static int divs_cycles(std::int32_t dividend, std::int16_t divisor);

  template <bool Signed>
  void op_div(std::uint32_t op);

  // ---- [decode table] ----
  // Its building blocks are in decode.cpp.
  static const Handler* handler_table();
};

}  // namespace m68k
