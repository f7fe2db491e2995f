// The core's side of the bus: operand reads and writes (mapped RAM and ROM directly, the rest
// through the Bus), the two-word prefetch queue and its refills, the stack's pushes and pops, and
// an address error's bookkeeping up to the longjmp back to run(). Each access adds its own 4
// cycles here, where it happens, so the instructions count only their internal cycles.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "core.h"

namespace m68k {

// Every bus access, operand or prefetch, takes 4 cycles; a long operand is two of them.
inline constexpr int bus_cycles = 4;
constexpr int access_cycles(int size) { return size == 4 ? 2 * bus_cycles : bus_cycles; }

inline void Core::address_error(std::uint32_t address, bool read, bool program) {
  std::uint16_t fc = std::uint16_t((supervisor() ? 4 : 0) | (program ? 2 : 1));
  fault_address_ = address;
  fault_status_ = std::uint16_t((ir_ & 0xFFE0) | (read ? 0x10 : 0) | fc);
  fault_pc_ = pc_ - fault_back_;
  fault_ir_ = ir_;
  if (undo_reg_ >= 0) r_[size_t(undo_reg_)] -= 4;
  undo_reg_ = -1;
  idle(4);  // the aborted access still takes its bus cycle
  std::longjmp(fault_jmp_, 1);
}

// Word accesses are even by the time they get here; the mask keeps the bus's promise of
// even word addresses even for a state loaded with an odd PC.
// Mapped RAM is big-endian: one 16-bit load and a byte swap instead of two byte loads.
inline std::uint16_t Core::raw_read16(std::uint32_t a) {
  a &= 0xFFFFFE;
  if (a < ram_.size()) [[likely]] {
    std::uint16_t w;
    std::memcpy(&w, ram_.data() + a, 2);
    return __builtin_bswap16(w);
  }
  if (a - rom_base_ < rom_.size()) {
    std::uint16_t w;
    std::memcpy(&w, rom_.data() + (a - rom_base_), 2);
    return __builtin_bswap16(w);
  }
  return bus_.read16(a);
}

// True when both words of a long at `a` are mapped RAM, so one bounds check serves both.
// The RAM span is even-sized and at most 24 bits, so the second word cannot wrap.
inline bool Core::long_in_ram(std::uint32_t a) const { return (a & 0xFFFFFE) + 2 < ram_.size(); }

inline std::uint32_t Core::raw_read32(std::uint32_t a) {
  if (long_in_ram(a)) [[likely]] {
    std::uint32_t w;
    std::memcpy(&w, ram_.data() + (a & 0xFFFFFE), 4);
    return __builtin_bswap32(w);
  }
  return std::uint32_t(raw_read16(a)) << 16 | raw_read16(a + 2);
}

inline void Core::raw_write32(std::uint32_t a, std::uint32_t v) {
  if (long_in_ram(a) && !watched(a & 0xFFFFFE, 4)) [[likely]] {
    std::uint32_t w = __builtin_bswap32(v);
    std::memcpy(ram_.data() + (a & 0xFFFFFE), &w, 4);
    return;
  }
  raw_write16(a, std::uint16_t(v >> 16));
  raw_write16(a + 2, std::uint16_t(v));
}

inline std::uint8_t Core::raw_read8(std::uint32_t a) {
  a &= 0xFFFFFF;
  if (a < ram_.size()) [[likely]]
    return ram_[a];
  if (a - rom_base_ < rom_.size()) return rom_[a - rom_base_];
  return bus_.read8(a);
}

inline void Core::raw_write16(std::uint32_t a, std::uint16_t v) {
  a &= 0xFFFFFE;
  if (a < ram_.size() && !watched(a, 2)) [[likely]] {
    std::uint16_t w = __builtin_bswap16(v);
    std::memcpy(ram_.data() + a, &w, 2);
    return;
  }
  bus_.write16(a, v);
}

inline void Core::raw_write8(std::uint32_t a, std::uint8_t v) {
  a &= 0xFFFFFF;
  if (a < ram_.size() && !watched(a, 1)) [[likely]] {
    ram_[a] = v;
    return;
  }
  bus_.write8(a, v);
}

// True when [a, a + n) is mapped RAM at an even address (no fault, no bus call, no 24-bit
// wrap possible): the block accesses of MOVEM and the exception stack frames then go
// straight to memory at ram_.data() + a, with their cycles added at once.
inline bool Core::in_even_ram(std::uint32_t a, std::uint32_t n) const {
  return (a & 1) == 0 && std::uint64_t(a) + n <= ram_.size();
}

// The same for writes, which must also keep out of the watched range.
inline bool Core::in_even_ram_to_write(std::uint32_t a, std::uint32_t n) const {
  return in_even_ram(a, n) && !watched(a, n);
}

inline bool Core::watched(std::uint32_t a, std::uint32_t n) const { return a < watch_end_ && a + n > watch_begin_; }

inline std::uint32_t Core::load32(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return __builtin_bswap32(w);
}

inline std::uint16_t Core::load16(const std::uint8_t* p) {
  std::uint16_t w;
  std::memcpy(&w, p, 2);
  return __builtin_bswap16(w);
}

inline void Core::store32(std::uint8_t* p, std::uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

inline void Core::store16(std::uint8_t* p, std::uint16_t v) {
  v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}

// The cycles of an operand access that passed its alignment check, and its bookkeeping: past
// a long access's check, a later fault keeps an (An)+ increment. Accesses made straight to
// mapped memory account for themselves with it too.
template <int S>
inline void Core::accessed() {
  if constexpr (S == 4) undo_reg_ = -1;
  idle(access_cycles(S));
}

// A block of operands of S bytes each, `bytes` long, moved straight to or from mapped memory.
template <int S>
inline void Core::accessed_block(std::uint32_t bytes) {
  if (S == 4 && bytes != 0) undo_reg_ = -1;
  idle(int(bytes * (bus_cycles / 2)));  // a bus access per word
}

// `program`: a PC-relative operand, whose faults report program space.
template <int S>
inline std::uint32_t Core::read(std::uint32_t a, bool program) {
  if (S != 1 && (a & 1)) address_error(a, true, program);
  accessed<S>();
  if constexpr (S == 1)
    return raw_read8(a);
  else if constexpr (S == 2)
    return raw_read16(a);
  else
    return raw_read32(a);
}

template <int S>
inline void Core::write(std::uint32_t a, std::uint32_t v) {
  if (S != 1 && (a & 1)) address_error(a, false, false);
  accessed<S>();
  if constexpr (S == 1)
    raw_write8(a, std::uint8_t(v));
  else if constexpr (S == 2)
    raw_write16(a, std::uint16_t(v));
  else
    raw_write32(a, v);
}

// Next extension word: taken from irc, which is refilled from pc_.
inline std::uint16_t Core::fetch_ext() {
  std::uint16_t w = irc_;
  idle(bus_cycles);
  irc_ = raw_read16(pc_);
  pc_ += 2;
  return w;
}

// Extension words a handler took straight from mapped RAM at pc_: the cycles and the queue
// position fetch_ext() would have left.
inline void Core::fetched_from_ram(int words) {
  pc_ += 2 * std::uint32_t(words);
  idle(bus_cycles * words);
}

inline std::uint32_t Core::fetch_ext32() {
  std::uint32_t hi = fetch_ext();
  return hi << 16 | fetch_ext();
}

// The last prefetch of an instruction: the next opcode moves into ir.
inline void Core::prefetch() {
  ir_ = irc_;
  idle(bus_cycles);
  irc_ = raw_read16(pc_);
  pc_ += 2;
}

// Refills the queue at a new address (branches, jumps, exception handlers).
inline void Core::jump(std::uint32_t target) {
  if (target & 1) address_error(target, true, true);
  jump_even(target);
}

// Branches load the target into the PC before fetching: a fault stacks the target itself.
inline void Core::branch(std::uint32_t target) {
  if (target & 1) {
    fault_back_ = pc_ - target;
    address_error(target, true, true);
  }
  jump_even(target);
}

inline void Core::jump_even(std::uint32_t target, int gap) {
  if (long_in_ram(target)) [[likely]] {
    std::uint32_t both = raw_read32(target);
    idle(2 * bus_cycles + gap);
    ir_ = std::uint16_t(both >> 16);
    irc_ = std::uint16_t(both);
    pc_ = target + 4;
    return;
  }
  // Returns from interrupts land in the ROM's idle loop: both words from there at once too.
  // The ROM is even-sized and ends within 24 bits, so its second word cannot wrap either.
  if (const std::uint32_t r = (target & 0xFFFFFE) - rom_base_; std::size_t(r) + 2 < rom_.size()) {
    const std::uint32_t both = load32(rom_.data() + r);
    idle(2 * bus_cycles + gap);
    ir_ = std::uint16_t(both >> 16);
    irc_ = std::uint16_t(both);
    pc_ = target + 4;
    return;
  }
  jump_through_bus(target, gap);
}

// Through the bus the two fetches stay apart, each with its own cycles. Out of line and a
// branch's last action: the inlined paths above call nothing.
void Core::jump_through_bus(std::uint32_t target, int gap) {
  idle(bus_cycles);
  ir_ = raw_read16(target);
  idle(bus_cycles + gap);
  irc_ = raw_read16(target + 2);
  pc_ = target + 4;
}

// Exception and interrupt entry refill the queue with two idle cycles between the fetches.
inline void Core::jump_exception(std::uint32_t target) {
  if (target & 1) address_error(target, true, true);
  jump_even(target, 2);
}

inline void Core::push16(std::uint32_t v) {
  r_[15] -= 2;
  write<2>(r_[15], v);
}

inline void Core::push32(std::uint32_t v) {
  r_[15] -= 4;
  write<4>(r_[15], v);
}

inline std::uint32_t Core::pop16() {
  std::uint32_t v = read<2>(r_[15]);
  r_[15] += 2;
  return v;
}

inline std::uint32_t Core::pop32() {
  std::uint32_t v = read<4>(r_[15]);
  r_[15] += 4;
  return v;
}

}  // namespace m68k
