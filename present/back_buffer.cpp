#include "back_buffer.h"

#include <algorithm>
#include <cstring>

namespace present {

BackBuffer::BackBuffer(std::int32_t width, std::int32_t height)
    : pixels_(width, height, 0), pending_(static_cast<std::size_t>(std::max(height, 0)), 0) {}

void BackBuffer::clear(std::uint32_t pixel) {
  std::fill(pending_.begin(), pending_.end(), std::uint8_t{1});
  pending_count_ = pixels_.height;
  clear_pixel_ = pixel;
}

void BackBuffer::settle(std::int32_t y0, std::int32_t y1) const {
  if (pending_count_ == 0) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, pixels_.height);
  for (std::int32_t y = y0; y < y1; ++y) {
    std::uint8_t& pending = pending_[static_cast<std::size_t>(y)];
    if (!pending) continue;
    std::uint32_t* row = pixels_.row(y);
    // Black, every frame's clear, is a memset, the fastest fill there is.
    if (clear_pixel_ == 0)
      std::memset(row, 0, static_cast<std::size_t>(pixels_.width) * sizeof(std::uint32_t));
    else
      std::fill(row, row + pixels_.width, clear_pixel_);
    pending = 0;
    --pending_count_;
  }
}

Surface& BackBuffer::draw_rows(std::int32_t y, std::int32_t h) {
  settle(y, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{y} + h, pixels_.height)));
  return pixels_;
}

Surface& BackBuffer::cover(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + h, pixels_.height);
  if (pending_count_ == 0 || x > 0 || std::int64_t{x} + w < pixels_.width) {
    settle(y, static_cast<std::int32_t>(bottom));
    return pixels_;
  }
  for (std::int32_t row = std::max(y, 0); row < bottom; ++row) {
    std::uint8_t& pending = pending_[static_cast<std::size_t>(row)];
    pending_count_ -= pending;
    pending = 0;
  }
  return pixels_;
}

const Surface& BackBuffer::settled() const {
  settle(0, pixels_.height);
  return pixels_;
}

}  // namespace present
