// The status register: setting it (a change of S swaps the stack pointers; T and the mask are
// among the run loop's events), the condition codes as the arithmetic and logic instructions set
// them, and the condition test of Bcc, DBcc and Scc as a table lookup.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core.h"

namespace m68k {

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

inline void Core::set_sr(std::uint16_t v) {
  set_sr_only(v);
  update_events();
}

// For the slow step, which works out the events once at its end.
inline void Core::set_sr_only(std::uint16_t v) {
  v &= 0xA71F;
  if ((v ^ sr_) & sr_s) std::swap(r_[15], other_sp_);
  sr_ = v;
}

inline void Core::update_events() {
  int mask = (sr_ & sr_mask) >> 8;
  events_ =
      halted_ || stopped_ || trace_pending_ || (sr_ & sr_t) || irq_level_ > mask || (irq_level_ == 7 && !nmi_seen_);
  fast_target_ = events_ ? 0 : run_target_;
}

template <int S>
inline void Core::flags_logic(std::uint32_t res) {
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
inline std::uint32_t Core::arith_flags(std::uint32_t res, std::uint32_t carry, std::uint32_t overflow, bool keep_z) {
  constexpr int top = S * 8 - 1;
  std::uint32_t z = std::uint32_t(res == 0) << 2;
  if (keep_z) z &= sr_;
  sr_ =
      std::uint16_t((sr_ & 0xFF00) | carry * (flag_c | flag_x) | ((overflow >> top) & 1) << 1 | z | (res >> top) << 3);
  return res;
}

// Operands are widened so the carry (or borrow) lands in the bit above the operand.
template <int S>
inline std::uint32_t Core::do_add(std::uint32_t d, std::uint32_t s, std::uint32_t x, bool keep_z) {
  d &= mask_of(S), s &= mask_of(S);
  std::uint64_t wide = std::uint64_t(d) + s + x;
  std::uint32_t res = std::uint32_t(wide) & mask_of(S);
  return arith_flags<S>(res, std::uint32_t(wide >> (S * 8)) & 1, (s ^ res) & (d ^ res), keep_z);
}

template <int S>
inline std::uint32_t Core::do_sub(std::uint32_t d, std::uint32_t s, std::uint32_t x, bool keep_z) {
  d &= mask_of(S), s &= mask_of(S);
  std::uint64_t wide = std::uint64_t(d) - s - x;
  std::uint32_t res = std::uint32_t(wide) & mask_of(S);
  return arith_flags<S>(res, std::uint32_t(wide >> (S * 8)) & 1, (s ^ d) & (res ^ d), keep_z);
}

// Without an X operand the host's own carry and overflow give the flags: fewer steps than
// the widened sum.
template <int S>
inline std::uint32_t Core::plain_flags(std::uint32_t res, bool carry, bool overflow) {
  constexpr int top = S * 8 - 1;
  sr_ = std::uint16_t((sr_ & 0xFF00) | (carry ? flag_c | flag_x : 0) | std::uint32_t(overflow) << 1 |
                      std::uint32_t(res == 0) << 2 | (res >> top) << 3);
  return res;
}

template <int S>
inline std::uint32_t Core::do_add(std::uint32_t d, std::uint32_t s) {
  using U = Unsigned<S>;
  using I = std::make_signed_t<U>;
  U res;
  I signed_res;
  const bool carry = __builtin_add_overflow(U(d), U(s), &res);
  const bool overflow = __builtin_add_overflow(I(U(d)), I(U(s)), &signed_res);
  return plain_flags<S>(res, carry, overflow);
}

template <int S>
inline std::uint32_t Core::do_sub(std::uint32_t d, std::uint32_t s) {
  using U = Unsigned<S>;
  using I = std::make_signed_t<U>;
  U res;
  I signed_res;
  const bool borrow = __builtin_sub_overflow(U(d), U(s), &res);
  const bool overflow = __builtin_sub_overflow(I(U(d)), I(U(s)), &signed_res);
  return plain_flags<S>(res, borrow, overflow);
}

template <int S>
inline void Core::do_cmp(std::uint32_t d, std::uint32_t s) {
  std::uint16_t x = sr_ & flag_x;
  do_sub<S>(d, s);
  sr_ = std::uint16_t((sr_ & ~flag_x) | x);
}

inline bool Core::condition(int cc) const { return (conditions[size_t(cc)] >> (sr_ & 15)) & 1; }

}  // namespace m68k
