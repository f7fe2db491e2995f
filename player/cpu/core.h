// The 68000 core's interior, private to the core's own files. This header is the class: its state
// in one block and the declarations of its members. They are defined in parts, along its seams:
//   core_status.h          the status register, the condition codes and how instructions set them
//   core_bus.h             bus access, the prefetch queue, the stack, an address error's bookkeeping
//   core_addressing.h      each addressing class's timing and fault facts, effective addresses
//   core_exceptions.h      exception frames, interrupts, the address error's frame, RTE
//   core_run.h             the run loop and its events
//   ops_move.h             MOVE, MOVEA, MOVEQ, MOVEP, LEA, PEA, LINK, UNLK, SWAP, EXG
//   ops_arithmetic.h       ADD, SUB, the logic operations, CMP, their X and BCD forms, NEG, CLR, TST
//   ops_multiply_divide.h  MULU, MULS, DIVU, DIVS and their timing
//   ops_shift_rotate.h     the shifts and rotates
//   ops_bit.h              BTST, BCHG, BCLR, BSET
//   ops_movem.h            MOVEM
//   ops_control.h          branches, DBcc, Scc, jumps, subroutine calls and returns
//   ops_system.h           the status register's instructions, MOVE USP, RESET, STOP, the traps
// decode.cpp holds the decode table's building blocks and includes every ops_*.h: every handler
// is compiled there. cpu.cpp wraps the core in the public Cpu and includes core_run.h. Every
// member is inline, as it was in one class body, so each compiles and inlines where it did; the
// noinline ones say so where they are declared, as GCC takes `inline` there but not after.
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
#include <span>
#include <type_traits>

#include "cpu.h"

