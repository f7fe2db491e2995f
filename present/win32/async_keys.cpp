#include "async_keys.h"

#include <windows.h>

namespace present {
namespace {

// The keys every backend names (platform.h): Return, Escape, Space, the digits, the letters and
// F1 to F12. Asking the system about all 256 on every pump would cost more than the frame.
constexpr std::array<std::int32_t, 51> watched_keys = [] {
  std::array<std::int32_t, 51> keys{};
  std::size_t n = 0;
  keys[n++] = key_return;
  keys[n++] = key_escape;
  keys[n++] = key_space;
  for (std::int32_t k = '0'; k <= '9'; ++k) keys[n++] = k;
  for (std::int32_t k = 'A'; k <= 'Z'; ++k) keys[n++] = k;
  for (std::int32_t k = key_f1; k < key_f1 + 12; ++k) keys[n++] = k;
  return keys;
}();

}  // namespace

void AsyncKeyWatch::poll(std::uint32_t now_ms, std::vector<SystemEvent>& out) {
  if (looked_ && now_ms - last_look_ms_ < min_interval_ms) return;
  looked_ = true;
  last_look_ms_ = now_ms;
  for (const std::int32_t key : watched_keys) {
    const auto state = static_cast<std::uint16_t>(GetAsyncKeyState(key));
    const bool down_now = (state & 0x8000) != 0;
    const bool pressed_since = (state & 0x0001) != 0;
    bool& was_down = down_[static_cast<std::size_t>(key)];
    if (down_now && !was_down) out.push_back(SystemEvent::key_event(key, true));
    if (!down_now && (was_down || pressed_since)) {
      if (!was_down) out.push_back(SystemEvent::key_event(key, true));
      out.push_back(SystemEvent::key_event(key, false));
    }
    was_down = down_now;
  }
}

}  // namespace present
