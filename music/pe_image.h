// What a PE/COFF library image (a Windows DLL, PE32 or PE32+) says about itself, and the steps of
// mapping it that work on the bytes alone: laying the image out in its address range, applying its
// base relocations, binding its imports, finding its exports and its thread-local-storage
// callbacks. Every offset and size is checked, against the image's length while the file is read
// and against SizeOfImage once it is laid out; a damaged image is refused with a reason and nothing
// is read or written outside the image or the range. The mapping itself, with the system's memory
// and libraries, is pe_loader.h.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "io/checked.h"
#include "music/system_services.h"

namespace music::pe {

inline constexpr std::uint16_t machine_i386 = 0x014c;
inline constexpr std::uint16_t machine_amd64 = 0x8664;
inline constexpr std::uint16_t magic_pe32 = 0x10b;
inline constexpr std::uint16_t magic_pe32_plus = 0x20b;
inline constexpr std::uint16_t file_relocs_stripped = 0x0001;

// Section characteristics.
inline constexpr std::uint32_t section_initialized_data = 0x00000040;
inline constexpr std::uint32_t section_uninitialized_data = 0x00000080;
inline constexpr std::uint32_t section_discardable = 0x02000000;
inline constexpr std::uint32_t section_not_cached = 0x04000000;
inline constexpr std::uint32_t section_execute = 0x20000000;
inline constexpr std::uint32_t section_read = 0x40000000;
inline constexpr std::uint32_t section_write = 0x80000000;

// Data directories the loader reads.
inline constexpr std::size_t directory_export = 0;
inline constexpr std::size_t directory_import = 1;
inline constexpr std::size_t directory_exception = 3;
inline constexpr std::size_t directory_base_relocation = 5;
inline constexpr std::size_t directory_tls = 9;

// Limits of what the loader takes: the Windows loader's own for sections; SizeOfImage far above
// any player library, and low enough that the sizes below cannot overflow.
inline constexpr std::size_t most_sections = 96;
inline constexpr std::uint32_t largest_image = 256u << 20;

struct Section {
  std::array<char, 8> name{};  // not terminated when it fills all 8
  std::uint32_t virtual_size = 0;
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;    // SizeOfRawData
  std::uint32_t raw_offset = 0;  // PointerToRawData
  std::uint32_t characteristics = 0;
  std::uint32_t header_offset = 0;  // where its 40-byte header lies in the image

  std::string_view short_name() const;
};

struct DataDirectory {
  std::uint32_t address = 0;  // RVA
  std::uint32_t size = 0;
};

struct Headers {
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;    // COFF file characteristics
  bool pe32_plus = false;               // magic 0x20B; otherwise PE32 (0x10B)
  std::uint32_t pe_offset = 0;          // e_lfanew
  std::uint32_t image_base_offset = 0;  // where ImageBase lies in the image (4 or 8 bytes)
  std::uint64_t image_base = 0;
  std::uint32_t entry_point = 0;  // AddressOfEntryPoint
  std::uint32_t section_alignment = 0;
  std::uint32_t file_alignment = 0;
  std::uint32_t size_of_image = 0;
  std::uint32_t size_of_headers = 0;
  std::uint32_t size_of_code = 0;
  std::uint32_t size_of_initialized_data = 0;
  std::uint32_t size_of_uninitialized_data = 0;
  std::uint16_t dll_characteristics = 0;
  std::uint32_t directory_count = 0;            // NumberOfRvaAndSizes as written
  std::array<DataDirectory, 16> directories{};  // zero where the image has none
  std::vector<Section> sections;
};

// DOS and PE signatures, COFF header, optional header (PE32 or PE32+), data directories and
// section table, each checked against the image's bytes; every section and directory inside
// SizeOfImage.
io::Checked<Headers> read_headers(std::span<const std::uint8_t> image);

// Laying out over `mapped`, the image's SizeOfImage bytes, zero before: the headers
// copied with ImageBase set to `base`, each section's file bytes at its VirtualAddress and its
// header's physical-address field set to the low 32 bits of its address. `headers` must be what
// read_headers gave for `image`, and `mapped` that long.
void lay_out(std::span<const std::uint8_t> image, const Headers& headers, std::span<std::uint8_t> mapped,
             std::uint64_t base);

// Relocation: adds `delta` to every place the base-relocation directory names: HIGHLOW (3) in PE32,
// DIR64 (10) in PE32+; ABSOLUTE (0) entries are padding. A block or an entry outside the directory
// or the range, or any other type, refuses the image. Empty on success, else the reason.
std::string_view relocate(std::span<std::uint8_t> mapped, const Headers& headers, std::uint64_t delta);

// What binding the imports asks of the system: a library by name (kept by the binder and released
// with the mapping), and a function of it by name or ordinal, 0 when it has none.
class ImportBinder {
 public:
  virtual void* load_library(const char* name) = 0;
  virtual std::uint64_t find(void* library, const char* name) = 0;
  virtual std::uint64_t find(void* library, std::uint16_t ordinal) = 0;

