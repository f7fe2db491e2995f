#include "gdi_canvas.h"

#include <algorithm>
#include <array>
#include <span>

#include "present/picture_fit.h"

namespace present {
namespace {

// Enlarges `source` by a whole factor >= 1, each pixel becoming a factor x factor block, into `out`
// (whose storage is reused from frame to frame).
void enlarge_nearest(const Surface& source, std::int32_t factor, Surface& out) {
  factor = std::max(1, factor);
  out.width = source.width * factor;
  out.height = source.height * factor;
  const auto out_width = static_cast<std::size_t>(out.width);
  out.pixels.resize(out_width * static_cast<std::size_t>(out.height));
  for (std::int32_t y = 0; y < source.height; ++y) {
    const std::span<const std::uint32_t> in(source.row(y), static_cast<std::size_t>(source.width));
    const std::span<std::uint32_t> first(out.row(y * factor), out_width);
    auto at = first.begin();
    for (const std::uint32_t pixel : in) at = std::fill_n(at, factor, pixel);
    for (std::int32_t copy = 1; copy < factor; ++copy)
      std::copy(first.begin(), first.end(), out.row(y * factor + copy));
  }
}

}  // namespace

std::unique_ptr<GdiCanvas> GdiCanvas::open(HWND window, std::int32_t width, std::int32_t height) {
  if (!IsWindow(window) || width <= 0 || height <= 0) return nullptr;
  return std::unique_ptr<GdiCanvas>(new GdiCanvas(window, width, height));
}

GdiCanvas::GdiCanvas(HWND window, std::int32_t width, std::int32_t height) : window_(window), last_(width, height) {}

bool GdiCanvas::present(const Surface& frame) {
  if (frame.width != last_.width || frame.height != last_.height) return false;
  std::copy(frame.pixels.begin(), frame.pixels.end(), last_.pixels.begin());
  has_frame_ = true;
  return show_last_frame();
}

bool GdiCanvas::show_last_frame() {
  if (!has_frame_) return false;
  RECT client{};
  if (!GetClientRect(window_, &client)) return false;
  const PictureFit fit = fit_picture(client.right, client.bottom, last_.width, last_.height);
  if (fit.width <= 0) return false;
  HDC dc = GetDC(window_);
  if (!dc) return false;

  // Only the borders are painted black, so the picture itself never flickers.
  const std::array<RECT, 4> borders{{
      {0, 0, client.right, fit.y},
      {0, fit.y + fit.height, client.right, client.bottom},
      {0, fit.y, fit.x, fit.y + fit.height},
      {fit.x + fit.width, fit.y, client.right, fit.y + fit.height},
  }};
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (const RECT& border : borders)
    if (border.right > border.left && border.bottom > border.top) FillRect(dc, &border, black);

  // Crisp whole enlargements; a reduction to the fitted size averages, from the next whole
  // enlargement above it so that only the edges between pixels blur.
  const Surface* source = &last_;
  if (fit.reduce && fit.factor > 1) {
    enlarge_nearest(last_, fit.factor, enlarged_);
    source = &enlarged_;
  }
  SetStretchBltMode(dc, fit.reduce ? HALFTONE : COLORONCOLOR);
  if (fit.reduce) SetBrushOrgEx(dc, 0, 0, nullptr);  // HALFTONE asks for it after the mode is set
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = source->width;
  info.bmiHeader.biHeight = -source->height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // 0xAARRGGBB in memory is blue, green, red, unused
  info.bmiHeader.biCompression = BI_RGB;
  const int lines = StretchDIBits(dc, fit.x, fit.y, fit.width, fit.height, 0, 0, source->width, source->height,
                                  source->pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(window_, dc);
  return lines > 0;
}

}  // namespace present
