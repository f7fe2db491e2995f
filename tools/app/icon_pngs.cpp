// Writes the program's embedded icon as the PNG sizes desktops look for, each in its own
// NxN/demomenu.png under the folder given: icon_pngs OUT_DIR
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets/catalogue.h"
#include "picture_file.h"
#include "present/icon.h"

namespace {

constexpr std::array<std::int32_t, 5> sizes = {32, 48, 64, 128, 256};

// Nearest neighbour: the icon is pixel art, and whole factors keep it as drawn.
present::Surface enlarge(const present::Surface& icon, std::int32_t size) {
  present::Surface out(size, size);
  for (std::int32_t y = 0; y < size; ++y)
    for (std::int32_t x = 0; x < size; ++x) out.at(x, y) = icon.at(x * icon.width / size, y * icon.height / size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_pngs OUT_DIR\n");
    return 2;
  }
  const auto icon = present::decode_icon(assets::asset_bytes("app_icon"));
  if (!icon) {
    std::fprintf(stderr, "icon_pngs: the embedded icon does not decode: %s\n", std::string(icon.error).c_str());
    return 1;
  }
  for (const std::int32_t size : sizes) {
    const std::filesystem::path folder =
        std::filesystem::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string file = (folder / "demomenu.png").string();
    if (error || !tools::write_png(file, enlarge(*icon.value, size), true)) {
      std::fprintf(stderr, "icon_pngs: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
