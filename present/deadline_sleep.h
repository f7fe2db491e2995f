// Waits for a moment on the monotonic clock by sleeping to just before it and spinning the rest:
// sleeps cost no processor time but wake up late by an amount the machine decides, so the spin
// covers only that lateness, measured on this machine.
#pragma once
#include <cstdint>

namespace present {

class DeadlineSleep {
 public:
  // Nanoseconds on CLOCK_MONOTONIC, the clock clock_nanosleep can sleep to.
  static std::uint64_t now();

  // Returns once now() >= deadline; at once when that has passed already.
  void wait_until(std::uint64_t deadline);

  // How long before a deadline the sleep ends and the spin begins; 0 until measured.
  std::uint64_t margin() const { return margin_; }

  // Bounds of the margin: sleeps this accurate cannot be had, and on a machine whose sleeps come
  // later than this a spin no longer helps.
  static constexpr std::uint64_t min_margin = 50'000;
  static constexpr std::uint64_t max_margin = 1'000'000;

 private:
  // Measures the lateness of a few short sleeps while there is time before `deadline` to spare.
  void measure_margin(std::uint64_t deadline);

  std::uint64_t margin_ = 0;
};

}  // namespace present
