#include "microwire.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

constexpr int kShifts = 16;
constexpr uint32_t kMicrosecondsPerShift = 1;
constexpr uint32_t kCommandBits = 11;
constexpr uint32_t kLmcAddress = 2;  // the two address bits that select the LMC1992

double db(double v) { return std::pow(10.0, v / 20.0); }

}  // namespace

void Microwire::reset() {
  data_ = mask_ = 0;
  shifted_ = false;
  master_ = 40;
  left_ = right_ = 20;
  bass_ = treble_ = 6;
  mixer_ = 1;
}

uint16_t Microwire::rotated(uint16_t v, uint64_t now) const {
  if (!shifted_) return v;
  const uint64_t cycles_per_shift = cpu_hz_ * kMicrosecondsPerShift / 1'000'000;
  const uint64_t done = (now - shift_start_) / cycles_per_shift;
  if (done >= uint64_t(kShifts)) return v;
  const int n = int(done);
  return n == 0 ? v : uint16_t(v << n | v >> (16 - n));
}

void Microwire::write_data(uint16_t value, uint64_t now) {
  data_ = value;
  shift_start_ = now;
  shifted_ = true;
  // The bits under the mask, most significant first, make the command.
  uint32_t bits = 0, count = 0;
  for (int b = 15; b >= 0; --b)
    if (mask_ >> b & 1) {
      bits = bits << 1 | ((value >> b) & 1);
      ++count;
    }
  if (count == kCommandBits) command(bits);
}

void Microwire::command(uint32_t bits) {
  if ((bits >> 9) != kLmcAddress) return;
  const int function = int(bits >> 6) & 7;
  const int value = int(bits & 0x3F);
  switch (function) {
    case 0: mixer_ = value & 3; break;
    case 1: bass_ = std::min(value, 12); break;
    case 2: treble_ = std::min(value, 12); break;
    case 3: master_ = std::min(value, 40); break;
    case 4: right_ = std::min(value, 20); break;
    case 5: left_ = std::min(value, 20); break;
    default: break;
  }
}

double Microwire::left_gain() const { return db(-80.0 + 2 * master_) * db(-40.0 + 2 * left_); }
double Microwire::right_gain() const { return db(-80.0 + 2 * master_) * db(-40.0 + 2 * right_); }
double Microwire::ym_mix() const { return mixer_ == 0 ? db(-12) : mixer_ == 2 ? 0.0 : 1.0; }

}  // namespace player
