// The screen's back buffer with its clear put off: clear_screen only marks every row, and a row is
// filled when something draws on it or reads it. A row that an opaque picture covers edge to edge
// before that is never filled at all, since nothing of the clear would show there.
#pragma once
#include <cstdint>
#include <vector>

#include "surface.h"

namespace present {

class BackBuffer {
 public:
  BackBuffer() = default;
  BackBuffer(std::int32_t width, std::int32_t height);

  std::int32_t width() const { return pixels_.width; }
  std::int32_t height() const { return pixels_.height; }

  void clear(std::uint32_t pixel);

  // The buffer to draw rows y..y+h-1 on (clipped), with those rows' clear done.
  Surface& draw_rows(std::int32_t y, std::int32_t h);
  // The same for an opaque picture at (x, y), w x h: rows it covers edge to edge skip their clear.
  Surface& cover(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
  // The whole buffer as it looks, every clear done.
  const Surface& settled() const;

 private:
  void settle(std::int32_t y0, std::int32_t y1) const;

  // Filled as the rows are settled, so reading through a const buffer may still fill it.
  mutable Surface pixels_;
  mutable std::vector<std::uint8_t> pending_;  // 1 for a row whose clear is not done yet
  mutable std::int32_t pending_count_ = 0;
  std::uint32_t clear_pixel_ = 0;
};

}  // namespace present
