#include "mfp.h"

namespace player {

namespace {

constexpr std::array<uint32_t, 8> kPrescale = {0, 4, 10, 16, 50, 64, 100, 200};
constexpr uint8_t kEventMode = 8;
constexpr uint8_t kSoftwareEoi = 0x08;  // vector register bit S
constexpr uint8_t kTransmitterEmpty = 0x80;

int highest_bit(uint32_t v) { return v ? 31 - __builtin_clz(v) : -1; }
bool counts_time(uint8_t mode) { return mode != 0 && mode != kEventMode; }

}  // namespace

uint64_t Mfp::mfp_time(uint64_t cpu) const { return uint64_t((unsigned __int128)cpu * kClockHz / cpu_hz_); }
uint64_t Mfp::cpu_time(uint64_t mfp) const {
  return uint64_t(((unsigned __int128)mfp * cpu_hz_ + kClockHz - 1) / kClockHz);
}

void Mfp::reset(uint64_t now) {
  (void)now;
  static constexpr std::array<int, 4> kChannels = {kTimerAChannel, kTimerBChannel, kTimerCChannel, kTimerDChannel};
  for (size_t i = 0; i < 4; ++i) timers_[i] = Timer{.channel = kChannels[i]};
  ier_ = ipr_ = isr_ = imr_ = 0;
  vr_ = 0;
  gpip_out_ = aer_ = ddr_ = 0;
  tcdcr_ = 0;
  usart_.fill(0);
}

void Mfp::raise(int channel) {
  const uint16_t bit = uint16_t(1u << channel);
  if (ier_ & bit) ipr_ |= bit;
}

void Mfp::set_next(Timer& t, uint64_t next_mfp) {
  t.next = next_mfp;
  t.next_cpu = next_mfp == kNever ? kNever : cpu_time(next_mfp);
}

uint32_t Mfp::count_of(const Timer& t, uint64_t now_mfp) const {
  if (!counts_time(t.mode)) return t.counter;
  const uint64_t left = t.next > now_mfp ? t.next - now_mfp : 0;
  return uint32_t((left + t.prescale - 1) / t.prescale);
}

void Mfp::set_mode(Timer& t, uint8_t mode, uint64_t now_mfp) {
  mode &= 15;
  if (mode == t.mode) return;  // rewriting the same mode leaves a running timer alone
  if (counts_time(t.mode)) {
    t.counter = count_of(t, now_mfp);
    if (t.counter == 0) t.counter = t.reload;
  }
  t.mode = mode;
  if (counts_time(mode)) {
    t.prescale = kPrescale[mode & 7];
    set_next(t, now_mfp + uint64_t(t.counter) * t.prescale);
  } else {
    set_next(t, kNever);
  }
}

void Mfp::advance(uint64_t now) {
  for (Timer& t : timers_) {
    if (t.next_cpu > now) continue;
    const uint64_t m = mfp_time(now);
    const uint64_t period = uint64_t(t.reload) * t.prescale;
    set_next(t, t.next + ((m - t.next) / period + 1) * period);
    raise(t.channel);
  }
}

uint64_t Mfp::next_event() const {
  uint64_t best = kNever;
  for (const Timer& t : timers_)
    if ((ier_ >> t.channel & 1) && t.next_cpu < best) best = t.next_cpu;
  return best;
}

bool Mfp::interrupt_request() const {
  const uint16_t active = ipr_ & imr_;
  return active && highest_bit(active) > highest_bit(isr_);
}

int Mfp::acknowledge() {
  if (!interrupt_request()) return -1;
  const int channel = highest_bit(ipr_ & imr_);
  const uint16_t bit = uint16_t(1u << channel);
  ipr_ &= uint16_t(~bit);
  if (vr_ & kSoftwareEoi) isr_ |= bit;
  return (vr_ & 0xF0) | channel;
}

bool Mfp::timer_b_counts_events() const { return timers_[1].mode == kEventMode; }

void Mfp::count_event(Timer& t) {
  if (t.mode != kEventMode) return;
  if (--t.counter == 0) {
    t.counter = t.reload;
    raise(t.channel);
  }
}

int Mfp::line_channel(int line) {
  static constexpr std::array<int, 8> kChannels = {0, 1, 2, 3, 6, 7, 14, 15};
  return kChannels[size_t(line & 7)];
}

void Mfp::edges(uint8_t before, uint8_t after) {
  const uint8_t rising = uint8_t(~before & after);
  for (int line = 0; line < 8; ++line)
    if (rising >> line & 1) raise(line_channel(line));
}

void Mfp::set_input(int line, bool high) {
  const uint8_t before = uint8_t(~(inputs_ ^ aer_));
  inputs_ = high ? uint8_t(inputs_ | 1u << line) : uint8_t(inputs_ & ~(1u << line));
  edges(before, uint8_t(~(inputs_ ^ aer_)));
}

uint8_t Mfp::read(int reg, uint64_t now) {
  advance(now);
  const uint64_t m = mfp_time(now);
  switch (reg) {
    case kGpip: return uint8_t((inputs_ & ~ddr_) | (gpip_out_ & ddr_));
    case kAer: return aer_;
    case kDdr: return ddr_;
    case kIera: return uint8_t(ier_ >> 8);
    case kIerb: return uint8_t(ier_);
    case kIpra: return uint8_t(ipr_ >> 8);
    case kIprb: return uint8_t(ipr_);
    case kIsra: return uint8_t(isr_ >> 8);
    case kIsrb: return uint8_t(isr_);
    case kImra: return uint8_t(imr_ >> 8);
    case kImrb: return uint8_t(imr_);
    case kVr: return vr_;
    case kTacr: return timers_[0].mode;
    case kTbcr: return timers_[1].mode;
    case kTcdcr: return tcdcr_;
    case kTadr:
    case kTbdr:
    case kTcdr:
    case kTddr: return uint8_t(count_of(timers_[size_t(reg - kTadr)], m));  // 256 reads as 0
    case kTsr: return usart_[3] | kTransmitterEmpty;
    default: return reg >= kScr && reg <= kUdr ? usart_[size_t(reg - kScr)] : 0xFF;
  }
}

void Mfp::write(int reg, uint8_t value, uint64_t now) {
  advance(now);
  const uint64_t m = mfp_time(now);
  auto high = [&](uint16_t r) { return uint16_t((r & 0x00FF) | value << 8); };
  auto low = [&](uint16_t r) { return uint16_t((r & 0xFF00) | value); };
  switch (reg) {
    case kGpip: gpip_out_ = value; break;
    case kAer: {
      const uint8_t before = uint8_t(~(inputs_ ^ aer_));
      aer_ = value;
      edges(before, uint8_t(~(inputs_ ^ aer_)));
      break;
    }
    case kDdr: ddr_ = value; break;
    case kIera:
    case kIerb:
      ier_ = reg == kIera ? high(ier_) : low(ier_);
      ipr_ &= ier_;  // disabling a channel drops its pending request
      break;
    // Pending and in-service bits are cleared by writing 0; writing 1 leaves them.
    case kIpra: ipr_ &= uint16_t(value << 8 | 0xFF); break;
    case kIprb: ipr_ &= uint16_t(0xFF00 | value); break;
    case kIsra: isr_ &= uint16_t(value << 8 | 0xFF); break;
    case kIsrb: isr_ &= uint16_t(0xFF00 | value); break;
    case kImra: imr_ = high(imr_); break;
    case kImrb: imr_ = low(imr_); break;
    case kVr:
      vr_ = value;
      if (!(value & kSoftwareEoi)) isr_ = 0;
      break;
    case kTacr: set_mode(timers_[0], value & 15, m); break;
    case kTbcr: set_mode(timers_[1], value & 15, m); break;
    case kTcdcr:
      tcdcr_ = value & 0x77;
      set_mode(timers_[2], (value >> 4) & 7, m);
      set_mode(timers_[3], value & 7, m);
      break;
    case kTadr:
    case kTbdr:
    case kTcdr:
    case kTddr: {
      Timer& t = timers_[size_t(reg - kTadr)];
      t.reload = value ? value : 256;
      if (t.mode == 0) t.counter = t.reload;
      break;
    }
    default:
      if (reg >= kScr && reg <= kUdr) usart_[size_t(reg - kScr)] = value;
      break;
  }
}

}  // namespace player
