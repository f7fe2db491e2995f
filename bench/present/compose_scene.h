// A menu-like frame for measuring the compositor: a full-screen opaque picture, fifteen keyed
// sprites and sixty-seven blended logo strips, on a headless 640x480 screen. The compose
// benchmark times it against a memcpy; the whole-program cost benchmark uses it as its unit.
#pragma once
#include <cstdint>

#include "present/headless_platform.h"
#include "present/layer.h"

namespace bench {

class ComposeScene {
 public:
  static constexpr std::int32_t width = 640, height = 480;

  ComposeScene();
  // Draws frame number `frame` (the sprites move with it).
  void compose(std::int32_t frame);
  const present::Layer& layer() const { return layer_; }

 private:
  present::HeadlessPlatform platform_;
  present::Layer layer_{platform_};
};

}  // namespace bench
