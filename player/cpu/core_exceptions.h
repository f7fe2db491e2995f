// Exception processing: the group 1 and 2 frame (traps, illegal and privileged instructions,
// trace, interrupts with their acknowledge), the address error's longer frame, the privilege
// check, and RTE, which unstacks what the frames pushed.
#pragma once

#include <cstdint>

#include "core_bus.h"
#include "core_status.h"

namespace m68k {

// Exception vector numbers.
enum Vector : int {
  vec_address_error = 3,
  vec_illegal = 4,
  vec_zero_divide = 5,
  vec_chk = 6,
  vec_trapv = 7,
  vec_privilege = 8,
  vec_trace = 9,
  vec_line_a = 10,
  vec_line_f = 11,
  vec_spurious = 24,
  vec_trap0 = 32,
};

// Group 1 and 2 exceptions: stack PC and SR, enter supervisor state, load the handler.
inline void Core::exception(int vector, std::uint32_t stacked_pc) {
  std::uint16_t old = sr_;
  set_sr(std::uint16_t((sr_ | sr_s) & ~sr_t));
  trace_pending_ = false;
  push_frame(stacked_pc, old);
  std::uint32_t handler = read<4>(std::uint32_t(vector) * 4);
  jump_exception(handler);
}

// The six bytes of a group 1 or 2 exception's frame: the PC's two words, then the status.
inline void Core::push_frame(std::uint32_t pc, std::uint16_t sr) {
  if (in_even_ram_to_write(r_[15] - 6, 6)) [[likely]] {
    r_[15] -= 6;
    std::uint8_t* const p = ram_.data() + r_[15];
    store16(p, sr);
    store32(p + 2, pc);
    accessed<4>();
    accessed<2>();
    return;
  }
  push32(pc);
  push16(sr);
}

// Illegal, line A/F and privilege violation: the instruction never ran, so the stacked PC
// is its own address.
void Core::exception_before(int vector) {
  idle(4);
  exception(vector, pc_ - 4);
}

inline void Core::address_error_exception() {
  in_group0_ = true;
  std::uint16_t old = sr_;
  set_sr(std::uint16_t((sr_ | sr_s) & ~sr_t));
  trace_pending_ = false;
  stopped_ = false;
  idle(8);
  push32(fault_pc_);
  push16(old);
  push16(fault_ir_);
  push32(fault_address_);
  push16(fault_status_);
  std::uint32_t handler = read<4>(vec_address_error * 4);
  jump_exception(handler);
  in_group0_ = false;
}

// Where execution resumes: STOP leaves pc_ on the next instruction without refilling.
inline std::uint32_t Core::resume_pc() const { return stopped_ ? pc_ : pc_ - 4; }

inline void Core::interrupt(int level) {
  std::uint32_t resume_pc = this->resume_pc();
  stopped_ = false;
  std::uint16_t old = sr_;
  set_sr_only(std::uint16_t(((sr_ | sr_s) & ~sr_t & ~sr_mask) | (level << 8)));
  trace_pending_ = false;
  idle(14);  // internal cycles plus the acknowledge cycle
  // The devices drop their request as they are acknowledged; the events are worked out
  // after the whole exception, in slow_step(), not for each change of the level.
  events_deferred_ = true;
  int vector = bus_.acknowledge_interrupt(level);
  events_deferred_ = false;
  if (vector == Bus::autovector) vector = vec_spurious + level;
  vector &= 0xFF;
  push_frame(resume_pc, old);
  std::uint32_t handler = read<4>(std::uint32_t(vector) * 4);
  jump_exception(handler);
}

inline bool Core::privileged() {
  if (supervisor()) return true;
  exception_before(vec_privilege);
  return false;
}

inline void Core::op_rte(std::uint32_t) {
  if (!privileged()) return;
  fault_back_ = 2;
  if (!in_even_ram(r_[15], 6)) [[unlikely]]
    return rte_through_bus();
  const std::uint8_t* const p = ram_.data() + r_[15];
  const std::uint32_t sr = load16(p), t = load32(p + 2);
  r_[15] += 6;
  accessed<2>();
  accessed<4>();
  set_sr(std::uint16_t(sr));
  jump(t);
}

// Out of line: the return through RAM makes no call before its status change and jump.
void Core::rte_through_bus() {
  const std::uint32_t sr = pop16();
  const std::uint32_t t = pop32();
  set_sr(std::uint16_t(sr));
  jump(t);
}

}  // namespace m68k
