// Packs a file with our ICE! packer (as the build of our own tunes does).
// usage: icepack IN OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "ice_pack.h"
#include "player/ice.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icepack IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "icepack: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto packed = player::ice_pack(data);
  if (!packed) {
    std::fprintf(stderr, "%.*s\n", int(packed.error.size()), packed.error.data());
    return 1;
  }
  // Never write a block the player could not read back.
  auto check = player::ice_unpack(*packed.value);
  if (!check || check.value != data) {
    std::fprintf(stderr, "icepack: the packed block does not unpack to the input\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(packed.value->data()), std::streamsize(packed.value->size()));
  if (!out) {
    std::fprintf(stderr, "icepack: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu -> %zu bytes\n", data.size(), packed.value->size());
  return 0;
}
