/*
 * Builds a table of asset names and byte ranges from linked-in begin and end symbols, and answers
 * lookups by searching it in order. The asset list is expanded twice, to declare the symbols and
 * to fill the table, so both stay in step. Callers get views of static storage, never copies.
 */
#include "catalogue.h"

#include <array>
#include <vector>

#define ASSET(name, file)                                \
  extern "C" const std::uint8_t assets_##name##_begin[]; \
  extern "C" const std::uint8_t assets_##name##_end[];
#include "asset_list.h"
#undef ASSET
extern "C" const std::uint8_t assets_block_begin[];
extern "C" const std::uint8_t assets_block_end[];

namespace assets {
namespace {

struct Entry {
  std::string_view name;
  const std::uint8_t* begin;
  const std::uint8_t* end;
};

constexpr std::array entries = {
#define ASSET(name, file) Entry{#name, assets_##name##_begin, assets_##name##_end},
#include "asset_list.h"
#undef ASSET
};

constexpr std::array<std::string_view, entries.size()> names = [] {
  std::array<std::string_view, entries.size()> out{};
  for (std::size_t i = 0; i < entries.size(); ++i) out[i] = entries[i].name;
  return out;
}();

// The scroll text's block is one fragment a line; the catalogue name "scroll_fragments" is its
// file, and the pieces are handed out one by one.
std::vector<std::string_view> split_lines(std::span<const std::uint8_t> text) {
  std::vector<std::string_view> lines;
  const auto* chars = reinterpret_cast<const char*>(text.data());
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (chars[i] == '\n') {
      lines.emplace_back(chars + start, i - start);
      start = i + 1;
    }
  // Text after the last newline is a piece too, but a final newline adds no empty one: "ab\ncd"
  // and "ab\ncd\n" both give "ab" and "cd".
  if (start < text.size()) lines.emplace_back(chars + start, text.size() - start);
  return lines;
}

}  // namespace

std::span<const std::uint8_t> asset_bytes(std::string_view catalogue_name) {
  for (const Entry& e : entries)
    if (e.name == catalogue_name) return {e.begin, static_cast<std::size_t>(e.end - e.begin)};
  return {};
}

std::span<const std::string_view> scroll_fragments() {
  // Split on the first call and kept, because the returned span points into this vector.
  static const std::vector<std::string_view> fragments = split_lines(asset_bytes("scroll_fragments"));
  return fragments;
}

std::span<const std::string_view> asset_names() { return names; }

std::span<const std::uint8_t> asset_block() {
  // The size is the distance between the two block symbols, independent of the table's entries.
  return {assets_block_begin, static_cast<std::size_t>(assets_block_end - assets_block_begin)};
}

}  // namespace assets