namespace m68k {

constexpr std::uint32_t mask_of(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
constexpr std::uint32_t msb_of(int size) { return size == 1 ? 0x80u : size == 2 ? 0x8000u : 0x80000000u; }
constexpr std::uint32_t sext(std::uint32_t v, int size) {
  return size == 1   ? std::uint32_t(std::int32_t(std::int8_t(v)))
         : size == 2 ? std::uint32_t(std::int32_t(std::int16_t(v)))
                     : v;
}

// Effective-address location kinds.
enum class Where : std::uint8_t { DataReg, AddrReg, Memory, Immediate };
struct Loc {
  Where where;
  std::uint32_t value;   // register index, memory address, or the immediate operand
  bool program = false;  // a PC-relative operand, read in program space
};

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

  // ---- [kinds] ----
  // The instruction families' kinds, which their handlers are instantiated for.
  enum class Alu { Add, Sub, And, Or, Eor, Cmp };
  enum class Unary { Neg, Negx, Not, Clr };
  // In the order of the opcode's kind field.
  enum class Shift { Arithmetic, Logical, RotateX, Rotate };
  // In the order of the opcode's kind field.
  enum class BitOp { Test, Change, Clear, Set };
  // How far a long MOVE to memory has set the flags when its write faults (see move_write()).
  enum class Early { None, HighNZ, HighNZKeepVC, LowNZ };

  // ---- [status register]: core_status.h ----
  bool supervisor() const { return sr_ & sr_s; }
  [[gnu::always_inline]] void set_ccr(std::uint32_t v) { sr_ = std::uint16_t((sr_ & 0xFF00) | (v & 0x1F)); }
  void set_flag(std::uint16_t f, bool on) { sr_ = on ? std::uint16_t(sr_ | f) : std::uint16_t(sr_ & ~f); }
  bool flag(std::uint16_t f) const { return sr_ & f; }
  void set_sr(std::uint16_t v);
  void set_sr_only(std::uint16_t v);
  void update_events();
  template <int S>
  [[gnu::always_inline]] void flags_logic(std::uint32_t res);
  template <int S>
  [[gnu::always_inline]] std::uint32_t arith_flags(std::uint32_t res, std::uint32_t carry, std::uint32_t overflow,
                                                   bool keep_z);
  template <int S>
  [[gnu::always_inline]] std::uint32_t do_add(std::uint32_t d, std::uint32_t s, std::uint32_t x, bool keep_z);
  template <int S>
  [[gnu::always_inline]] std::uint32_t do_sub(std::uint32_t d, std::uint32_t s, std::uint32_t x, bool keep_z);
  template <int S>
  [[gnu::always_inline]] std::uint32_t plain_flags(std::uint32_t res, bool carry, bool overflow);
  template <int S>
  [[gnu::always_inline]] std::uint32_t do_add(std::uint32_t d, std::uint32_t s);
  template <int S>
  [[gnu::always_inline]] std::uint32_t do_sub(std::uint32_t d, std::uint32_t s);
  template <int S>
  [[gnu::always_inline]] void do_cmp(std::uint32_t d, std::uint32_t s);
  [[gnu::always_inline]] bool condition(int cc) const;
  // An operand of S bytes as the host's unsigned type.
  template <int S>
  using Unsigned = std::conditional_t<S == 1, std::uint8_t, std::conditional_t<S == 2, std::uint16_t, std::uint32_t>>;

  // ---- [bus access]: core_bus.h ----
  [[gnu::always_inline]] void idle(int n) { cycles_ += std::uint64_t(n); }
  [[noreturn]] void address_error(std::uint32_t address, bool read, bool program);
  [[gnu::always_inline]] std::uint16_t raw_read16(std::uint32_t a);
  [[gnu::always_inline]] bool long_in_ram(std::uint32_t a) const;
  [[gnu::always_inline]] std::uint32_t raw_read32(std::uint32_t a);
  [[gnu::always_inline]] void raw_write32(std::uint32_t a, std::uint32_t v);
  [[gnu::always_inline]] std::uint8_t raw_read8(std::uint32_t a);
  [[gnu::always_inline]] void raw_write16(std::uint32_t a, std::uint16_t v);
  [[gnu::always_inline]] void raw_write8(std::uint32_t a, std::uint8_t v);
  [[gnu::always_inline]] bool in_even_ram(std::uint32_t a, std::uint32_t n) const;
  [[gnu::always_inline]] bool in_even_ram_to_write(std::uint32_t a, std::uint32_t n) const;
  [[gnu::always_inline]] bool watched(std::uint32_t a, std::uint32_t n) const;
  static std::uint32_t load32(const std::uint8_t* p);
  static std::uint16_t load16(const std::uint8_t* p);
  static void store32(std::uint8_t* p, std::uint32_t v);
  static void store16(std::uint8_t* p, std::uint16_t v);
  template <int S>
  [[gnu::always_inline]] void accessed();
  template <int S>
  [[gnu::always_inline]] void accessed_block(std::uint32_t bytes);
  template <int S>
  [[gnu::always_inline]] std::uint32_t read(std::uint32_t a, bool program = false);
  template <int S>
  [[gnu::always_inline]] void write(std::uint32_t a, std::uint32_t v);
  [[gnu::always_inline]] std::uint16_t fetch_ext();
  [[gnu::always_inline]] void fetched_from_ram(int words);
  [[gnu::always_inline]] std::uint32_t fetch_ext32();
  [[gnu::always_inline]] void prefetch();
  [[gnu::always_inline]] void jump(std::uint32_t target);
  void branch(std::uint32_t target);
  [[gnu::always_inline]] void jump_even(std::uint32_t target, int gap = 0);
  [[gnu::noinline]] inline void jump_through_bus(std::uint32_t target, int gap);
  void jump_exception(std::uint32_t target);
  void push16(std::uint32_t v);
  void push32(std::uint32_t v);
  std::uint32_t pop16();
  std::uint32_t pop32();

  // ---- [effective addresses]: core_addressing.h ----
  std::uint32_t index_offset(std::uint16_t ext) const;
  std::uint32_t index_address(std::uint32_t base);
  template <int S>
  [[gnu::always_inline]] Loc ea(int mode, int reg);
  template <int S>
  [[gnu::always_inline]] std::uint32_t get(const Loc& l);
  template <int S>
  [[gnu::always_inline]] void put(const Loc& l, std::uint32_t v);
  template <int S>
  [[gnu::always_inline]] void set_d(int reg, std::uint32_t v);
  [[gnu::always_inline]] std::uint32_t control_address(int mode, int reg);

  // ---- [exceptions]: core_exceptions.h ----
  void exception(int vector, std::uint32_t stacked_pc);
  void push_frame(std::uint32_t pc, std::uint16_t sr);
  [[gnu::noinline]] inline void exception_before(int vector);
  void address_error_exception();
  std::uint32_t resume_pc() const;
  void interrupt(int level);
  bool privileged();
  void op_rte(std::uint32_t);
  [[gnu::noinline]] inline void rte_through_bus();

  // ---- [run loop]: core_run.h ----
  std::uint64_t run(std::uint64_t budget);
  [[gnu::noinline]] inline void loop();
  void slow_step();

  // ---- [instructions]: ops_*.h ----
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

  // ops_move.h
  template <int S>
  [[gnu::always_inline]] void move_write(std::uint32_t a, std::uint32_t v, Early early = Early::HighNZ);
  template <int S, int SrcCls, int DstMode>
  void op_move(std::uint32_t op);
  template <int S, int SrcCls, int DstMode>
  [[gnu::always_inline]] void move_general(std::uint32_t op);
  template <int S>
  void op_movea(std::uint32_t op);
  void op_moveq(std::uint32_t op);
  void op_swap(std::uint32_t op);
  void op_exg(std::uint32_t op);
  template <int S, bool ToMem>
  void op_movep(std::uint32_t op);
  template <int Cls>
  void op_lea(std::uint32_t op);
  void op_pea(std::uint32_t op);
  void op_link(std::uint32_t op);
  void op_unlk(std::uint32_t op);

  // ops_arithmetic.h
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
  template <int S, Unary Kind>
  void op_unary(std::uint32_t op);
  template <int S>
  void op_tst(std::uint32_t op);
  void op_tas(std::uint32_t op);
  template <int S>
  void op_ext(std::uint32_t op);

  // ops_multiply_divide.h
  template <bool Signed>
  void op_mul(std::uint32_t op);
  static int divu_cycles(std::uint32_t dividend, std::uint16_t divisor);
  static int divs_cycles(std::int32_t dividend, std::int16_t divisor);
  template <bool Signed>
  void op_div(std::uint32_t op);

  // ops_shift_rotate.h
  template <int S>
  [[gnu::always_inline]] std::uint32_t shift(Shift type, bool left, std::uint32_t v, std::uint32_t cnt);
  template <int S, Shift Type, bool Left, int Count>
  void op_shift_reg(std::uint32_t op);
  void op_shift_mem(std::uint32_t op);

  // ops_bit.h
  template <BitOp Kind>
  static std::uint32_t bit_change(std::uint32_t v, std::uint32_t b);
  template <BitOp Kind, bool Imm, int Cls>
  void op_bit(std::uint32_t op);
  template <BitOp Kind, bool Imm, int Cls>
  [[gnu::always_inline]] void bit_general(std::uint32_t op);

  // ops_movem.h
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

  // ops_control.h
  std::uint32_t jump_target(int mode, int reg);
  void op_jmp(std::uint32_t op);
  void op_jsr(std::uint32_t op);
  template <int Cc>
  void op_bcc(std::uint32_t op);
  template <int Cc>
  void op_dbcc(std::uint32_t op);
  void op_scc(std::uint32_t op);
  void op_rts(std::uint32_t);
  void op_rtr(std::uint32_t);
  void op_nop(std::uint32_t);

  // ops_system.h
  void op_illegal(std::uint32_t);
  void op_line_a(std::uint32_t);
  void op_line_f(std::uint32_t);
  template <Alu A, bool Sr>
  void op_alu_sr(std::uint32_t);
  void op_trap(std::uint32_t op);
  void op_trapv(std::uint32_t);
  void op_reset(std::uint32_t);
  void op_stop(std::uint32_t);
  void op_move_usp(std::uint32_t op);
  void op_move_from_sr(std::uint32_t op);
  template <bool Sr>
  void op_move_to_sr(std::uint32_t op);
  void op_chk(std::uint32_t op);

  // ---- [decode table]: decode.cpp ----
  static const Handler* handler_table();
};

}  // namespace m68k
