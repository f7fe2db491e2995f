// What reading an outside block gives: the value, or the first reason it was refused.
#pragma once
#include <optional>
#include <string_view>
#include <utility>

namespace music {

template <typename T>
struct Checked {
  std::optional<T> value;
  std::string_view error;  // static text, empty on success

  static Checked fail(std::string_view why) { return {std::nullopt, why}; }
  static Checked ok(T v) { return {std::move(v), {}}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace music
