// Writes every generated asset file into the folder named on the command line.
#include "asset_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  // The error_code form does not throw; a folder that could not be made shows up as a failed write
  // below.
  std::filesystem::create_directories(folder, error);

  AssetFiles files;
  // Everything is built in memory first, so a generator that throws stops the program before this
  // loop has written a file.
  add_chooser_pictures(files);
  add_intro_pictures(files);
  add_drive_sounds(files);
  add_scroller_pictures(files);
  add_globe_pictures(files);
  add_logo_and_backdrop_pictures(files);
  add_band_pictures(files);
  add_wave_table(files);
  add_scroll_text(files);

  for (const AssetFile& file : files) {
    std::ofstream stream(folder / file.name, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    // This also catches a file that did not open, because writing to it fails too.
    if (!stream) {
      std::fprintf(stderr, "make_assets: cannot write %s\n", (folder / file.name).c_str());
      return 1;
    }
  }
  return 0;
}
