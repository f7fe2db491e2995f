// What reading an outside block gives: the value, or the first reason it was refused. Every reader
// of outside bytes (pictures, sounds, icons, library images, tunes) answers with one.
#pragma once
#include <optional>
#include <string_view>
#include <utility>

namespace io {

template <typename T>
struct Checked {
  std::optional<T> value;  // set exactly when the block was accepted
  std::string_view error;  // static text, empty on success

  static Checked fail(std::string_view why) { return {std::nullopt, why}; }
  static Checked ok(T v) { return {std::move(v), {}}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace io
