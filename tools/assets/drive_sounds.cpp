// The floppy drive: one head step (a short mechanical click) and a seek (a fast run of steps
// that buzzes, then a settling knock). Impulses and noise bursts ring a few fixed resonances,
// the way a drive's frame and head carriage do.
#include "asset_file.h"
#include "det_math.h"
#include "wav_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int step_samples = 1887;   // 0.043 s
constexpr int seek_samples = 12034;  // 0.273 s

// A two-pole resonator: rings at `hz`, each sample keeping `keep` of its amplitude.
class Resonator {
 public:
  Resonator(double hz, double keep, double gain)
      : a1_(2.0 * keep * det_cos(2.0 * det_pi * hz / sample_rate)), a2_(-keep * keep), gain_(gain) {}
  double step(double x) {
    const double y = gain_ * x + a1_ * y1_ + a2_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double a1_, a2_, gain_;
  double y1_ = 0, y2_ = 0;
};

class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  double next()  // -1..1
  {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>((state_ >> 8) & 0xffff) / 32768.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// The drive's body: a low thump, the carriage's rattle and a bright tick.
struct DriveBody {
  Resonator thump{150.0, 0.9985, 0.030};
  Resonator rattle{1150.0, 0.9960, 0.060};
  Resonator tick{3400.0, 0.9900, 0.080};
  Resonator hiss{6100.0, 0.9700, 0.050};

  double ring(double x) { return thump.step(x) + rattle.step(x) + tick.step(x) + hiss.step(x); }
};

// Excitation of one step: a sharp push and pull (no lasting offset for the resonances to turn
// into a hum) followed by a few milliseconds of contact noise.
void add_step(std::vector<double>& excite, int at, double strength, Noise& noise) {
  for (int i = 0; i < 90 && at + i < static_cast<int>(excite.size()); ++i) {
    const double decay = 1.0 - i / 90.0;
    const double push = i == 0 ? 6.0 : (i == 2 ? -6.0 : 0.0);
    excite[static_cast<std::size_t>(at + i)] += strength * (push + 0.9 * noise.next() * decay * decay);
  }
}

// Rings the excitation through the body, scales its loudest peak to `level` of full scale and
// makes unsigned 8-bit samples that start and end on the centre value, so the sound neither
// clicks on nor off.
std::vector<std::uint8_t> render(const std::vector<double>& excite, double level) {
  DriveBody body;
  std::vector<double> ring(excite.size());
  double peak = 1e-9;
  for (std::size_t n = 0; n < excite.size(); ++n) {
    ring[n] = body.ring(excite[n]);
    peak = std::max(peak, std::abs(ring[n]));
  }
  std::vector<std::uint8_t> samples(excite.size());
  const int fade = 200;
  for (std::size_t n = 0; n < excite.size(); ++n) {
    double v = ring[n] / peak * level;
    const int left = static_cast<int>(excite.size() - 1 - n);
    if (left < fade) v *= static_cast<double>(left) / fade;
    samples[n] = static_cast<std::uint8_t>(clamp_int(round_int(128.0 + v * 127.0), 1, 255));
  }
  return samples;
}

std::vector<std::uint8_t> step_sound() {
  Noise noise(0x51ed2701u);
  std::vector<double> excite(step_samples, 0.0);
  add_step(excite, 8, 1.0, noise);
  return render(excite, 0.9);
}

std::vector<std::uint8_t> seek_sound() {
  Noise noise(0x0cafe5e1u);
  std::vector<double> excite(seek_samples, 0.0);
  // The head accelerates, runs across the tracks at about 3 ms a step, slows down, and lands
  // with a firmer knock when it settles.
  int at = 10;
  int step = 0;
  while (at < seek_samples - 2600) {
    const int interval = step < 6 ? 220 - 18 * step : 128 + (step % 3 == 0 ? 4 : 0);
    add_step(excite, at, 0.55 + 0.1 * noise.next(), noise);
    at += interval;
    ++step;
  }
  for (int slow = 0; slow < 4; ++slow) {
    add_step(excite, at, 0.6, noise);
    at += 170 + 60 * slow;
  }
  add_step(excite, at + 90, 1.2, noise);
  return render(excite, 0.8);
}

}  // namespace

void add_drive_sounds(AssetFiles& out) {
  out.push_back({"drive_step_sound.wav", encode_wav(step_sound())});
  out.push_back({"drive_seek_sound.wav", encode_wav(seek_sound())});
}
