// Key state as the program asks for it: a key counts as pressed when it is down now or was pressed
// since it was last asked about, so a short tap between two polls is never lost.
#pragma once
#include <array>
#include <cstdint>

namespace present {

class Keyboard {
 public:
  void key_down(std::int32_t key) {
    if (!valid(key)) return;
    down_[static_cast<std::size_t>(key)] = true;
    latched_[static_cast<std::size_t>(key)] = true;
  }
  void key_up(std::int32_t key) {
    if (valid(key)) down_[static_cast<std::size_t>(key)] = false;
  }
  void release_all() { down_.fill(false); }
  // Asking clears the latch of that key only.
  bool pressed(std::int32_t key) {
    if (!valid(key)) return false;
    const auto k = static_cast<std::size_t>(key);
    const bool result = down_[k] || latched_[k];
    latched_[k] = false;
    return result;
  }

 private:
  static bool valid(std::int32_t key) { return key >= 0 && key < 256; }
  std::array<bool, 256> down_{};
  std::array<bool, 256> latched_{};
};

}  // namespace present
