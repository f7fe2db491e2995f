// Windows icon (.ico) reader for the window icon: the first image, uncompressed, with its mask.
#pragma once
#include <cstdint>
#include <span>

#include "io/checked.h"
#include "surface.h"

namespace present {

// Pixels are 0xAARRGGBB: alpha 0 where the icon's mask makes them transparent.
io::Checked<Surface> decode_icon(std::span<const std::uint8_t> bytes);

}  // namespace present
