// The run loop: run() is where a faulting access's longjmp lands and the address error's frame
// is built; loop() calls handlers straight from the decode table while no event is due;
// slow_step() takes one event (halt, trace, interrupt, STOP) or one instruction under trace.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "core_exceptions.h"
#include "core_status.h"

namespace m68k {

inline std::uint64_t Core::run(std::uint64_t budget) {
  const std::uint64_t begin = cycles_;
  run_target_ = cycles_ + budget;
  update_events();
  events_deferred_ = false;
  if (setjmp(fault_jmp_) != 0) {
    // A bus access of the current instruction or exception faulted.
    if (in_group0_) {
      halted_ = true;  // a fault while stacking a fault: the chip stops until reset
      in_group0_ = false;
    } else {
      address_error_exception();
    }
    update_events();
  }
  loop();
  events_deferred_ = true;
  return cycles_ - begin;
}

// Kept apart from run(): a function that calls setjmp is optimised with every value in
// memory, which would slow the whole interpreter loop.
void Core::loop() {
  const Handler* table = table_;
  for (;;) {
    while (cycles_ < fast_target_) {
      std::uint32_t op = ir_;
      table[op](*this, op);
    }
    if (cycles_ >= run_target_) return;
    slow_step();
  }
}

inline void Core::slow_step() {
  if (halted_) {
    cycles_ = cycles_ + 4 > run_target_ ? cycles_ + 4 : run_target_;
    return;
  }
  if (trace_pending_) {
    trace_pending_ = false;
    idle(4);
    std::uint32_t ret = resume_pc();
    stopped_ = false;
    exception(vec_trace, ret);
  } else if (irq_level_ > int((sr_ & sr_mask) >> 8) || (irq_level_ == 7 && !nmi_seen_)) {
    // Level 7 is edge-triggered: it interrupts once per assertion.
    nmi_seen_ = irq_level_ == 7;
    interrupt(irq_level_);
  } else if (stopped_) {
    // Nothing can wake the processor before the run ends (the interrupt level changes only
    // between runs): idle in steps of 4 straight to the end.
    if (sleep_in_one_go_)
      cycles_ += (run_target_ - cycles_ + 3) / 4 * 4;
    else
      idle(4);
  } else {
    bool tracing = sr_ & sr_t;
    not_executed_ = false;
    std::uint32_t op = ir_;
    table_[op](*this, op);
    // An instruction that was never executed (illegal, privileged) is not traced.
    if (tracing && !not_executed_) trace_pending_ = true;
  }
  update_events();
}

}  // namespace m68k
