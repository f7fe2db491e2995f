// The MC68901 multi-function peripheral as the ST wires it: four timers on a 2.4576 MHz clock,
// sixteen interrupt channels with enable, pending, in-service and mask registers, the vector
// register, and the general-purpose input lines with their active-edge register. The USART
// registers only hold what is written. Time is given in CPU cycles on every call.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

class Mfp {
 public:
  static constexpr std::uint32_t clock_hz = 2'457'600;
  static constexpr std::uint64_t never = UINT64_MAX;

  // Register numbers: the register at $FFFA01 + 2 * number.
  enum Reg : int {
    gpip,
    aer,
    ddr,
    iera,
    ierb,
    ipra,
    iprb,
    isra,
    isrb,
    imra,
    imrb,
    vr,
    tacr,
    tbcr,
    tcdcr,
    tadr,
    tbdr,
    tcdr,
    tddr,
    scr,
    ucr,
    rsr,
    tsr,
    udr,
    register_count
  };
  // Interrupt channels of the timers.
  static constexpr int timer_a_channel = 13;
  static constexpr int timer_b_channel = 8;
  static constexpr int timer_c_channel = 5;
  static constexpr int timer_d_channel = 4;

  explicit Mfp(std::uint64_t cpu_hz) : cpu_hz_(cpu_hz) {}

  void reset(std::uint64_t now);
  // Interrupt handlers read and write the interrupt registers at every interrupt, so those
  // accesses are answered inline; the timers' registers are worked out out of line.
  std::uint8_t read(int reg, std::uint64_t now) {
    if (reg >= tadr && reg <= tddr) return read_counter(reg, now);
    advance(now);
    return held(reg);
  }
  // What a register other than a timer's counter holds, without bringing the timers up to date.
  std::uint8_t held(int reg) const {
    switch (reg) {
      case gpip: return std::uint8_t((inputs_ & ~ddr_) | (gpip_out_ & ddr_));
      case aer: return aer_;
      case ddr: return ddr_;
      case iera: return std::uint8_t(ier_ >> 8);
      case ierb: return std::uint8_t(ier_);
      case ipra: return std::uint8_t(ipr_ >> 8);
      case iprb: return std::uint8_t(ipr_);
      case isra: return std::uint8_t(isr_ >> 8);
      case isrb: return std::uint8_t(isr_);
      case imra: return std::uint8_t(imr_ >> 8);
      case imrb: return std::uint8_t(imr_);
      case vr: return vr_;
      case tacr: return timers_[0].mode;
      case tbcr: return timers_[1].mode;
      case tcdcr: return tcdcr_;
      case tsr: return usart_[3] | transmitter_empty;
      default: return reg >= scr && reg <= udr ? usart_[size_t(reg - scr)] : 0xFF;
    }
  }
  // Registers that neither the timers' underflows nor the timers' and input lines' events
  // change: reading one early or late shows the same, so it need not wait for them.
  static constexpr bool unchanged_by_events(int reg) {
    return reg == aer || reg == ddr || reg == iera || reg == ierb || reg == isra || reg == isrb || reg == imra ||
           reg == imrb || reg == vr;
  }
  // Registers whose writes give the same state whether an event that is due is taken before or
  // after them (an event only sets pending bits, which these neither read nor change).
  static constexpr bool independent_of_events(int reg) {
    return reg == isra || reg == isrb || reg == imra || reg == imrb;
  }
  void write(int reg, std::uint8_t value, std::uint64_t now) {
    switch (reg) {
      case gpip:
      case ddr:
      case ipra:
      case iprb:
      case isra:
      case isrb:
      case imra:
      case imrb:
        advance(now);
        write_held(reg, value);
        return;
      default: write_other(reg, value, now); return;
    }
  }
  // A write to a register that needs nothing more than storing (the output lines, their
  // direction, the pending, in-service and mask bits), without bringing the timers up to date.
  void write_held(int reg, std::uint8_t value) {
    switch (reg) {
      case gpip: gpip_out_ = value; return;
      case ddr: ddr_ = value; return;
      // Pending and in-service bits are cleared by writing 0; writing 1 leaves them.
      case ipra: ipr_ &= std::uint16_t(value << 8 | 0xFF); return;
      case iprb: ipr_ &= std::uint16_t(0xFF00 | value); return;
      case isra: isr_ &= std::uint16_t(value << 8 | 0xFF); return;
      case isrb: isr_ &= std::uint16_t(0xFF00 | value); return;
      case imra: imr_ = std::uint16_t((imr_ & 0x00FF) | value << 8); return;
      case imrb: imr_ = std::uint16_t((imr_ & 0xFF00) | value); return;
      default: return;
    }
  }

