/*
 * Turns text into coverage masks with FreeType and offers helpers to crop and combine such masks.
 * Measuring and drawing both go through prepared_face, which sets the size and width scale anew on
 * a shared, cached face before it is used. set_line runs over the text twice, first to learn the
 * width, then to draw, and both passes must compute the same advances. baseline_of repeats the
 * ascent sum of set_line, so callers can place a mask by its baseline without drawing it.
 */
#include "lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace {

// Debian's fonts-dejavu-core; FreeType rasterises with integer arithmetic only, so the same
// font file gives the same coverage on every machine.
constexpr std::array<const char*, 4> face_files = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
};

class FontLibrary {
 public:
  // A throw here leaves the static in prepared_face unbuilt, so the next call tries again.
  FontLibrary() {
    if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType does not start");
  }
  ~FontLibrary() {
    // Faces belong to the library, so they are released before it; slots that were never opened
    // are null.
    for (FT_Face face : faces_)
      if (face) FT_Done_Face(face);
    FT_Done_FreeType(library_);
  }
  // A copy would release the same FreeType handles twice.
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  FT_Face face(Face which) {
    // The enum value is the index into face_files, so both lists must keep the same order.
    const auto i = static_cast<std::size_t>(which);
    if (!faces_[i] && FT_New_Face(library_, face_files[i], 0, &faces_[i]) != 0)
      throw std::runtime_error(std::string("cannot open font ") + face_files[i]);
    return faces_[i];
  }

 private:
  FT_Library library_ = nullptr;
  std::array<FT_Face, face_files.size()> faces_{};
};

FT_Face prepared_face(const TextStyle& style) {
  static FontLibrary library;
  FT_Face face = library.face(style.face);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.pixel_height));
  // FreeType takes 16.16 fixed point, where 65536 is 1.0: a width of 640 permille gives 41943.
  // Only x is scaled, and FreeType scales the advances with it.
  FT_Matrix matrix{static_cast<FT_Fixed>(style.width_permille) * 65536 / 1000, 0, 0, 65536};
  FT_Set_Transform(face, &matrix, nullptr);
  return face;
}

FT_Int32 load_flags(const TextStyle& style) {
  return FT_LOAD_RENDER | (style.smooth ? FT_LOAD_TARGET_NORMAL : (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME));
}

}  // namespace

int pad_of(const TextStyle& style) { return style.pixel_height / 2; }

int baseline_of(const TextStyle& style) {
  FT_Face face = prepared_face(style);
  // Metrics are in 1/64 pixel and round up here: 1000 becomes 16 rows, not 15.
  return static_cast<int>((face->size->metrics.ascender + 63) >> 6);
}

Mask set_line(std::string_view text, const TextStyle& style) {
  FT_Face face = prepared_face(style);
  const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);

  int advance = 0;
  for (char c : text) {
    // The cast keeps characters above 127 from turning into negative codes where char is signed.
    if (FT_Load_Char(face, static_cast<unsigned char>(c), load_flags(style)) != 0)
      throw std::runtime_error("glyph does not load");
    advance += static_cast<int>((face->glyph->advance.x + 32) >> 6) + style.tracking;
  }

  const int pad = pad_of(style);
  Mask mask(advance + 2 * pad, ascent + descent);
  int pen = pad;
  for (char c : text) {
    FT_Load_Char(face, static_cast<unsigned char>(c), load_flags(style));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      // Rows are stepped by pitch, as they may be padded beyond their visible width.
      const std::uint8_t* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        // Mono bitmaps pack eight pixels a byte, leftmost in the high bit: column 10 is byte 1,
        // shifted by 5.
        const std::uint8_t value =
            bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[col / 8] >> (7 - col % 8)) & 1 ? 255 : 0) : line[col];
        const int x = pen + slot->bitmap_left + static_cast<int>(col);
        const int y = ascent - slot->bitmap_top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) continue;
        mask.ref(x, y) = std::max(mask.ref(x, y), value);
      }
    }
    pen += static_cast<int>((slot->advance.x + 32) >> 6) + style.tracking;
  }
  return mask;
}

Mask trim(const Mask& mask) {
  // The box starts inside out, so the first inked pixel sets all four sides.
  int x0 = mask.width, y0 = mask.height, x1 = -1, y1 = -1;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if (mask.at(x, y) != 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return Mask(1, 1);
  Mask out(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.ref(x, y) = mask.at(x + x0, y + y0);
  return out;
}

void stamp(Mask& dst, const Mask& src, int x, int y) {
  for (int sy = 0; sy < src.height; ++sy)
    for (int sx = 0; sx < src.width; ++sx) {
      const int dx = x + sx, dy = y + sy;
      // Parts beyond the edge are dropped, since ref does not check its coordinates.
      if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
      dst.ref(dx, dy) = std::max(dst.ref(dx, dy), src.at(sx, sy));
    }
}
