// Result of reading an outside block: the value, or the first reason it was refused.
#pragma once
#include <optional>
#include <string_view>
#include <utility>

namespace present {

template <typename T>
struct Decoded {
  std::optional<T> value;
  std::string_view error;  // static text, empty on success

  static Decoded fail(std::string_view why) { return {std::nullopt, why}; }
  static Decoded ok(T v) { return {std::move(v), {}}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace present
