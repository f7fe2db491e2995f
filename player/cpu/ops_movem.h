// MOVEM: blocks of registers to and from memory, instantiated per addressing class. Blocks wholly
// in mapped RAM go straight to memory; the rest goes through the bus, out of line.
#pragma once

#include <cstdint>

#include "core_addressing.h"

namespace m68k {

// Instantiated per addressing class: interrupt handlers save and restore registers with it
// at every interrupt. Blocks wholly in mapped RAM go straight to memory; the rest, through
// the bus, is out of line.
template <int S, bool ToMem, int Cls>
inline void Core::op_movem(std::uint32_t op) {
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
inline void Core::movem_general(std::uint32_t op) {
  movem_listed<S, ToMem, Cls>(op, fetch_ext());
}

template <int S, bool ToMem, int Cls>
inline void Core::movem_listed(std::uint32_t op, std::uint16_t list) {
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
void Core::movem_predecrement_through_bus(std::uint32_t list, int reg) {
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
void Core::movem_through_bus(std::uint32_t list, std::uint32_t a, int postincrement) {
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

}  // namespace m68k
