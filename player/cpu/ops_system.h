// System control: ANDI, ORI and EORI to CCR and SR, MOVE to and from SR and to CCR, MOVE USP,
// RESET and STOP, and the instructions that trap: TRAP, TRAPV, CHK, ILLEGAL and the line A and
// line F opcodes.
#pragma once

#include <cstdint>

#include "core_addressing.h"
#include "core_exceptions.h"
#include "core_status.h"

namespace m68k {

inline void Core::op_illegal(std::uint32_t) {
  not_executed_ = true;
  exception_before(vec_illegal);
}

inline void Core::op_line_a(std::uint32_t) {
  not_executed_ = true;
  exception_before(vec_line_a);
}

inline void Core::op_line_f(std::uint32_t) {
  not_executed_ = true;
  exception_before(vec_line_f);
}

// ANDI/ORI/EORI to CCR and SR.
template <Core::Alu A, bool Sr>
inline void Core::op_alu_sr(std::uint32_t) {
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

inline void Core::op_trap(std::uint32_t op) {
  idle(4);
  exception(vec_trap0 + int(op & 15), pc_ - 2);
}

inline void Core::op_trapv(std::uint32_t) {
  prefetch();
  if (flag(flag_v)) exception(vec_trapv, pc_ - 4);
}

inline void Core::op_reset(std::uint32_t) {
  if (!privileged()) return;
  bus_.reset_devices();
  idle(128);
  prefetch();
}

inline void Core::op_stop(std::uint32_t) {
  if (!privileged()) return;
  // The new status comes straight from irc; pc_ already points past the instruction.
  set_sr(irc_);
  idle(4);
  stopped_ = true;
  update_events();
}

inline void Core::op_move_usp(std::uint32_t op) {
  if (!privileged()) return;
  int r = reg_of(op);
  if (op & 8)
    r_[8 + r] = other_sp_;
  else
    other_sp_ = r_[8 + r];
  prefetch();
}

inline void Core::op_move_from_sr(std::uint32_t op) {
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
inline void Core::op_move_to_sr(std::uint32_t op) {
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

inline void Core::op_chk(std::uint32_t op) {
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

}  // namespace m68k
