// The embedded asset catalogue: every picture, sound, table and text of the program as a
// read-only block of bytes, looked up by its catalogue name. The blocks live for the whole run.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace assets {

// The bytes of one asset, e.g. asset_bytes("menu_logo"); an empty span for an unknown name.
std::span<const std::uint8_t> asset_bytes(std::string_view catalogue_name);

// The 49 pieces of the scroll message, in order, without their line ends.
std::span<const std::string_view> scroll_fragments();

// Every catalogue name, in the order the blocks are laid out.
std::span<const std::string_view> asset_names();

// The one contiguous block that holds every asset.
std::span<const std::uint8_t> asset_block();

}  // namespace assets
