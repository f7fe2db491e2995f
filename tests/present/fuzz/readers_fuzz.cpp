// libFuzzer entry for the outside-byte readers: bitmap, icon and sound. Every block must either
// decode to a consistent result or be refused; never read outside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "present/bmp.h"
#include "present/icon.h"
#include "present/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto pic = present::decode_bmp(bytes)) {
    if (pic.value->pixels.size() !=
        static_cast<std::size_t>(pic.value->width) * static_cast<std::size_t>(pic.value->height))
      std::abort();
  }
  if (auto icon = present::decode_icon(bytes)) {
    if (icon.value->pixels.size() !=
        static_cast<std::size_t>(icon.value->width) * static_cast<std::size_t>(icon.value->height))
      std::abort();
  }
  (void)present::decode_wav(bytes);
  return 0;
}
