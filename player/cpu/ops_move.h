// Data movement: MOVE (instantiated per source class and destination mode, with shortcuts for its
// most frequent forms), MOVEA, MOVEQ, MOVEP, LEA, PEA, LINK, UNLK, SWAP and EXG.
#pragma once

#include <cstdint>
#include <utility>

#include "core_addressing.h"
#include "core_status.h"

namespace m68k {

// MOVE to memory sets the flags before writing, and a faulting write stacks them. A long
// MOVE sets them in steps, so a fault shows an intermediate CCR: N and Z from one word
// (V and C cleared, or kept from a register to a displaced or indexed address), or nothing
// yet from a register to (An) or (An)+.
template <int S>
inline void Core::move_write(std::uint32_t a, std::uint32_t v, Early early) {
  if (S != 4) {
    flags_logic<S>(v);
  } else if (early != Early::None) {
    std::uint16_t vc = sr_ & (flag_v | flag_c);
    flags_logic<2>(early == Early::LowNZ ? v : v >> 16);
    if (early == Early::HighNZKeepVC) sr_ |= vc;
  }
  write<S>(a, v);
  if (S == 4) flags_logic<4>(v);
}

// Instantiated per source and destination mode: the addressing switches fold away on the
// most frequent instruction.
template <int S, int SrcCls, int DstMode>
inline void Core::op_move(std::uint32_t op) {
  if constexpr (DstMode == cls_dn &&
                (SrcCls == cls_ind || SrcCls == cls_postinc || SrcCls == cls_disp || SrcCls == cls_indexed)) {
    // From RAM to a data register: no device can see the read, so it is made first, and the
    // queue refills after, with the cycles ea() and read() give. Only the refills may reach
    // the bus; everything else is out of line.
    const int sreg = reg_of(op);
    std::uint32_t a = r_[8 + sreg];
    if (SrcCls == cls_disp) a += sext(irc_, 2);
    if (SrcCls == cls_indexed) a += index_offset(irc_);
    const std::uint32_t at = a & 0xFFFFFF;
    if ((S == 1 || !(a & 1)) && at + S <= ram_.size()) [[likely]] {
      const std::uint8_t* const p = ram_.data() + at;
      const std::uint32_t v = S == 1 ? *p : S == 2 ? load16(p) : load32(p);
      if (SrcCls == cls_postinc) r_[8 + sreg] += an_step(S, sreg);
      fault_back_ = fault_lag(SrcCls, S);
      flags_logic<S>(v);
      set_d<S>(reg9(op), v);
      idle(ea_cycles(SrcCls));
      static_assert(ext_words(SrcCls, S) <= 1);
      if (ext_words(SrcCls, S) == 1) fetch_ext();
      accessed<S>();
      prefetch();
      return;
    }
    return out_of_line<&Core::move_general<S, SrcCls, DstMode>>(op);
  }
  if constexpr (DstMode == 7 && (SrcCls == cls_dn || SrcCls == cls_imm) && S != 4) {
    // A register or an immediate to an absolute short address (a device register, mostly):
    // the queue's refills before the write come straight from RAM, so that only the write
    // and the last prefetch may reach the bus.
    constexpr int refills = ext_words(SrcCls, S) + ext_words(cls_abs_w, S);
    const std::uint32_t at = pc_ & 0xFFFFFE;
    if (reg9(op) != 0 || at + 2 * refills > ram_.size()) [[unlikely]]
      return out_of_line<&Core::move_general<S, SrcCls, DstMode>>(op);
    const std::uint8_t* const q = ram_.data() + at;
    std::uint32_t v, a;
    if (SrcCls == cls_imm) {
      v = irc_ & mask_of(S);
      a = sext(load16(q), 2);
      irc_ = load16(q + 2);
    } else {
      v = r_[reg_of(op)] & mask_of(S);
      a = sext(irc_, 2);
      irc_ = load16(q);
    }
    fetched_from_ram(refills);
    fault_back_ = move_dest_fault_lag(cls_abs_w);
    move_write<S>(a, v);
    prefetch();
    return;
  }
  move_general<S, SrcCls, DstMode>(op);
}

template <int S, int SrcCls, int DstMode>
inline void Core::move_general(std::uint32_t op) {
  Loc src = ea<S>(class_mode(SrcCls), class_reg(SrcCls, op));
  std::uint32_t v = get<S>(src);
  int dreg = reg9(op);
  switch (DstMode) {
    case 0:
      flags_logic<S>(v);
      set_d<S>(dreg, v);
      prefetch();
      return;
    case 2:
      fault_back_ = move_dest_fault_lag(cls_ind);
      move_write<S>(r_[8 + dreg], v, src.where == Where::Memory ? Early::LowNZ : Early::None);
      prefetch();
      return;
    case 3:
      fault_back_ = move_dest_fault_lag(cls_postinc);
      move_write<S>(r_[8 + dreg], v, src.where == Where::Memory ? Early::LowNZ : Early::None);
      r_[8 + dreg] += an_step(S, dreg);
      prefetch();
      return;
    case 4: {
      std::uint32_t a = r_[8 + dreg] - an_step(S, dreg);
      if (S == 4) {
        // The next word is fetched before the write, but the opcode moves on only
        // after it; the long goes out low word first.
        std::uint16_t next = irc_;
        fetch_ext();
        fault_back_ = move_dest_fault_lag(cls_predec);
        flags_logic<2>(v >> 16);
        if (a & 1) address_error(a + 2, false, false);
        write<S>(a, v);
        flags_logic<4>(v);
        r_[8 + dreg] = a;
        ir_ = next;
        return;
      }
      // Word and byte: the next opcode is fetched before the write.
      flags_logic<S>(v);
      prefetch();
      fault_back_ = move_dest_fault_lag(cls_predec);
      r_[8 + dreg] = a;
      write<S>(a, v);
      return;
    }
    case 5: {
      std::uint32_t a = r_[8 + dreg] + sext(fetch_ext(), 2);
      fault_back_ = move_dest_fault_lag(cls_disp);
      move_write<S>(a, v, src.where == Where::Memory ? Early::HighNZ : Early::HighNZKeepVC);
      prefetch();
      return;
    }
    case 6: {
      idle(ea_cycles(cls_indexed));
      std::uint32_t a = index_address(r_[8 + dreg]);
      fault_back_ = move_dest_fault_lag(cls_indexed);
      move_write<S>(a, v, src.where == Where::Memory ? Early::HighNZ : Early::HighNZKeepVC);
      prefetch();
      return;
    }
    default:
      if (dreg == 0) {
        std::uint32_t a = sext(fetch_ext(), 2);
        fault_back_ = move_dest_fault_lag(cls_abs_w);
        move_write<S>(a, v);
        prefetch();
      } else if (src.where == Where::Memory) {
        // After a memory read the low address word is used straight from irc and
        // refilled only after the write.
        std::uint32_t a = std::uint32_t(fetch_ext()) << 16 | irc_;
        fault_back_ = move_dest_fault_lag(cls_abs_l);
        move_write<S>(a, v, Early::LowNZ);
        fetch_ext();
        prefetch();
      } else {
        std::uint32_t a = fetch_ext32();
        fault_back_ = move_dest_fault_lag(cls_abs_l);
        move_write<S>(a, v);
        prefetch();
      }
      return;
  }
}

template <int S>
inline void Core::op_movea(std::uint32_t op) {
  Loc src = ea<S>(mode_of(op), reg_of(op));
  r_[8 + reg9(op)] = sext(get<S>(src), S);
  prefetch();
}

inline void Core::op_moveq(std::uint32_t op) {
  std::uint32_t v = sext(op & 0xFF, 1);
  r_[reg9(op)] = v;
  flags_logic<4>(v);
  prefetch();
}

inline void Core::op_swap(std::uint32_t op) {
  std::uint32_t& d = r_[reg_of(op)];
  d = d >> 16 | d << 16;
  flags_logic<4>(d);
  prefetch();
}

inline void Core::op_exg(std::uint32_t op) {
  int x = reg9(op), y = reg_of(op);
  switch ((op >> 3) & 31) {
    case 8: std::swap(r_[x], r_[y]); break;
    case 9: std::swap(r_[8 + x], r_[8 + y]); break;
    default: std::swap(r_[x], r_[8 + y]); break;
  }
  prefetch();
  idle(2);
}

template <int S, bool ToMem>
inline void Core::op_movep(std::uint32_t op) {
  std::uint32_t a = r_[8 + reg_of(op)] + sext(fetch_ext(), 2);
  int dn = reg9(op);
  if (ToMem) {
    std::uint32_t v = r_[dn];
    for (int i = S - 1; i >= 0; --i, a += 2) write<1>(a, v >> (8 * i));
  } else {
    std::uint32_t v = 0;
    for (int i = 0; i < S; ++i, a += 2) v = v << 8 | read<1>(a);
    set_d<S>(dn, v);
  }
  prefetch();
}

template <int Cls>
inline void Core::op_lea(std::uint32_t op) {
  const int mode = class_mode(Cls), reg = class_reg(Cls, op);
  if constexpr (Cls == cls_disp || Cls == cls_pc_disp) {
    // The displacement waits in irc: the register takes the address before the queue refills,
    // so that the refills are the handler's last action.
    r_[8 + reg9(op)] = (Cls == cls_pc_disp ? pc_ - 2 : r_[8 + reg]) + sext(irc_, 2);
    fetch_ext();
    prefetch();
    return;
  }
  r_[8 + reg9(op)] = control_address(mode, reg);
  idle(lea_cycles(Cls));
  prefetch();
}

inline void Core::op_pea(std::uint32_t op) {
  int mode = mode_of(op), reg = reg_of(op);
  std::uint32_t a = control_address(mode, reg);
  idle(lea_cycles(class_of(mode, reg)));
  fault_back_ = 2;
  push32(a);
  prefetch();
}

inline void Core::op_link(std::uint32_t op) {
  int r = reg_of(op);
  std::uint32_t disp = sext(fetch_ext(), 2);
  fault_back_ = 2;
  push32(r_[8 + r]);  // LINK A7 stacks A7's value from before the push
  r_[8 + r] = r_[15];
  r_[15] += disp;
  prefetch();
}

inline void Core::op_unlk(std::uint32_t op) {
  int r = reg_of(op);
  fault_back_ = 0;
  std::uint32_t v = read<4>(r_[8 + r]);
  r_[15] = r_[8 + r] + 4;
  r_[8 + r] = v;
  prefetch();
}

}  // namespace m68k
