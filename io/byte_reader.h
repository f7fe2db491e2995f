// The one way to read outside bytes: a cursor over (pointer, size) that never passes the end.
// Numbers are read little- or big-endian at the cursor, which then moves past them. The first
// failure sticks: `ok()` turns false, `error()` keeps that failure's reason (a static text: the
// caller's, or the reader's own for running out of bytes), and every later call returns 0 or an
// empty span and changes nothing. Callers read a run of fields, then check `ok()` once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace io {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> block, std::string_view past_end = "read past the end of the block")
      : block_(block), past_end_(past_end) {}

  std::size_t size() const { return block_.size(); }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return block_.size() - position_; }
  bool ok() const { return !failed_; }
  std::string_view error() const { return error_; }

  // Records `why` unless an earlier failure is kept already. Returns false, for `return in.fail(...)`.
  bool fail(std::string_view why) {
    if (!failed_) {
      failed_ = true;
      error_ = why.empty() ? past_end_ : why;
    }
    return false;
  }
  // True when `n` more bytes can be read; otherwise fails with `why` (the reader's own reason when empty).
  bool need(std::size_t n, std::string_view why = {}) { return ok() && (n <= remaining() || fail(why)); }

  std::uint8_t u8() { return need(1) ? block_[position_++] : 0; }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(little(2)); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(little(4)); }
  std::uint64_t u64le() { return little(8); }
  std::uint16_t u16be() { return static_cast<std::uint16_t>(big(2)); }
  std::uint32_t u32be() { return static_cast<std::uint32_t>(big(4)); }

  // The next `n` bytes, stepped over; empty when they are not all there.
  std::span<const std::uint8_t> bytes(std::size_t n, std::string_view why = {}) {
    if (!need(n, why)) return {};
    const auto out = block_.subspan(position_, n);
    position_ += n;
    return out;
  }
  void skip(std::size_t n, std::string_view why = {}) {
    if (need(n, why)) position_ += n;
  }
  // Moves the cursor to `to`; the end of the block itself is a valid place.
  void seek(std::size_t to, std::string_view why = {}) {
    if (!ok()) return;
    if (to > block_.size()) {
      fail(why);
      return;
    }
    position_ = to;
  }

  // Look-ahead that never fails: the next `n` bytes without stepping over them, empty when fewer remain.
  std::span<const std::uint8_t> peek(std::size_t n) const {
    return ok() && n <= remaining() ? block_.subspan(position_, n) : std::span<const std::uint8_t>{};
  }
  // Steps over the next bytes when they spell `text` and says so; otherwise changes nothing.
  bool tag(std::string_view text) {
    const auto next = peek(text.size());
    if (!ok() || next.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (next[i] != static_cast<std::uint8_t>(text[i])) return false;
    position_ += text.size();
    return true;
  }

 private:
  std::uint64_t little(std::size_t n) {
    if (!need(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = v << 8 | block_[position_ + i];
    position_ += n;
    return v;
  }
  std::uint64_t big(std::size_t n) {
    if (!need(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | block_[position_ + i];
    position_ += n;
    return v;
  }

  std::span<const std::uint8_t> block_;
  std::size_t position_ = 0;
  std::string_view past_end_;
  std::string_view error_;
  bool failed_ = false;
};

}  // namespace io
