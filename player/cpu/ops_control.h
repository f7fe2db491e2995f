// Program control: Bcc, BRA and BSR, DBcc (each instantiated per condition), Scc, JMP, JSR, RTS,
// RTR and NOP.
#pragma once

#include <cstdint>

#include "core_addressing.h"
#include "core_status.h"

namespace m68k {

// JMP/JSR take a one-word extension straight from irc without refilling the queue.
inline std::uint32_t Core::jump_target(int mode, int reg) {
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
        // Only the high word goes through the queue; the low word is used from irc, so pc_ ends
        // just past the whole address, as JSR's return address needs.
        case 1: {
          std::uint32_t hi = fetch_ext();
          idle(jump_cycles(cls_abs_l));
          return hi << 16 | irc_;
        }
        // pc_ runs two bytes ahead of the word in irc, so pc_ - 2 is the extension word's own
        // address, the base for PC-relative modes.
        case 2: idle(jump_cycles(cls_pc_disp)); return pc_ - 2 + sext(irc_, 2);
        default: {
          idle(jump_cycles(cls_pc_indexed));
          return pc_ - 2 + index_offset(irc_);
        }
      }
  }
}

inline void Core::op_jmp(std::uint32_t op) {
  std::uint32_t t = jump_target(mode_of(op), reg_of(op));
  fault_back_ = (op & 0x3F) == 0x39 ? 4 : 2;
  jump(t);
}

inline void Core::op_jsr(std::uint32_t op) {
  int mode = mode_of(op);
  std::uint32_t t = jump_target(mode, reg_of(op));
  // With the opcode at 0x1000, pc_ is 0x1004: JSR (An) has no extension and returns to 0x1002, a
  // one-word form to 0x1004.
  std::uint32_t ret = mode == 2 ? pc_ - 2 : pc_;
  fault_back_ = mode == 2 ? 2 : 0;
  // An odd target faults before the push, so the stack stays untouched.
  if (t & 1) address_error(t, true, true);
  push32(ret);
  jump(t);
}

template <int Cc>
inline void Core::op_bcc(std::uint32_t op) {
  constexpr int cc = Cc;
  std::uint32_t disp = op & 0xFF;
  std::uint32_t base = pc_ - 2;  // address of the word after the opcode
  if (cc == 1) {                 // BSR
    std::uint32_t ret = disp ? pc_ - 2 : pc_;
    // A zero byte displacement selects the word in irc. For an opcode at 0x1000 base is 0x1002, so
    // a byte of 0xFE (-2) branches back to 0x1000.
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
  // The word displacement must be skipped even when the branch is not taken, or it would run as an
  // opcode.
  if (!disp) fetch_ext();
  prefetch();
}

template <int Cc>
inline void Core::op_dbcc(std::uint32_t op) {
  constexpr int cc = Cc;
  std::uint32_t base = pc_ - 2;
  if (condition(cc)) {
    idle(4);
    fetch_ext();
    prefetch();
    return;
  }
  int r = reg_of(op);
  // Only the low word counts: starting from 3 it branches at 2, 1 and 0, then falls through at
  // 0xFFFF.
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

inline void Core::op_scc(std::uint32_t op) {
  bool c = condition((op >> 8) & 15);
  Loc dst = ea<1>(mode_of(op), reg_of(op));
  if (dst.where == Where::DataReg) {
    set_d<1>(dst.value, c ? 0xFF : 0);
    prefetch();
    if (c) idle(2);
    return;
  }
  // The value is dropped; the read is made for its bus access.
  read<1>(dst.value);
  prefetch();
  write<1>(dst.value, c ? 0xFF : 0);
}

inline void Core::op_rts(std::uint32_t) {
  fault_back_ = 2;
  std::uint32_t t = pop32();
  jump(t);
}

inline void Core::op_rtr(std::uint32_t) {
  fault_back_ = 2;
  std::uint32_t ccr = pop16();
  std::uint32_t t = pop32();
  // The flags change only after both pops, but before the jump can fault on its target.
  set_ccr(ccr);
  jump(t);
}

inline void Core::op_nop(std::uint32_t) { prefetch(); }

}  // namespace m68k
