// Effective addresses: every timing and fault fact of each addressing class in one place, then
// the decoding of an opcode's mode and register into an operand's location (extension words,
// (An)+ and -(An) steps), the operand's read and write, and a control instruction's address.
#pragma once

#include <cstdint>

#include "core_bus.h"

namespace m68k {

// The cycles and address-error bookkeeping of each addressing class, in one place: ea() and
// every handler that works out an address by itself take them from here.

// Addressing classes: modes 0-6, then mode 7 by register (7 + r). The decode table picks one
// handler instantiation per class, so a class known at compile time folds these facts away.
enum AddrClass : int {
  cls_dn,
  cls_an,
  cls_ind,         // (An)
  cls_postinc,     // (An)+
  cls_predec,      // -(An)
  cls_disp,        // (d16,An)
  cls_indexed,     // (d8,An,Xn)
  cls_abs_w,       // (xxx).w
  cls_abs_l,       // (xxx).l
  cls_pc_disp,     // (d16,PC)
  cls_pc_indexed,  // (d8,PC,Xn)
  cls_imm,         // #data
};
constexpr int class_of(int mode, int reg) { return mode < 7 ? mode : 7 + reg; }
constexpr int class_mode(int cls) { return cls < 7 ? cls : 7; }
constexpr bool is_indexed(int cls) { return cls == cls_indexed || cls == cls_pc_indexed; }

// Internal cycles of an operand's address: -(An) decrements first, the indexed modes add the
// index register.
constexpr int ea_cycles(int cls) { return cls == cls_predec || is_indexed(cls) ? 2 : 0; }
// LEA and PEA spend longer on an indexed address than an operand access does; MOVEM, which
// walks its block by itself, spends an operand's.
constexpr int lea_cycles(int cls) { return is_indexed(cls) ? 4 : 0; }
constexpr int movem_cycles(int cls) { return is_indexed(cls) ? ea_cycles(cls) : 0; }
// JMP and JSR form the target from irc without a refill: the one-word modes take 2 cycles,
// the indexed ones 6, (An) and (xxx).l none.
constexpr int jump_cycles(int cls) {
  return is_indexed(cls) ? 6 : cls == cls_disp || cls == cls_abs_w || cls == cls_pc_disp ? 2 : 0;
}

// Extension words an operand of `size` bytes takes from the queue.
constexpr int ext_words(int cls, int size) {
  switch (cls) {
    case cls_disp:
    case cls_indexed:
    case cls_abs_w:
    case cls_pc_disp:
    case cls_pc_indexed: return 1;
    case cls_abs_l: return 2;
    case cls_imm: return size == 4 ? 2 : 1;
    default: return 0;
  }
}

// How far the stacked PC of an address error lags the next prefetch address when a source
// operand's access faults: the microcode updates its PC at different points per mode. A
// register or immediate operand cannot fault.
constexpr std::uint32_t fault_lag(int cls, int size) {
  switch (cls) {
    case cls_predec: return size == 4 ? 2 : 0;
    case cls_disp:
    case cls_indexed:
    case cls_pc_disp:
    case cls_pc_indexed: return 4;
    default: return 2;
  }
}
// The same for MOVE's destination, whose address is formed after the source is read:
// (An) and (An)+ fault before the PC moves on.
constexpr std::uint32_t move_dest_fault_lag(int mode) { return mode == cls_ind || mode == cls_postinc ? 0 : 2; }

// Index register (word or long) plus 8-bit displacement of a brief extension word.
inline std::uint32_t Core::index_offset(std::uint16_t ext) const {
  std::uint32_t x = r_[(ext >> 12) & 15];
  if (!(ext & 0x800)) x = sext(x, 2);
  return x + sext(ext & 0xFF, 1);
}

inline std::uint32_t Core::index_address(std::uint32_t base) { return base + index_offset(fetch_ext()); }

// Decodes mode/reg for an operand of S bytes, fetching extension words and applying
// (An)+ / -(An); byte steps of A7 keep the stack word-aligned.
template <int S>
inline Loc Core::ea(int mode, int reg) {
  switch (mode) {
    case 0: return {Where::DataReg, std::uint32_t(reg)};
    case 1: return {Where::AddrReg, std::uint32_t(reg + 8)};
    case 2: fault_back_ = fault_lag(cls_ind, S); return {Where::Memory, r_[8 + reg]};
    case 3: {
      fault_back_ = fault_lag(cls_postinc, S);
      std::uint32_t a = r_[8 + reg];
      if (S == 4) undo_reg_ = 8 + reg;
      r_[8 + reg] += (S == 1 && reg == 7) ? 2 : S;
      return {Where::Memory, a};
    }
    case 4: {
      fault_back_ = fault_lag(cls_predec, S);
      idle(ea_cycles(cls_predec));
      r_[8 + reg] -= (S == 1 && reg == 7) ? 2 : S;
      return {Where::Memory, r_[8 + reg]};
    }
    case 5: {
      std::uint32_t a = r_[8 + reg] + sext(fetch_ext(), 2);
      fault_back_ = fault_lag(cls_disp, S);
      return {Where::Memory, a};
    }
    case 6: {
      idle(ea_cycles(cls_indexed));
      std::uint32_t a = index_address(r_[8 + reg]);
      fault_back_ = fault_lag(cls_indexed, S);
      return {Where::Memory, a};
    }
    default:
      switch (reg) {
        case 0: {
          std::uint32_t a = sext(fetch_ext(), 2);
          fault_back_ = fault_lag(cls_abs_w, S);
          return {Where::Memory, a};
        }
        case 1: {
          std::uint32_t a = fetch_ext32();
          fault_back_ = fault_lag(cls_abs_l, S);
          return {Where::Memory, a};
        }
        case 2: {
          std::uint32_t base = pc_ - 2;
          std::uint32_t a = base + sext(fetch_ext(), 2);
          fault_back_ = fault_lag(cls_pc_disp, S);
          return {Where::Memory, a, true};
        }
        case 3: {
          idle(ea_cycles(cls_pc_indexed));
          std::uint32_t a = index_address(pc_ - 2);
          fault_back_ = fault_lag(cls_pc_indexed, S);
          return {Where::Memory, a, true};
        }
        default: {
          std::uint32_t v = S == 4 ? fetch_ext32() : fetch_ext();
          return {Where::Immediate, v & mask_of(S)};
        }
      }
  }
}

template <int S>
inline std::uint32_t Core::get(const Loc& l) {
  switch (l.where) {
    case Where::DataReg:
    case Where::AddrReg: return r_[l.value] & mask_of(S);
    case Where::Memory: return read<S>(l.value, l.program);
    default: return l.value;
  }
}

template <int S>
inline void Core::put(const Loc& l, std::uint32_t v) {
  if (l.where == Where::Memory) {
    write<S>(l.value, v);
  } else {
    std::uint32_t& r = r_[l.value];
    r = (r & ~mask_of(S)) | (v & mask_of(S));
  }
}

template <int S>
inline void Core::set_d(int reg, std::uint32_t v) {
  r_[reg] = (r_[reg] & ~mask_of(S)) | (v & mask_of(S));
}

// The address a control instruction (LEA, PEA, JMP, JSR, MOVEM) refers to. No operand
// access and no internal cycles: each caller adds its own.
inline std::uint32_t Core::control_address(int mode, int reg) {
  switch (mode) {
    case 2: return r_[8 + reg];
    case 5: return r_[8 + reg] + sext(fetch_ext(), 2);
    case 6: return index_address(r_[8 + reg]);
    default:
      switch (reg) {
        case 0: return sext(fetch_ext(), 2);
        case 1: return fetch_ext32();
        case 2: {
          std::uint32_t base = pc_ - 2;
          return base + sext(fetch_ext(), 2);
        }
        default: return index_address(pc_ - 2);
      }
  }
}

}  // namespace m68k
