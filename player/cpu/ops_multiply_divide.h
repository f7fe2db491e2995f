// MULU, MULS, DIVU and DIVS, whose cycles depend on the operands: a multiply's on the bits of its
// source, a divide's on the chip's shift-and-subtract loop, followed step by step.
#pragma once

#include <cstdint>

#include "core_addressing.h"
#include "core_exceptions.h"
#include "core_status.h"

namespace m68k {

template <bool Signed>
inline void Core::op_mul(std::uint32_t op) {
  Loc src = ea<2>(mode_of(op), reg_of(op));
  std::uint32_t s = get<2>(src);
  int dn = reg9(op);
  std::uint32_t res;
  int ones;
  if (Signed) {
    res = std::uint32_t(std::int32_t(std::int16_t(s)) * std::int32_t(std::int16_t(r_[dn])));
    // Counts the places where neighbouring bits differ, with a 0 taken below bit 0. 0xFFFF gives
    // 1, so 36 idle cycles; 0x5555 gives 16, so 66.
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
inline int Core::divu_cycles(std::uint32_t dividend, std::uint16_t divisor) {
  // A high word not below the divisor means a quotient over 16 bits, so the loop never runs.
  if ((dividend >> 16) >= divisor) return 10;
  int mcycles = 38;
  std::uint32_t hdivisor = std::uint32_t(divisor) << 16;
  for (int i = 0; i < 15; ++i) {
    std::uint32_t temp = dividend;
    dividend <<= 1;
    // The bit shifted out makes the remainder larger than any divisor, so it is subtracted without
    // comparing; unsigned wraparound gives the right difference.
    if (temp & 0x80000000u) {
      dividend -= hdivisor;
    } else {
      mcycles += 2;
      if (dividend >= hdivisor) {
        dividend -= hdivisor;
        // A step thus adds 0, 1 or 2, and the result lies between 76 and 136 cycles.
        mcycles--;
      }
    }
  }
  return mcycles * 2;
}

inline int Core::divs_cycles(std::int32_t dividend, std::int16_t divisor) {
  int mcycles = 6;
  if (dividend < 0) mcycles++;
  // Negated as unsigned, since -2^31 has no positive int32_t.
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
    // Tests quotient bits 15 to 1; bit 0 costs nothing. For 100 / 7 the quotient 14 has 12 zeros
    // there: 6 + 55 - 1 + 12 = 72, so 144 cycles.
    if (!(aquot & 0x8000)) mcycles++;
    aquot <<= 1;
  }
  return mcycles * 2;
}

template <bool Signed>
inline void Core::op_div(std::uint32_t op) {
  Loc src = ea<2>(mode_of(op), reg_of(op));
  std::uint32_t s = get<2>(src);
  int dn = reg9(op);
  std::uint32_t dividend = r_[dn];
  // Must come before the divisions below, which are undefined for a zero divisor.
  if (s == 0) {
    sr_ &= std::uint16_t(~(flag_c | flag_v | flag_z | flag_n));
    idle(4);
    prefetch();
    exception(vec_zero_divide, pc_ - 4);
    return;
  }
  if (Signed) {
    // In 64 bits, because -2^31 / -1 overflows 32; the range check then catches it.
    std::int64_t q = std::int64_t(std::int32_t(dividend)) / std::int16_t(s);
    std::int64_t rem = std::int64_t(std::int32_t(dividend)) % std::int16_t(s);
    idle(divs_cycles(std::int32_t(dividend), std::int16_t(s)) - 4);
    // Still needed after the timing's own overflow test, which looks at magnitudes: 32768 / 1 is
    // timed in full but does not fit. The register and X stay as they were.
    if (q < -32768 || q > 32767) {
      sr_ = std::uint16_t((sr_ & ~(flag_c | flag_z | flag_n)) | flag_v | flag_n);
    } else {
      // The remainder takes the dividend's sign: -7 / 2 gives quotient -3 and remainder -1, stored
      // as 0xFFFFFFFD.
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

}  // namespace m68k
