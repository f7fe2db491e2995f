// Bounded little-endian reads over an outside block; a read past the end reports failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace present {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool has(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (!has(at, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
  }
  std::optional<std::int32_t> i32(std::size_t at) const {
    auto v = u32(at);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
  }
  bool tag_is(std::size_t at, std::string_view tag) const {
    if (!has(at, tag.size())) return false;
    for (std::size_t i = 0; i < tag.size(); ++i)
      if (bytes_[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    return true;
  }
  std::span<const std::uint8_t> slice(std::size_t at, std::size_t length) const {
    return has(at, length) ? bytes_.subspan(at, length) : std::span<const std::uint8_t>{};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace present
