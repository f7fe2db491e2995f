// Uniform random integers for the flash intro (a small permuted congruential generator).
#pragma once
#include <cstdint>

namespace present {

class RandomSource {
 public:
  void seed(std::uint64_t s) {
    state_ = 0;
    next_word();
    state_ += s;
    next_word();
    seeded_ = true;
  }
  bool seeded() const { return seeded_; }

  std::uint32_t next_word() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

  // Uniform in 0..max inclusive; max + 1 wraps to 0 for the full 32-bit range.
  static std::int32_t map_to_range(std::uint32_t r, std::int32_t max) {
    const std::uint32_t n = static_cast<std::uint32_t>(max) + 1u;
    if (n == 0) return static_cast<std::int32_t>(r);
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(r) * n) >> 32);
  }

 private:
  static constexpr std::uint64_t increment = 1442695040888963407ULL;
  std::uint64_t state_ = 0;
  bool seeded_ = false;
};

}  // namespace present
