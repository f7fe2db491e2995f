// Integer and decimal arithmetic and logic: ADD, SUB, AND, OR, EOR and CMP in their register,
// memory, address-register and immediate forms, ADDQ and SUBQ, ADDX and SUBX, CMPM, ABCD, SBCD
// and NBCD, NEG, NEGX, NOT and CLR, TST, TAS and EXT.
#pragma once

#include <cstdint>

#include "core_addressing.h"
#include "core_status.h"

namespace m68k {

template <int S, Core::Alu A>
inline std::uint32_t Core::alu(std::uint32_t d, std::uint32_t s) {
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
template <int S, Core::Alu A, int Cls>
inline void Core::op_alu_to_reg(std::uint32_t op) {
  Loc src = ea<S>(class_mode(Cls), class_reg(Cls, op));
  std::uint32_t s = get<S>(src);
  int dn = reg9(op);
  std::uint32_t res = alu<S, A>(r_[dn] & mask_of(S), s);
  if (A != Alu::Cmp) set_d<S>(dn, res);
  prefetch();
  if (S == 4) idle(A == Alu::Cmp || src.where == Where::Memory ? 2 : 4);
}

// Dn,<ea> forms of ADD, SUB, AND, OR, EOR (EOR also reaches data registers).
template <int S, Core::Alu A>
inline void Core::op_alu_to_ea(std::uint32_t op) {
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
template <int S, Core::Alu A>
inline void Core::op_alu_addr(std::uint32_t op) {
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
template <int S, Core::Alu A>
inline void Core::op_alu_imm(std::uint32_t op) {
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

template <int S, Core::Alu A>
inline void Core::alu_imm_general(std::uint32_t op) {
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

// Split by destination kind (a data register, an address register, memory), so that loop
// counters skip the addressing switch.
template <int S, bool Sub, Where Dst>
inline void Core::op_addq(std::uint32_t op) {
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
inline void Core::op_addx(std::uint32_t op) {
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
inline std::uint32_t Core::read_predec(int reg) {
  std::uint32_t a = r_[8 + reg] - an_step(S, reg);
  if (S == 4 && (a & 1)) address_error(a + 2, true, false);
  r_[8 + reg] = a;
  return read<S>(a);
}

// CMPM's source: a long advances the register a word at a time, so a fault leaves it 2
// further on.
template <int S>
inline std::uint32_t Core::read_postinc(int reg) {
  std::uint32_t a = r_[8 + reg];
  r_[8 + reg] += S == 4 ? 2 : an_step(S, reg);
  std::uint32_t v = read<S>(a);
  if (S == 4) r_[8 + reg] += 2;
  return v;
}

template <int S>
inline void Core::op_cmpm(std::uint32_t op) {
  int rx = reg9(op), ry = reg_of(op);
  fault_back_ = 0;
  std::uint32_t s = read_postinc<S>(ry);
  std::uint32_t d = read<S>(r_[8 + rx]);
  r_[8 + rx] += an_step(S, rx);
  do_cmp<S>(d, s);
  prefetch();
}

// Decimal arithmetic on packed BCD bytes, with the chip's results for non-decimal digits.
inline std::uint32_t Core::bcd_add(std::uint32_t d, std::uint32_t s) {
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

inline std::uint32_t Core::bcd_sub(std::uint32_t d, std::uint32_t s) {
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
inline void Core::op_abcd(std::uint32_t op) {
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

inline void Core::op_nbcd(std::uint32_t op) {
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
template <int S, Core::Unary Kind>
inline void Core::op_unary(std::uint32_t op) {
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
inline void Core::op_tst(std::uint32_t op) {
  Loc src = ea<S>(mode_of(op), reg_of(op));
  flags_logic<S>(get<S>(src));
  prefetch();
}

inline void Core::op_tas(std::uint32_t op) {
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

template <int S>
inline void Core::op_ext(std::uint32_t op) {
  int r = reg_of(op);
  if (S == 2)
    set_d<2>(r, sext(r_[r] & 0xFF, 1));
  else
    r_[r] = sext(r_[r] & 0xFFFF, 2);
  flags_logic<S>(r_[r]);
  prefetch();
}

}  // namespace m68k
