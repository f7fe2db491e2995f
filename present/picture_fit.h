// Where a picture goes on a larger (or smaller) output: the largest size that fits with the
// picture's shape kept, centred. A whole enlargement keeps pixels square and crisp, so it wins
// whenever it fills at least 90% of that size's height; otherwise the picture is enlarged by the
// next whole factor above and then reduced linearly ("sharp" scaling), which blurs only the
// edges between pixels instead of every pixel.
#pragma once
#include <algorithm>
#include <cstdint>

namespace present {

struct PictureFit {
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // on the output
  std::int32_t factor = 0;  // whole nearest-neighbour enlargement done first
  bool reduce = false;      // then a linear reduction to width x height
};

constexpr PictureFit fit_picture(std::int32_t out_width, std::int32_t out_height, std::int32_t width,
                                 std::int32_t height) {
  if (out_width <= 0 || out_height <= 0 || width <= 0 || height <= 0) return {};
  const std::int64_t ow = out_width, oh = out_height, w = width, h = height;
  // The largest size of the picture's shape inside the output, sides rounded down.
  const bool height_bound = ow * h >= oh * w;
  const std::int64_t fit_w = height_bound ? oh * w / h : ow;
  const std::int64_t fit_h = height_bound ? oh : ow * h / w;
  PictureFit fit;
  const std::int64_t whole = std::min(ow / w, oh / h);
  if (whole >= 1 && whole * h * 10 >= fit_h * 9) {
    fit.width = static_cast<std::int32_t>(whole * w);
    fit.height = static_cast<std::int32_t>(whole * h);
    fit.factor = static_cast<std::int32_t>(whole);
  } else {
    fit.width = static_cast<std::int32_t>(fit_w);
    fit.height = static_cast<std::int32_t>(fit_h);
    fit.factor = static_cast<std::int32_t>(std::max<std::int64_t>(1, std::max((fit_w + w - 1) / w, (fit_h + h - 1) / h)));
    fit.reduce = true;
  }
  fit.x = static_cast<std::int32_t>((ow - fit.width) / 2);
  fit.y = static_cast<std::int32_t>((oh - fit.height) / 2);
  return fit;
}

}  // namespace present
