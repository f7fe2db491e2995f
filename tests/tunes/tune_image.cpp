#include "tune_image.h"

#include "assets/catalogue.h"
#include "player/ice.h"

namespace tunes_test {

std::vector<std::uint8_t> unpacked_tune(std::string_view name) {
  auto unpacked = player::ice_unpack(assets::asset_bytes(name));
  return unpacked ? std::move(*unpacked.value) : std::vector<std::uint8_t>{};
}

}  // namespace tunes_test