  // Runs the timers up to `now`; underflows set their pending bits.
  // A timer whose interrupt is disabled raises nothing, so it is brought up to date only where
  // its state is looked at (its counter read, its mode or the enabled channels written).
  void advance(std::uint64_t now) {
    if (now >= next_event_) run_timers(now, false);
  }
  // CPU cycle of the next underflow of a timer whose interrupt is enabled, or never.
  std::uint64_t next_event() const { return next_event_; }

  // True while a channel is pending, unmasked and above every channel in service. Asked after
  // every device access, so inline.
  bool interrupt_request() const {
    const std::uint32_t active = ipr_ & imr_;
    // A request above every channel in service: its highest bit is above all of isr's.
    return active > isr_ && highest_bit(active) > highest_bit(isr_);
  }
  // The CPU's acknowledge: the vector number of the channel it takes, or -1 when none is due.
  int acknowledge() {
    if (!interrupt_request()) return -1;
    const int channel = highest_bit(ipr_ & imr_);
    const std::uint16_t bit = std::uint16_t(1u << channel);
    ipr_ &= std::uint16_t(~bit);
    if (vr_ & software_eoi) isr_ |= bit;
    return (vr_ & 0xF0) | channel;
  }

  // The timers' event inputs: timer A's is the end of each DMA sound frame (STE), timer B's the
  // end of each displayed line.
  void timer_a_event() { count_event(timers_[0]); }
  void timer_b_event() { count_event(timers_[1]); }
  bool timer_b_counts_events() const { return timers_[1].mode == event_mode; }
  // Level of a general-purpose input line; an edge matching the active-edge register raises
  // that line's channel.
  void set_input(int line, bool high);

  // The interrupt bits (channel n = bit n) and a timer's counter, for tests and diagnostics.
  std::uint16_t enabled() const { return ier_; }
  std::uint16_t pending() const { return ipr_; }
  std::uint16_t in_service() const { return isr_; }
  std::uint16_t masked() const { return imr_; }

 private:
  static constexpr std::uint8_t event_mode = 8;
  static constexpr std::uint8_t transmitter_empty = 0x80;
  static constexpr std::uint8_t software_eoi = 0x08;  // vector register bit S
  static int highest_bit(std::uint32_t v) { return v ? 31 - __builtin_clz(v) : -1; }
  static bool counts_time(std::uint8_t mode) { return mode != 0 && mode != event_mode; }

  struct Timer {
    std::uint8_t mode = 0;           // control bits 0-3: 0 stopped, 1-7 delay, 8 event count, 9-15 pulse width
    std::uint32_t reload = 256;      // the data register (0 means 256)
    std::uint32_t counter = 256;     // the main counter while not counting time
    std::uint32_t prescale = 0;      // while counting time
    std::uint64_t next = never;      // MFP clock tick of the next underflow while counting time
    std::uint64_t next_cpu = never;  // the same in CPU cycles
    int channel = 0;
  };

  std::uint8_t read_counter(int reg, std::uint64_t now);
  // The registers that move the timers or the input lines' edges, and the vector register.
  void write_other(int reg, std::uint8_t value, std::uint64_t now);
  // Brings the timers with an enabled interrupt, or all of them, up to `now`.
  void run_timers(std::uint64_t now, bool all);
  // After a timer's next underflow or the enabled channels changed.
  void update_next();
  std::uint64_t mfp_time(std::uint64_t cpu) const;
  std::uint64_t cpu_time(std::uint64_t mfp) const;
  void raise(int channel);
  void set_mode(Timer& t, std::uint8_t mode, std::uint64_t now_mfp);
  std::uint32_t count_of(const Timer& t, std::uint64_t now_mfp) const;
  void set_next(Timer& t, std::uint64_t next_mfp);
  void count_event(Timer& t);
  static int line_channel(int line);
  void edges(std::uint8_t before, std::uint8_t after);  // of (input == active edge) per line

  std::uint64_t cpu_hz_;
  std::array<Timer, 4> timers_{};
  std::uint64_t next_event_ = never;  // next_event(), kept by update_next(): asked for far more often than it changes
  std::uint16_t ier_ = 0, ipr_ = 0, isr_ = 0, imr_ = 0;
  std::uint8_t vr_ = 0;
  std::uint8_t gpip_out_ = 0, aer_ = 0, ddr_ = 0;
  std::uint8_t inputs_ = 0xFF;
  std::uint8_t tcdcr_ = 0;
  std::array<std::uint8_t, 5> usart_{};  // SCR, UCR, RSR, TSR, UDR
};

}  // namespace player
