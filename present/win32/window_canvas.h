// What shows the program's pictures in one window: Direct3D 9 where it can be had, GDI where it
// cannot. Both put the width x height picture at its fitted place in the window's client area
// (picture_fit.h), centred on black.
#pragma once
#include "present/surface.h"

namespace present {

class WindowCanvas {
 public:
  virtual ~WindowCanvas() = default;
  // Shows a frame of the canvas's size; false when it could not be shown.
  virtual bool present(const Surface& frame) = 0;
  // Shows the last frame again (the window was uncovered); false when there is none to show.
  virtual bool show_last_frame() = 0;
  // Whether each present waits for the display's vertical blank.
  virtual bool waits_for_vertical_blank() const = 0;
};

}  // namespace present
