#include "mfp.h"

#include <algorithm>

namespace player {

namespace {

constexpr std::array<std::uint32_t, 8> prescales = {0, 4, 10, 16, 50, 64, 100, 200};

}  // namespace

// Whole seconds apart from the rest, so every product fits 64 bits and no wide division is
// needed; the results are those of the exact fractions.
std::uint64_t Mfp::mfp_time(std::uint64_t cpu) const {
  return cpu / cpu_hz_ * clock_hz + cpu % cpu_hz_ * clock_hz / cpu_hz_;
}
// Inline: every underflow works out the next one's time.
inline std::uint64_t Mfp::cpu_time(std::uint64_t mfp) const {
  return mfp / clock_hz * cpu_hz_ + (mfp % clock_hz * cpu_hz_ + clock_hz - 1) / clock_hz;
}

void Mfp::reset(std::uint64_t now) {
  (void)now;
  static constexpr std::array<int, 4> chip_channels = {timer_a_channel, timer_b_channel, timer_c_channel,
                                                       timer_d_channel};
  for (size_t i = 0; i < 4; ++i) timers_[i] = Timer{.channel = chip_channels[i]};
  ier_ = ipr_ = isr_ = imr_ = 0;
  update_next();
  vr_ = 0;
  gpip_out_ = aer_ = ddr_ = 0;
  tcdcr_ = 0;
  usart_.fill(0);
}

inline void Mfp::raise(int channel) {
  const std::uint16_t bit = std::uint16_t(1u << channel);
  if (ier_ & bit) ipr_ |= bit;
}

void Mfp::set_next(Timer& t, std::uint64_t next_mfp) {
  t.next = next_mfp;
  t.next_cpu = next_mfp == never ? never : cpu_time(next_mfp);
}

std::uint32_t Mfp::count_of(const Timer& t, std::uint64_t now_mfp) const {
  if (!counts_time(t.mode)) return t.counter;
  const std::uint64_t left = t.next > now_mfp ? t.next - now_mfp : 0;
  return std::uint32_t((left + t.prescale - 1) / t.prescale);
}

void Mfp::set_mode(Timer& t, std::uint8_t mode, std::uint64_t now_mfp) {
  mode &= 15;
  if (mode == t.mode) return;  // rewriting the same mode leaves a running timer alone
  if (counts_time(t.mode)) {
    t.counter = count_of(t, now_mfp);
    if (t.counter == 0) t.counter = t.reload;
  }
  t.mode = mode;
  if (counts_time(mode)) {
    t.prescale = prescales[mode & 7];
    set_next(t, now_mfp + std::uint64_t(t.counter) * t.prescale);
  } else {
    set_next(t, never);
  }
  update_next();
}

void Mfp::run_timers(std::uint64_t now, bool all) {
  // The next event is gathered on the way, as update_next() would after the loop.
  std::uint64_t next_event = never;
  for (Timer& t : timers_) {
    const bool enabled = ier_ >> t.channel & 1;
    if (t.next_cpu > now || !(all || enabled)) {
      if (enabled) next_event = std::min(next_event, t.next_cpu);
      continue;
    }
    const std::uint64_t period = std::uint64_t(t.reload) * t.prescale;
    // Mostly the underflow after this one is still to come: no need for the time on the MFP's
    // clock then.
    const std::uint64_t following = t.next + period;
    const std::uint64_t following_cpu = cpu_time(following);
    if (now < following_cpu) {
      t.next = following;
      t.next_cpu = following_cpu;
    } else {
      set_next(t, t.next + ((mfp_time(now) - t.next) / period + 1) * period);
    }
    raise(t.channel);
    if (enabled) next_event = std::min(next_event, t.next_cpu);
  }
  next_event_ = next_event;
}

void Mfp::update_next() {
  next_event_ = never;
  for (const Timer& t : timers_)
    if (ier_ >> t.channel & 1) next_event_ = std::min(next_event_, t.next_cpu);
}

void Mfp::count_event(Timer& t) {
  if (t.mode != event_mode) return;
  if (--t.counter == 0) {
    t.counter = t.reload;
    raise(t.channel);
  }
}

int Mfp::line_channel(int line) {
  static constexpr std::array<int, 8> chip_channels = {0, 1, 2, 3, 6, 7, 14, 15};
  return chip_channels[size_t(line & 7)];
}

void Mfp::edges(std::uint8_t before, std::uint8_t after) {
  const std::uint8_t rising = std::uint8_t(~before & after);
  for (int line = 0; line < 8; ++line)
    if (rising >> line & 1) raise(line_channel(line));
}

void Mfp::set_input(int line, bool high) {
  const std::uint8_t before = std::uint8_t(~(inputs_ ^ aer_));
  inputs_ = high ? std::uint8_t(inputs_ | 1u << line) : std::uint8_t(inputs_ & ~(1u << line));
  edges(before, std::uint8_t(~(inputs_ ^ aer_)));
}

std::uint8_t Mfp::read_counter(int reg, std::uint64_t now) {
  run_timers(now, true);
  return std::uint8_t(count_of(timers_[size_t(reg - tadr)], mfp_time(now)));  // 256 reads as 0
}

void Mfp::write_other(int reg, std::uint8_t value, std::uint64_t now) {
  if (reg == iera || reg == ierb || (reg >= tacr && reg <= tddr)) {
    run_timers(now, true);
  } else {
    advance(now);
  }
  // Only the timers' control registers need the time on the MFP's own clock.
  auto m = [&] { return mfp_time(now); };
  switch (reg) {
    case aer: {
      const std::uint8_t before = std::uint8_t(~(inputs_ ^ aer_));
      aer_ = value;
      edges(before, std::uint8_t(~(inputs_ ^ aer_)));
      break;
    }
    case iera:
    case ierb:
      ier_ = reg == iera ? std::uint16_t((ier_ & 0x00FF) | value << 8) : std::uint16_t((ier_ & 0xFF00) | value);
      ipr_ &= ier_;  // disabling a channel drops its pending request
      update_next();
      break;
    case vr:
      vr_ = value;
      if (!(value & software_eoi)) isr_ = 0;
      break;
    case tacr: set_mode(timers_[0], value & 15, m()); break;
    case tbcr: set_mode(timers_[1], value & 15, m()); break;
    case tcdcr:
      tcdcr_ = value & 0x77;
      set_mode(timers_[2], (value >> 4) & 7, m());
      set_mode(timers_[3], value & 7, m());
      break;
    case tadr:
    case tbdr:
    case tcdr:
    case tddr: {
      Timer& t = timers_[size_t(reg - tadr)];
      t.reload = value ? value : 256;
      if (t.mode == 0) t.counter = t.reload;
      break;
    }
    default:
      if (reg >= scr && reg <= udr) usart_[size_t(reg - scr)] = value;
      break;
  }
}

}  // namespace player
