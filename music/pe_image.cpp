/*
 * Parses a PE32 or PE32+ image, places it in a caller's memory range and reads its tables there.
 * read_headers comes first: it checks offsets and sizes against the file and SizeOfImage, and the
 * other functions index the range on the strength of those checks. lay_out then copies headers and
 * sections, relocate adjusts stored addresses, and bind_imports fills the import slots. Exports,
 * TLS callbacks and the function table are read from the mapped copy. Refused input comes back as
 * an error text, a failed Checked or, for exports, 0.
 */
#include "music/pe_image.h"

#include <algorithm>
#include <cstring>

#include "io/byte_reader.h"

namespace music::pe {
namespace {

using io::ByteReader;

// Offsets inside the optional header.
constexpr std::uint32_t pe32_fixed_size = 96;  // up to the data directories
// 16 bytes more than PE32: the four stack and heap sizes take 8 bytes each instead of 4, while the
// wide ImageBase fills the place of BaseOfData and a 4-byte ImageBase.
constexpr std::uint32_t pe32_plus_fixed_size = 112;
constexpr std::uint32_t section_header_size = 40;
constexpr std::uint32_t export_directory_size = 40;
constexpr std::uint32_t most_exports = 0x10000;  // ordinals are 16 bits

constexpr std::uint16_t relocation_absolute = 0;
constexpr std::uint16_t relocation_highlow = 3;
constexpr std::uint16_t relocation_dir64 = 10;

// Page bits of the PageMap.
constexpr std::uint8_t page_read = 1;
constexpr std::uint8_t page_execute = 2;
constexpr std::uint8_t page_decommitted = 4;

// Comparing size with limit - address avoids the sum address + size, which could wrap:
// 0xFFFFFFFFFFFFF000 + 0x2000 would give 0x1000. The first test keeps the subtraction itself from
// wrapping.
constexpr bool inside(std::uint64_t address, std::uint64_t size, std::uint64_t limit) {
  return address <= limit && size <= limit - address;
}

bool power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The text at `address` of the range, or nullptr when it is not terminated inside it.
const char* text_at(std::span<const std::uint8_t> mapped, std::uint64_t address) {
  if (address >= mapped.size()) return nullptr;
  const void* end = std::memchr(mapped.data() + address, 0, mapped.size() - address);
  return end != nullptr ? reinterpret_cast<const char*>(mapped.data() + address) : nullptr;
}

// Stores the low `bytes` bytes, lowest first: 0x1234 in two bytes becomes 34 12, and higher bits
// are dropped. Neither this nor read_le checks bounds, so callers must have shown that the bytes
// lie inside the range.
void write_le(std::span<std::uint8_t> mapped, std::uint64_t address, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) mapped[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t read_le(std::span<const std::uint8_t> mapped, std::uint64_t address, std::size_t bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = bytes; i-- > 0;) v = v << 8 | mapped[address + i];
  return v;
}

}  // namespace

// A name that fills the field has no NUL and is returned whole. The view points into this Section
// and must not outlive it.
std::string_view Section::short_name() const {
  const auto end = std::find(name.begin(), name.end(), '\0');
  return {name.data(), static_cast<std::size_t>(end - name.begin())};
}

io::Checked<Headers> read_headers(std::span<const std::uint8_t> image) {
  using Result = io::Checked<Headers>;
  Headers h;
  ByteReader in(image, "shorter than a DOS header");
  in.need(64);
  if (!in.ok()) return Result::fail(in.error());
  if (!in.tag("MZ")) return Result::fail("not a DOS image");
  in.seek(60);
  h.pe_offset = in.u32le();
  const char* const pe_outside = "PE header outside the image";
  in.seek(h.pe_offset, pe_outside);
  in.need(24, pe_outside);
  if (!in.ok()) return Result::fail(in.error());
  if (!in.tag(std::string_view("PE\0\0", 4))) return Result::fail("not a PE image");

  h.machine = in.u16le();
  const std::uint16_t section_count = in.u16le();
  in.skip(12);  // time stamp, symbol table, symbol count
  const std::uint16_t optional_size = in.u16le();
  h.characteristics = in.u16le();
  const std::size_t optional_start = in.position();
  const char* const optional_outside = "optional header outside the image";
  in.need(optional_size, optional_outside);
  in.need(2, optional_outside);
  if (!in.ok()) return Result::fail(in.error());
  const std::uint16_t magic = in.u16le();
  if (magic != magic_pe32 && magic != magic_pe32_plus) return Result::fail("unknown optional header");
  h.pe32_plus = magic == magic_pe32_plus;
  const std::uint32_t fixed_size = h.pe32_plus ? pe32_plus_fixed_size : pe32_fixed_size;
  if (optional_size < fixed_size) return Result::fail("optional header too short");
  in.skip(2);  // linker version
  h.size_of_code = in.u32le();
  h.size_of_initialized_data = in.u32le();
  h.size_of_uninitialized_data = in.u32le();
  h.entry_point = in.u32le();
  in.skip(4);  // BaseOfCode
  // Both branches consume 8 bytes, so the fields from SectionAlignment on sit at the same offsets
  // in either format. The position of ImageBase is kept for lay_out, which overwrites the field.
  if (h.pe32_plus) {
    h.image_base_offset = static_cast<std::uint32_t>(in.position());
    h.image_base = in.u64le();
  } else {
    in.skip(4);  // BaseOfData
    h.image_base_offset = static_cast<std::uint32_t>(in.position());
    h.image_base = in.u32le();
  }
  h.section_alignment = in.u32le();
  h.file_alignment = in.u32le();
  in.skip(16);  // versions, Win32VersionValue
  h.size_of_image = in.u32le();
  h.size_of_headers = in.u32le();
  in.skip(6);  // CheckSum, Subsystem
  h.dll_characteristics = in.u16le();
  in.skip(h.pe32_plus ? 32 : 16);  // stack and heap sizes
  in.skip(4);                      // LoaderFlags
  h.directory_count = in.u32le();
  const std::uint64_t directories = std::min<std::uint64_t>(h.directory_count, h.directories.size());
  if (fixed_size + directories * 8 > optional_size) return Result::fail("data directories outside the optional header");
  for (std::uint64_t i = 0; i < directories; ++i) {
    h.directories[i].address = in.u32le();
    h.directories[i].size = in.u32le();
  }
  if (!in.ok()) return Result::fail(in.error());

  if (h.size_of_image == 0 || h.size_of_image > largest_image) return Result::fail("SizeOfImage out of range");
  if (!power_of_two(h.section_alignment)) return Result::fail("section alignment not a power of two");
  if (section_count > most_sections) return Result::fail("too many sections");
  const char* const table_outside = "section table outside the image";
  // The section table follows the declared size of the optional header, which may exceed the
  // fields read so far, so the reader jumps instead of carrying on.
  in.seek(optional_start + optional_size, table_outside);
  in.need(std::size_t{section_count} * section_header_size, table_outside);
  if (!in.ok()) return Result::fail(in.error());
  const std::uint64_t headers_end = in.position() + std::uint64_t{section_count} * section_header_size;
  // SizeOfHeaders must cover the section table and fit both file and mapping, since lay_out copies
  // that many bytes and then patches the section headers among them.
  if (h.size_of_headers < headers_end || h.size_of_headers > image.size() || h.size_of_headers > h.size_of_image)
    return Result::fail("headers outside the image");

  for (std::uint16_t i = 0; i < section_count; ++i) {
    Section s;
    s.header_offset = static_cast<std::uint32_t>(in.position());
    const auto name = in.bytes(8);
    std::copy(name.begin(), name.end(), s.name.begin());
    s.virtual_size = in.u32le();
    s.virtual_address = in.u32le();
    s.raw_size = in.u32le();
    s.raw_offset = in.u32le();
    in.skip(12);  // line numbers and relocations of object files
    s.characteristics = in.u32le();
    if (s.raw_size > 0 && !inside(s.raw_offset, s.raw_size, image.size()))
      return Result::fail("section outside the image");
    if (s.virtual_address < h.size_of_headers) return Result::fail("section overlaps the headers");
    // The larger size counts because lay_out copies raw_size bytes even when virtual_size is
    // smaller: virtual 0x200 with raw 0x400 needs 0x400 bytes of range.
    if (!inside(s.virtual_address, std::max(s.virtual_size, s.raw_size), h.size_of_image))
      return Result::fail("section past SizeOfImage");
    h.sections.push_back(s);
  }
  if (!in.ok()) return Result::fail(in.error());

  const auto directory_inside = [&](std::size_t index) {
    const DataDirectory& d = h.directories[index];
    return d.size == 0 || inside(d.address, d.size, h.size_of_image);
  };
  if (!directory_inside(directory_export)) return Result::fail("export directory outside the image");
  if (!directory_inside(directory_import)) return Result::fail("import directory outside the image");
  if (!directory_inside(directory_base_relocation)) return Result::fail("relocation directory outside the image");
  if (!directory_inside(directory_tls)) return Result::fail("TLS directory outside the image");
  if (!directory_inside(directory_exception)) return Result::fail("exception directory outside the image");
  if (h.entry_point >= h.size_of_image) return Result::fail("entry point outside the image");
  return Result::ok(std::move(h));
}

// `mapped` must hold at least size_of_image bytes and `h` must come from read_headers on this same
// image, as the copies carry no checks. Headers are copied before the loop patches them; sections
// start at or after size_of_headers, so their bytes cannot overwrite the patches.
void lay_out(std::span<const std::uint8_t> image, const Headers& h, std::span<std::uint8_t> mapped,
             std::uint64_t base) {
  std::memcpy(mapped.data(), image.data(), h.size_of_headers);
  write_le(mapped, h.image_base_offset, base, h.pe32_plus ? 8 : 4);
  for (const Section& s : h.sections) {
    if (s.raw_size > 0) {
      std::memcpy(mapped.data() + s.virtual_address, image.data() + s.raw_offset, s.raw_size);
    } else {
      // One alignment unit is cleared explicitly; the rest of the section is zero already.
      const std::uint64_t clear = std::min<std::uint64_t>(h.section_alignment, h.size_of_image - s.virtual_address);
      std::memset(mapped.data() + s.virtual_address, 0, clear);
    }
    // The physical-address field (VirtualSize's place) is 32 bits wide, in PE32+ too.
    write_le(mapped, s.header_offset + 8, base + s.virtual_address, 4);
  }
}

// Adds delta to the addresses that the relocation blocks point at; an empty result means success.
// Sums wrap at the field's width, so a move to a lower base works too. An error leaves earlier
// entries adjusted, and a second run would add delta again.
std::string_view relocate(std::span<std::uint8_t> mapped, const Headers& h, std::uint64_t delta) {
  const DataDirectory& d = h.directories[directory_base_relocation];
  if (d.size == 0) return {};
  const std::size_t width = h.pe32_plus ? 8 : 4;
  const std::uint16_t wanted = h.pe32_plus ? relocation_dir64 : relocation_highlow;
  const char* const past = "relocation block past its directory";
  ByteReader in(mapped.subspan(d.address, d.size), past);
  while (in.remaining() >= 8) {
    const std::uint32_t page = in.u32le();
    const std::uint32_t block_size = in.u32le();
    if (page == 0) break;
    // block_size includes its own 8-byte header. Refusing smaller values first keeps the
    // subtractions below from wrapping.
    if (block_size < 8) return "relocation block too small";
    if (block_size - 8 > in.remaining()) return past;
    const std::uint32_t entries = (block_size - 8) / 2;
    for (std::uint32_t i = 0; i < entries; ++i) {
      // The top 4 bits are the type and the low 12 the offset in the page: with page 0x2000, entry
      // 0xA123 is type 10 at 0x2123.
      const std::uint16_t entry = in.u16le();
      const std::uint16_t type = entry >> 12;
      if (type == relocation_absolute) continue;
      if (type != wanted) return "relocation type not supported";
      const std::uint64_t at = std::uint64_t{page} + (entry & 0xfff);
      if (!inside(at, width, mapped.size())) return "relocation outside the image";
      write_le(mapped, at, read_le(mapped, at, width) + delta, width);
    }
    // An odd block size leaves one byte after the 2-byte entries; skipping it puts the reader on
    // the next block's header.
    in.skip((block_size - 8) % 2);
  }
  return {};
}

// Loads each named library through the binder and overwrites its address slots with what the
// binder finds; an empty result means success. The list ends at a descriptor whose name is 0, not
// at the directory's size. On failure, slots already written stay written and nothing is unloaded
// here.
std::string_view bind_imports(std::span<std::uint8_t> mapped, const Headers& h, ImportBinder& binder) {
  const DataDirectory& d = h.directories[directory_import];
  if (d.size == 0) return {};
  const std::size_t width = h.pe32_plus ? 8 : 4;
  // The top bit of an entry marks an import by number: bit 31 in PE32, bit 63 in PE32+.
  const std::uint64_t by_ordinal = std::uint64_t{1} << (8 * width - 1);
  ByteReader descriptors(mapped, "import descriptor outside the image");
  descriptors.seek(d.address);
  for (;;) {
    const std::uint32_t original_first_thunk = descriptors.u32le();
    descriptors.skip(8);  // time stamp, forwarder chain
    const std::uint32_t name = descriptors.u32le();
    const std::uint32_t first_thunk = descriptors.u32le();
    if (!descriptors.ok()) return descriptors.error();
    if (name == 0) return {};
    const char* library_name = text_at(mapped, name);
    if (library_name == nullptr) return "import library name not terminated inside the image";
    void* library = binder.load_library(library_name);
    if (library == nullptr) return "an import library cannot be loaded";

    ByteReader lookup(mapped, "import lookup table outside the image");
    // Without a separate lookup table, first_thunk serves as both the list of imports and the
    // place for addresses. That works because each entry is read before its slot is overwritten.
    lookup.seek(original_first_thunk != 0 ? original_first_thunk : first_thunk);
    for (std::uint64_t slot = first_thunk;; slot += width) {
      const std::uint64_t entry = h.pe32_plus ? lookup.u64le() : lookup.u32le();
      if (!lookup.ok()) return lookup.error();
      if (entry == 0) break;
      if (!inside(slot, width, mapped.size())) return "import address table outside the image";
      std::uint64_t address = 0;
      if (entry & by_ordinal) {
        address = binder.find(library, static_cast<std::uint16_t>(entry & 0xffff));
      } else {
        // The hint (16 bits), then the name.
        const char* function = entry < mapped.size() ? text_at(mapped, entry + 2) : nullptr;
        // Comparing entry itself with the range first keeps entry + 2 from wrapping for a huge
        // 64-bit value; text_at then bounds the name.
        if (function == nullptr) return "import name not terminated inside the image";
        address = binder.find(library, function);
      }
      if (address == 0) return "an import cannot be resolved";
      write_le(mapped, slot, address, width);
    }
  }
}

// The three rights form the index into the table, whose order must match: read and write give 2 +
// 1 = 3, read_write; execute and read give 4 + 2 = 6, execute_read.
Protection protection_of(std::uint32_t characteristics) {
  static constexpr PageAccess table[8] = {
      PageAccess::none,    PageAccess::write_copy,         PageAccess::read,         PageAccess::read_write,
      PageAccess::execute, PageAccess::execute_write_copy, PageAccess::execute_read, PageAccess::execute_read_write,
  };
  const unsigned execute = (characteristics & section_execute) != 0;
  const unsigned read = (characteristics & section_read) != 0;
  const unsigned write = (characteristics & section_write) != 0;
  return {table[execute * 4 + read * 2 + write], (characteristics & section_not_cached) != 0};
}

// Lists the ranges to protect or discard, in header order. The size is raw_size; where that is 0,
// a section flagged as initialised or uninitialised data takes the image-wide total instead.
// Discardable sections get no such substitute.
std::vector<SectionAccess> section_accesses(const Headers& h) {
  std::vector<SectionAccess> out;
  for (const Section& s : h.sections) {
    SectionAccess a;
    a.address = s.virtual_address;
    if (s.characteristics & section_discardable) {
      a.discard = true;
      a.size = s.raw_size;
    } else {
      a.protection = protection_of(s.characteristics);
      a.size = s.raw_size;
      if (a.size == 0 && (s.characteristics & section_initialized_data))
        a.size = h.size_of_initialized_data;
      else if (a.size == 0 && (s.characteristics & section_uninitialized_data))
        a.size = h.size_of_uninitialized_data;
    }
    // Never past the range: a lying image-wide size must not reach pages that are not ours.
    a.size = std::min(a.size, h.size_of_image - s.virtual_address);
    // The subtraction above cannot wrap, since read_headers refuses a section that starts past
    // SizeOfImage. One starting exactly there gets size 0 and is left out.
    if (a.size > 0) out.push_back(a);
  }
  return out;
}

// Pages start out readable, and those no section covers stay so. Sections then overwrite whole
// pages in header order, so on a shared page the later one decides.
PageMap::PageMap(const Headers& h, std::uint64_t page_size)
    : pages_((h.size_of_image + page_size - 1) / page_size, page_read), page_size_(page_size) {
  for (const SectionAccess& a : section_accesses(h)) {
    const std::uint64_t first = a.address / page_size;
    // Rounds up so that a partly covered page counts: address 0x1000 and size 0x1001 with
    // 0x1000-byte pages give first 1 and end 3, so pages 1 and 2.
    const std::uint64_t end = (std::uint64_t{a.address} + a.size + page_size - 1) / page_size;
    std::uint8_t bits = page_decommitted;
    if (!a.discard) {
      const PageAccess x = a.protection.access;
      const bool read = x == PageAccess::read || x == PageAccess::read_write || x == PageAccess::write_copy ||
                        x == PageAccess::execute_read || x == PageAccess::execute_read_write ||
                        x == PageAccess::execute_write_copy;
      const bool execute = x == PageAccess::execute || x == PageAccess::execute_read ||
                           x == PageAccess::execute_read_write || x == PageAccess::execute_write_copy;
      bits = (read ? page_read : 0) | (execute ? page_execute : 0);
    }
    for (std::uint64_t p = first; p < end && p < pages_.size(); ++p) {
      // Records that a section kept in memory touches a page an earlier one discarded. The old
      // bits must be tested before the next line replaces them.
      if (!a.discard && (pages_[p] & page_decommitted)) protects_discarded_ = true;
      pages_[p] = bits;
    }
  }
}

// Each page the range touches must be readable: 4 bytes at 0x1ffe need pages 1 and 2 when pages
// are 0x1000 bytes. Size 0 returns early because address + size - 1 would wrap at address 0.
bool PageMap::readable(std::uint64_t address, std::uint64_t size) const {
  if (!inside(address, size, pages_.size() * page_size_)) return false;
  if (size == 0) return true;
  for (std::uint64_t p = address / page_size_; p <= (address + size - 1) / page_size_; ++p)
    if (!(pages_[p] & page_read)) return false;
  return true;
}

bool PageMap::executable(std::uint64_t address) const {
  const std::uint64_t p = address / page_size_;
  return p < pages_.size() && (pages_[p] & page_execute);
}

// Searches the name table from the start and returns an offset into the range, or 0 when nothing
// usable is found. With `pages` given, the bytes must also be readable there, so discarded pages
// are not touched. The first matching name decides: a bad entry behind it gives 0, without trying
// later duplicates.
std::uint32_t find_export(std::span<const std::uint8_t> mapped, const Headers& h, std::string_view name,
                          const PageMap* pages) {
  const DataDirectory& d = h.directories[directory_export];
  if (d.size == 0 || name.empty()) return 0;
  const auto readable = [&](std::uint64_t address, std::uint64_t size) {
    return inside(address, size, mapped.size()) && (pages == nullptr || pages->readable(address, size));
  };
  if (!readable(d.address, export_directory_size)) return 0;
  ByteReader in(mapped);
  in.seek(d.address + 20);
  const std::uint32_t function_count = in.u32le();
  const std::uint32_t name_count = in.u32le();
  const std::uint32_t functions = in.u32le();
  const std::uint32_t names = in.u32le();
  const std::uint32_t ordinals = in.u32le();
  if (!in.ok() || function_count == 0 || name_count == 0) return 0;
  if (function_count > most_exports || name_count > most_exports) return 0;
  if (!readable(names, std::uint64_t{name_count} * 4)) return 0;
  for (std::uint32_t i = 0; i < name_count; ++i) {
    const std::uint64_t text = read_le(mapped, names + std::uint64_t{i} * 4, 4);
    // The name and its terminator, compared where they can be read.
    if (!readable(text, name.size() + 1)) continue;
    if (std::memcmp(mapped.data() + text, name.data(), name.size()) != 0 || mapped[text + name.size()] != 0) continue;
    const std::uint64_t at = ordinals + std::uint64_t{i} * 2;
    if (!readable(at, 2)) return 0;
    // The ordinal table runs parallel to the name table: its entry i is the function table index
    // for name i, used without adding an ordinal base.
    const std::uint64_t index = read_le(mapped, at, 2);
    if (index >= function_count || !readable(functions + index * 4, 4)) return 0;
    const std::uint64_t rva = read_le(mapped, functions + index * 4, 4);
    if (rva == 0 || rva >= mapped.size()) return 0;
    // An RVA inside the export directory is a forwarder ("LIBRARY.Name"), not code.
    if (rva >= d.address && rva - d.address < d.size) return 0;
    return static_cast<std::uint32_t>(rva);
  }
  return 0;
}

// Returns the callbacks as offsets from `base`, in table order, or an empty list when there is no
// directory or no table. The directory and the table hold absolute addresses, so they must already
// be relocated to this same `base`.
io::Checked<std::vector<std::uint32_t>> tls_callbacks(std::span<const std::uint8_t> mapped, const Headers& h,
                                                      std::uint64_t base) {
  using Result = io::Checked<std::vector<std::uint32_t>>;
  std::vector<std::uint32_t> callbacks;
  const DataDirectory& d = h.directories[directory_tls];
  if (d.size == 0) return Result::ok(std::move(callbacks));
  const std::size_t width = h.pe32_plus ? 8 : 4;
  ByteReader in(mapped.subspan(d.address, d.size), "TLS directory too short");
  in.skip(3 * width);  // raw data start and end, AddressOfIndex
  const std::uint64_t list = width == 8 ? in.u64le() : in.u32le();
  in.skip(8);  // SizeOfZeroFill, Characteristics
  if (!in.ok()) return Result::fail(in.error());
  if (list == 0) return Result::ok(std::move(callbacks));
  // An address below base wraps to a huge value in the unsigned subtraction, so one comparison
  // refuses both sides: 0x0fff minus base 0x1000 is 2^64 - 1.
  if (list - base >= mapped.size()) return Result::fail("TLS callbacks outside the image");
  ByteReader entries(mapped, "TLS callbacks outside the image");
  entries.seek(list - base);
  for (;;) {
    const std::uint64_t callback = width == 8 ? entries.u64le() : entries.u32le();
    if (!entries.ok()) return Result::fail(entries.error());
    if (callback == 0) return Result::ok(std::move(callbacks));
    if (callback - base >= mapped.size()) return Result::fail("a TLS callback outside the image");
    callbacks.push_back(static_cast<std::uint32_t>(callback - base));
  }
}

// Checks the entries in place and returns where the table lies; PE32 images and an absent
// directory give an empty table. `end` may equal size_of_image because it is exclusive, while the
// unwind address must lie strictly inside.
io::Checked<FunctionTable> function_table(std::span<const std::uint8_t> mapped, const Headers& h) {
  using Result = io::Checked<FunctionTable>;
  const DataDirectory& d = h.directories[directory_exception];
  if (!h.pe32_plus || d.size == 0) return Result::ok(FunctionTable{});
  if (d.size % function_entry_size != 0) return Result::fail("exception directory not whole entries");
  ByteReader in(mapped.subspan(d.address, d.size), "exception directory too short");
  for (std::uint32_t n = 0; n < d.size / function_entry_size; ++n) {
    const std::uint32_t begin = in.u32le(), end = in.u32le(), unwind = in.u32le();
    if (!in.ok()) return Result::fail(in.error());
    if (begin > end || end > h.size_of_image || unwind >= h.size_of_image)
      return Result::fail("a function table entry outside the image");
  }
  return Result::ok(FunctionTable{d.address, d.size / function_entry_size});
}

}  // namespace music::pe