 protected:
  ~ImportBinder() = default;
};

// Binding: the import descriptors in order up to the one whose Name is 0; for each, its library, then
// every entry of its lookup table (OriginalFirstThunk, else FirstThunk) resolved by name or by
// ordinal into the address table (FirstThunk). Stops at the first failure. Empty on success.
std::string_view bind_imports(std::span<std::uint8_t> mapped, const Headers& headers, ImportBinder& binder);

// Where each section's protection or decommit falls, in section-table order, clipped to
// SizeOfImage; sections with nothing to protect are left out.
struct SectionAccess {
  std::uint32_t address = 0;  // RVA
  std::uint32_t size = 0;
  bool discard = false;  // decommitted instead of protected
  Protection protection;
};
std::vector<SectionAccess> section_accesses(const Headers& headers);
Protection protection_of(std::uint32_t characteristics);

// What the pages of the range allow once the sections are protected, as the system rounds each change to whole
// pages: so that, before anything runs, the entry point and callbacks are known to be executable,
// and the export lookup reads only what stays readable.
class PageMap {
 public:
  PageMap(const Headers& headers, std::uint64_t page_size);
  bool readable(std::uint64_t address, std::uint64_t size) const;
  bool executable(std::uint64_t address) const;
  // A section protected over a page that an earlier section decommitted: the system refuses that.
  bool protects_discarded_page() const { return protects_discarded_; }

 private:
  std::vector<std::uint8_t> pages_;  // per page: readable, executable, decommitted (bits, pe_image.cpp)
  std::uint64_t page_size_;
  bool protects_discarded_ = false;
};

// The RVA of the export `name`, compared byte for byte with each entry of the name table in order;
// 0 when the image has no export directory, no such name, an index outside the function table, or
// the entry is forwarded to another library. With `pages`, only readable bytes are read.
std::uint32_t find_export(std::span<const std::uint8_t> mapped, const Headers& headers, std::string_view name,
                          const PageMap* pages = nullptr);

// The thread-local-storage callbacks after relocation, as RVAs in the order the image lists them;
// refused when the directory, its callback list or a callback lies outside the range.
io::Checked<std::vector<std::uint32_t>> tls_callbacks(std::span<const std::uint8_t> mapped, const Headers& headers,
                                                      std::uint64_t base);

// The x64 function table the system's unwinder finds its way through the image's code by: the
// exception directory, RUNTIME_FUNCTION entries of 12 bytes (begin, end and unwind data RVAs).
// None for a PE32 image, whose exceptions need no table. Refused when the directory is not whole
// entries or an entry points outside the image.
struct FunctionTable {
  std::uint32_t address = 0;  // RVA
  std::uint32_t count = 0;
};
inline constexpr std::uint32_t function_entry_size = 12;
io::Checked<FunctionTable> function_table(std::span<const std::uint8_t> mapped, const Headers& headers);

}  // namespace music::pe
