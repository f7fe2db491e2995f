// Pictures of the two intro sequences: the boot screens (a machine starting from its floppy
// drive, in plain system lettering) and the flash intro's big black lettering.
#include "asset_file.h"
#include "bmp_file.h"
#include "lettering.h"

#include <array>
#include <string_view>

namespace {

constexpr Rgb boot_green{0, 132, 0};
constexpr Rgb boot_grey{231, 231, 231};
constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};

// Sets one line of two-colour system lettering: index 1 where the text is inked, 0 elsewhere.
// `left` is the x of the pen, `base` the y of the baseline in the picture.
void letter(IndexedPicture& picture, std::string_view text, const TextStyle& style, int left, int base) {
  const Mask line = set_line(text, style);
  const int dx = left - pad_of(style), dy = base - baseline_of(style);
  for (int y = 0; y < line.height; ++y)
    for (int x = 0; x < line.width; ++x) {
      const int px = dx + x, py = dy + y;
      if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
      if (line.at(x, y) >= 128) picture.at(px, py) = 1;
    }
}

constexpr TextStyle system_font{Face::mono_bold, 15, 1000, 0, false};
constexpr TextStyle system_font_large{Face::mono_bold, 19, 1000, 1, false};

// Green screen, top line: the machine's own greeting.
IndexedPicture boot_image_a() {
  IndexedPicture p(639, 22);
  letter(p, "VELMORANTE 240  ROM 2.04", system_font, 8, 16);
  letter(p, "MEMORY 524288 BYTES  OK", system_font, 420, 16);
  return p;
}

// Green screen, middle: it has found a disk.
IndexedPicture boot_image_b() {
  IndexedPicture p(639, 27);
  letter(p, "BOOTING FROM DRIVE A:  PLEASE WAIT", system_font_large, 112, 20);
  return p;
}

// White screen, top line: the disk's operating system has taken over.
IndexedPicture boot_image_c() {
  IndexedPicture p(640, 18);
  letter(p, "Velmorante Disk System 1.3   Drive A ready   Track 00 Sector 01", system_font, 8, 13);
  return p;
}

// White screen, middle: the menu program is loading.
IndexedPicture boot_image_d() {
  IndexedPicture p(639, 28);
  letter(p, "> LOADING PELNOX MENU 24 ...", system_font_large, 96, 20);
  return p;
}

// Black lettering (index 1) on white (index 0), shown over the flashing stripes.
IndexedPicture flash_overlay() {
  IndexedPicture p(562, 180);
  const TextStyle big{Face::sans_bold, 118, 1000, 2, true};
  const TextStyle small{Face::sans_bold, 34, 1000, 4, true};
  const Mask name = trim(set_line("PELNOX", big));
  const Mask line = trim(set_line("PRESENTS  MENU 24", small));
  auto put = [&p](const Mask& m, int left, int top) {
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x)
        if (m.at(x, y) >= 128 && left + x < p.width && top + y < p.height) p.at(left + x, top + y) = 1;
  };
  put(name, (562 - name.width) / 2, 14);
  put(line, (562 - line.width) / 2, 14 + name.height + 22);
  return p;
}

}  // namespace

void add_intro_pictures(AssetFiles& out) {
  const std::array<Rgb, 2> green_screen = {boot_green, boot_grey};
  const std::array<Rgb, 2> white_screen = {white, black};
  const std::array<Rgb, 2> overlay = {white, black};
  out.push_back({"boot_image_a.bmp", encode_bmp(boot_image_a(), 4, green_screen)});
  out.push_back({"boot_image_b.bmp", encode_bmp(boot_image_b(), 4, green_screen)});
  out.push_back({"boot_image_c.bmp", encode_bmp(boot_image_c(), 1, white_screen)});
  out.push_back({"boot_image_d.bmp", encode_bmp(boot_image_d(), 1, white_screen)});
  out.push_back({"flash_overlay.bmp", encode_bmp(flash_overlay(), 1, overlay)});
}
