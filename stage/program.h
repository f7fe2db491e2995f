// The handle every phase of the program draws through: the presentation layer, the one state
// block and the music player library's image. Which phase runs when is the entry routine's
// business alone.
#pragma once
#include <cstdint>
#include <span>

#include "present/layer.h"
#include "stage/state.h"

namespace stage {

struct Program {
  present::Layer& layer;
  State state;
  // The music player library's image: the embedded one, none, or a stand-in in tests.
  std::span<const std::uint8_t> player_image{};
};

}  // namespace stage
