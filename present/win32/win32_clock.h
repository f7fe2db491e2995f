// The high-resolution counter and a wait for a moment on it that sleeps most of the time: Sleep
// takes whole milliseconds and wakes a little late, so the wait sleeps while at least a
// millisecond plus that lateness is left and spins only the rest (at most that much), instead of
// spinning whole frames.
#pragma once
#include <cstdint>

namespace present {

class Win32Clock {
 public:
  // Raises the system timer to 1 ms resolution for the clock's life (the sleeps are only as fine
  // as the timer) and measures how late this machine's sleeps wake up.
  Win32Clock();
  ~Win32Clock();
  Win32Clock(const Win32Clock&) = delete;
  Win32Clock& operator=(const Win32Clock&) = delete;

  std::uint64_t now() const;  // performance-counter ticks
  std::uint64_t frequency() const { return frequency_; }

  // Returns once now() >= deadline; at once when that has passed already.
  void wait_until(std::uint64_t deadline) const;

  // The measured lateness of a wake-up, in counter ticks.
  std::uint64_t lateness() const { return lateness_; }

 private:
  std::uint64_t frequency_ = 1;
  std::uint64_t lateness_ = 0;
  bool period_raised_ = false;
};

}  // namespace present
