// The canvas that needs nothing beyond GDI: StretchDIBits from a copy of the last frame, kept for
// repainting. It never waits for the vertical blank, so the layer's timed wait paces the frames.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "window_canvas.h"

namespace present {

class GdiCanvas final : public WindowCanvas {
 public:
  // Null when the window is gone.
  static std::unique_ptr<GdiCanvas> open(HWND window, std::int32_t width, std::int32_t height);

  bool present(const Surface& frame) override;
  bool show_last_frame() override;
  bool waits_for_vertical_blank() const override { return false; }

 private:
  GdiCanvas(HWND window, std::int32_t width, std::int32_t height);

  HWND window_;
  Surface last_;
  bool has_frame_ = false;
  Surface enlarged_;  // the last frame enlarged by a whole factor, before a smooth reduction
};

}  // namespace present
