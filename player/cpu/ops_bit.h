// Bit operations: BTST, BCHG, BCLR and BSET, the bit number immediate or in a register,
// instantiated per addressing class.
#pragma once

#include <cstdint>

#include "core_addressing.h"
#include "core_status.h"

namespace m68k {

template <Core::BitOp Kind>
inline std::uint32_t Core::bit_change(std::uint32_t v, std::uint32_t b) {
  switch (Kind) {
    case BitOp::Test: return v;
    case BitOp::Change: return v ^ b;
    case BitOp::Clear: return v & ~b;
    case BitOp::Set: return v | b;
  }
  return v;
}

template <Core::BitOp Kind, bool Imm, int Cls>
inline void Core::op_bit(std::uint32_t op) {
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

template <Core::BitOp Kind, bool Imm, int Cls>
inline void Core::bit_general(std::uint32_t op) {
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

}  // namespace m68k
