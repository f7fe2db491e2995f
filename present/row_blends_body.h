// The row blends' bodies, included by each file that compiles them for one kind of processor.
// A class template whose argument names that kind: each file's copies are symbols of their own,
// so the linker can never take a wider copy for the plain one. The bodies call nothing outside the
// template (not even a library function, which a file compiled for AVX2 could leave behind as the
// one shared copy).
#pragma once
#include <cstddef>
#include <cstdint>

namespace present {

enum class RowWidth { plain, wide };

template <RowWidth>
struct RowBlendBody {
  // (s*a + d*(255-a) + 127) / 255 for one channel without a division: (t + 1 + t/256) / 256 is
  // exact for every t up to 255*255+127, and every step fits 16 bits, so the vectoriser can blend
  // eight or sixteen channels in one instruction.
  static std::uint8_t blend_channel(std::uint8_t s, std::uint8_t d, std::uint8_t a) {
    const auto t = static_cast<std::uint16_t>(s * a + d * (255 - a) + 127);
    return static_cast<std::uint8_t>((t + 1 + (t >> 8)) >> 8);
  }

  // All ones for a source pixel that is drawn (alpha not 0), else 0: a select without a branch.
  static std::uint32_t drawn_mask(std::uint32_t s) { return 0u - static_cast<std::uint32_t>((s >> 24) != 0); }

  static void keyed(const std::uint32_t* __restrict in, std::uint32_t* __restrict out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t keep = drawn_mask(in[i]);
      out[i] = (in[i] & keep) | (out[i] & ~keep);
    }
  }

  // Pixels blended a piece at a time, on the stack: no allocation per draw.
  static constexpr std::size_t piece = 512;

  static void alpha(const std::uint32_t* in_row, std::uint32_t* out_row, std::size_t n, std::uint8_t alpha) {
    std::uint32_t blended[piece];
    for (std::size_t done = 0; done < n;) {
      const std::size_t count = n - done < piece ? n - done : piece;
      const std::uint32_t* __restrict in = in_row + done;
      std::uint32_t* __restrict out = out_row + done;
      // First every channel byte, alpha too, with no regard for keys; then the drawn pixels take
      // the blend with the target's alpha, the key-coloured ones keep the target.
      const auto* in_bytes = reinterpret_cast<const std::uint8_t*>(in);
      const auto* out_bytes = reinterpret_cast<const std::uint8_t*>(out);
      auto* blended_bytes = reinterpret_cast<std::uint8_t*>(blended);
      for (std::size_t i = 0; i < 4 * count; ++i) blended_bytes[i] = blend_channel(in_bytes[i], out_bytes[i], alpha);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t keep = drawn_mask(in[i]);
        const std::uint32_t mixed = (blended[i] & 0x00FFFFFFu) | (out[i] & 0xFF000000u);
        out[i] = (mixed & keep) | (out[i] & ~keep);
      }
      done += count;
    }
  }
};

}  // namespace present
