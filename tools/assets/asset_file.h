// One generated file: its name under assets/data and its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AssetFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

using AssetFiles = std::vector<AssetFile>;

// One generator per asset family; each appends its files.
void add_chooser_pictures(AssetFiles& out);
void add_intro_pictures(AssetFiles& out);
void add_drive_sounds(AssetFiles& out);
void add_scroller_pictures(AssetFiles& out);
void add_globe_pictures(AssetFiles& out);
void add_logo_and_backdrop_pictures(AssetFiles& out);
void add_band_pictures(AssetFiles& out);
void add_wave_table(AssetFiles& out);
void add_scroll_text(AssetFiles& out);
