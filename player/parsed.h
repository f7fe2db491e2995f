// Result of reading an outside block: the value, or the first reason it was refused.
#pragma once
#include <string_view>
#include <utility>

namespace player {

template <typename T>
struct Parsed {
  T value{};
  std::string_view error;  // static text, empty on success

  static Parsed fail(std::string_view why) {
    Parsed p;
    p.error = why;
    return p;
  }
  static Parsed ok(T v) {
    Parsed p;
    p.value = std::move(v);
    return p;
  }
  explicit operator bool() const { return error.empty(); }
};

}  // namespace player
