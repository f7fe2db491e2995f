// libFuzzer entry for the library-image reader: the file and program headers, then the dynamic
// tables of the image laid out as the loader lays it out (nothing is mapped executable or run).
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "music/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  auto layout = music::read_image_layout(image, 4096);
  if (!layout || layout.value->span > (std::uint64_t{64} << 20)) return 0;
  std::vector<std::uint8_t> mapped(layout.value->span, 0);
  for (const auto& s : layout.value->segments)
    if (s.file_size > 0) std::memcpy(mapped.data() + s.address, data + s.offset, s.file_size);
  auto tables = music::read_dynamic_tables(mapped, *layout.value);
  if (!tables) return 0;
  for (const std::uint64_t name : tables.value->needed) (void)music::table_string(mapped, *tables.value, name);
  return 0;
}
