// Shifts and rotates: ASL, ASR, LSL, LSR, ROXL, ROXR, ROL and ROR of a data register
// (instantiated per kind, direction and count) and of a word in memory.
#pragma once

#include <cstdint>

#include "core_addressing.h"
#include "core_status.h"

namespace m68k {

// Returns the shifted value and rewrites the whole low byte of sr_. A count of 0 leaves X alone
// and clears C, except in RotateX. Counts can exceed the operand's width, and C++ leaves a shift
// by 32 or more undefined, hence the separate cases.
template <int S>
inline std::uint32_t Core::shift(Shift type, bool left, std::uint32_t v, std::uint32_t cnt) {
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
          // At exactly the full width the last bit out is bit 0; beyond that only zeros leave.
          c = cnt == bits && (v & 1);
          ov = v != 0;
        } else if (cnt > 0) {
          res = (v << cnt) & m;
          c = (v >> (bits - cnt)) & 1;
          std::uint32_t top = v >> (bits - 1 - cnt);  // the cnt+1 bits the sign passes through
          // V is set unless these bits are all equal. Byte 0x60 shifted by 1 has top = 1, neither
          // 0 nor 3, so the sign changed on the way.
          ov = top != 0 && top != (std::uint32_t(2) << cnt) - 1;
        }
      } else if (cnt > 0) {
        std::int32_t sv = std::int32_t(sext(v, S));
        // Past the width only copies of the sign remain, which a shift by bits - 1 already gives.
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
      // X takes part in the ring, so this goes one place at a time. With a count of 0, xb is still
      // X, and C becomes a copy of it.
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
        // A multiple of the width leaves the value unchanged, yet C still takes the last bit
        // moved. X is not touched.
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
template <int S, Core::Shift Type, bool Left, int Count>
inline void Core::op_shift_reg(std::uint32_t op) {
  std::uint32_t cnt = Count == 0 ? (r_[reg9(op)] & 63) : std::uint32_t(Count);
  int r = reg_of(op);
  set_d<S>(r, shift<S>(Type, Left, r_[r], cnt));
  prefetch();
  // Time follows the full count, even past the width: a byte shifted by 63 idles for 128 cycles.
  idle((S == 4 ? 4 : 2) + 2 * int(cnt));
}

inline void Core::op_shift_mem(std::uint32_t op) {
  Loc dst = ea<2>(mode_of(op), reg_of(op));
  // Memory shifts move one place. The cast relies on Shift's values matching opcode bits 9 and 10.
  std::uint32_t res = shift<2>(Shift((op >> 9) & 3), op & 0x100, read<2>(dst.value), 1);
  // The prefetch goes before the write, to keep the order of the bus accesses.
  prefetch();
  write<2>(dst.value, res);
}

}  // namespace m68k
