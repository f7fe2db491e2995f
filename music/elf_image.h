// What a library image says about itself, read with every offset and size checked: the file
// header and the program headers against the image's bytes, the dynamic tables against the
// address range the image will occupy.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "io/byte_reader.h"
#include "io/checked.h"

namespace music {

struct LoadSegment {
  std::uint64_t offset = 0;  // in the image's bytes
  std::uint64_t file_size = 0;
  std::uint64_t address = 0;  // from the start of the mapped range
  std::uint64_t memory_size = 0;
  std::uint32_t flags = 0;  // PF_R | PF_W | PF_X
};

struct ImageLayout {
  std::vector<LoadSegment> segments;
  std::uint64_t span = 0;  // bytes of address space, whole pages
  std::uint64_t dynamic_address = 0;
  std::uint64_t dynamic_size = 0;
  std::uint64_t relro_address = 0;  // read-only after relocation
  std::uint64_t relro_size = 0;
};

// A 64-bit little-endian x86_64 shared object whose loadable segments lie inside `image` and
// inside one range starting at address 0.
io::Checked<ImageLayout> read_image_layout(std::span<const std::uint8_t> image, std::uint64_t page_size);

// A bounded table inside the mapped range: `count` entries of `entry_size` bytes at `address`.
struct Table {
  std::uint64_t address = 0;
  std::uint64_t count = 0;
};

// The dynamic section's tables, each checked against the mapped range.
struct DynamicTables {
  std::vector<std::uint64_t> needed;  // offsets into the string table
  std::uint64_t strings = 0;          // string table address
  std::uint64_t strings_size = 0;
  Table symbols;                      // Elf64_Sym entries
  Table relocations;                  // Elf64_Rela, DT_RELA
  Table plt_relocations;              // Elf64_Rela, DT_JMPREL
  std::uint64_t version_symbols = 0;  // DT_VERSYM: one 16-bit entry per symbol, 0 when absent
  Table version_needs;                // DT_VERNEED: count of Elf64_Verneed records in a chain
  std::uint64_t init = 0;             // DT_INIT, 0 when absent
  Table init_array;                   // 8-byte entries
  std::uint64_t fini = 0;
  Table fini_array;
};

// Reads the dynamic section of an image laid out in `mapped` (its whole span).
io::Checked<DynamicTables> read_dynamic_tables(std::span<const std::uint8_t> mapped, const ImageLayout& layout);

// The string at `offset` of the string table, or empty when it is not terminated inside it.
std::string_view table_string(std::span<const std::uint8_t> mapped, const DynamicTables& tables, std::uint64_t offset);

// One ELF record (header, program header, symbol, relocation...) at the reader's cursor, in the
// machine's own byte order (only little-endian images are accepted); zeros when it is cut off.
template <typename T>
T read_record(io::ByteReader& in) {
  static_assert(std::is_trivially_copyable_v<T>);
  T record{};
  const auto raw = in.bytes(sizeof record);
  if (raw.size() == sizeof record) std::memcpy(&record, raw.data(), sizeof record);
  return record;
}

// True when [address, address + size) lies inside a range of `limit` bytes.
constexpr bool inside(std::uint64_t address, std::uint64_t size, std::uint64_t limit) {
  return address <= limit && size <= limit - address;
}

}  // namespace music
