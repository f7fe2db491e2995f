/*
 * Turns a masked data word into a volume, tone or mixer setting the moment it is written, and
 * works the gains out of the stored steps on demand. Only reading back is timed: the rotation is
 * computed from the cycles since the last data write, so nothing is stepped in between. The mask
 * must be written first, since write_data() picks the command bits with the mask of that moment.
 */
#include "microwire.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

constexpr int shifts = 16;
constexpr std::uint32_t microseconds_per_shift = 1;
constexpr std::uint32_t command_bits = 11;
constexpr std::uint32_t lmc_address = 2;  // the two address bits that select the LMC1992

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

std::uint16_t Microwire::rotated(std::uint16_t v, std::uint64_t now) const {
  if (!shifted_) return v;
  // At 8 MHz a shift takes 8 cycles, so 20 cycles after the write both registers read rotated left
  // by 2.
  const std::uint64_t cycles_per_shift = cpu_hz_ * microseconds_per_shift / 1'000'000;
  const std::uint64_t done = (now - shift_start_) / cycles_per_shift;
  if (done >= std::uint64_t(shifts)) return v;
  const int n = int(done);
  return n == 0 ? v : std::uint16_t(v << n | v >> (16 - n));
}

void Microwire::write_data(std::uint16_t value, std::uint64_t now) {
  data_ = value;
  shift_start_ = now;
  shifted_ = true;
  // The bits under the mask, most significant first, make the command.
  std::uint32_t bits = 0, count = 0;
  for (int b = 15; b >= 0; --b)
    if (mask_ >> b & 1) {
      bits = bits << 1 | ((value >> b) & 1);
      ++count;
    }
  if (count == command_bits) command(bits);
}

void Microwire::command(std::uint32_t bits) {
  // 0x4E8 splits into address 2, function 3, value 40: full master volume.
  if ((bits >> 9) != lmc_address) return;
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

// Steps 40 and 20 are 0 dB each, a gain of 1.
double Microwire::left_gain() const { return db(-80.0 + 2 * master_) * db(-40.0 + 2 * left_); }
double Microwire::right_gain() const { return db(-80.0 + 2 * master_) * db(-40.0 + 2 * right_); }
double Microwire::ym_mix() const { return mixer_ == 0 ? db(-12) : mixer_ == 2 ? 0.0 : 1.0; }

}  // namespace player
