// Writes a frame as a PPM or PNG file (PNG with stored, uncompressed deflate blocks: no library).
#pragma once
#include <string>

#include "present/surface.h"

namespace tools {

bool write_ppm(const std::string& path, const present::Surface& frame);
// With `alpha`, the pixels' AA byte is kept as the PNG's alpha channel (icons); else it is dropped.
bool write_png(const std::string& path, const present::Surface& frame, bool alpha = false);

}  // namespace tools
