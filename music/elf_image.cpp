/*
 * Checks a 64-bit x86_64 ELF shared object and turns its headers into plain offsets and counts.
 * The segment layout comes first, from the file bytes; the dynamic section is then read from the
 * mapped bytes, where an image address serves directly as an offset, so the segments must already
 * lie at their addresses. The tables found there in turn locate names in the string table. The two
 * readers refuse bad input with a fixed reason instead of a partial result.
 */
#include "music/elf_image.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace music {
namespace {

using io::ByteReader;

// With 4096-byte pages 0x1234 becomes 0x2000, and 0x2000 stays as it is. The page size must not be
// zero.
constexpr std::uint64_t round_up(std::uint64_t value, std::uint64_t page) { return (value + page - 1) / page * page; }

// A large but finite image: no player needs more, and sizes near 2^64 cannot overflow below.
constexpr std::uint64_t largest_span = std::uint64_t{1} << 32;
constexpr std::uint64_t most_segments = 64;

// DT_HASH gives the symbol count directly; DT_GNU_HASH only through its highest chain.
io::Checked<std::uint64_t> count_symbols(std::span<const std::uint8_t> mapped, std::uint64_t hash,
                                         std::uint64_t gnu_hash) {
  using Result = io::Checked<std::uint64_t>;
  ByteReader in(mapped, "hash table outside the image");
  // A zero address means the table is absent; DT_HASH wins when both are there.
  if (hash != 0) {
    in.seek(hash);
    in.skip(4);  // bucket count
    // The chain array holds one entry per symbol, so its length is the count.
    const std::uint64_t chains = in.u32le();
    return in.ok() ? Result::ok(chains) : Result::fail(in.error());
  }
  if (gnu_hash == 0) return Result::ok(0);
  in.seek(gnu_hash);
  const std::uint64_t buckets = in.u32le();
  // Symbols below this index are not hashed and have no chain entry.
  const std::uint64_t first = in.u32le();
  const std::uint64_t bloom_words = in.u32le();
  in.skip(4);  // bloom shift
  in.skip(bloom_words * 8);
  // Checks the whole bucket array without moving the cursor, so a huge count fails before the loop
  // begins.
  in.need(buckets * 4);
  std::uint64_t highest = 0;
  // A bucket holds the lowest symbol index of its chain, or 0 when empty; the largest value
  // therefore starts the last chain.
  for (std::uint64_t i = 0; i < buckets && in.ok(); ++i) highest = std::max<std::uint64_t>(highest, in.u32le());
  if (!in.ok()) return Result::fail(in.error());
  // No bucket leads to a hashed symbol, so only the unhashed ones count.
  if (highest < first) return Result::ok(first);
  // Each chain ends with an entry whose lowest bit is set; the chains follow the buckets.
  ByteReader chain(mapped, "hash chain outside the image");
  // The cursor stands just past the buckets, at the entry for symbol `first`. With first 5 and
  // highest 9, four entries, or 16 bytes, are skipped.
  chain.seek(in.position() + (highest - first) * 4);
  // Starting at 9, an even entry and then an odd one give symbol 10 as the last and a count of 11.
  // Without an end mark, the reader running out of bytes stops the loop.
  for (std::uint64_t symbol = highest;; ++symbol) {
    const std::uint32_t entry = chain.u32le();
    if (!chain.ok()) return Result::fail(chain.error());
    if (entry & 1) return Result::ok(symbol + 1);
  }
}

}  // namespace

io::Checked<ImageLayout> read_image_layout(std::span<const std::uint8_t> image, std::uint64_t page_size) {
  using Result = io::Checked<ImageLayout>;
  ByteReader in(image, "shorter than a file header");
  const auto header = read_record<Elf64_Ehdr>(in);
  if (!in.ok()) return Result::fail(in.error());
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return Result::fail("not an ELF image");
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
    return Result::fail("not a 64-bit little-endian image");
  if (header.e_type != ET_DYN) return Result::fail("not a shared object");
  if (header.e_machine != EM_X86_64) return Result::fail("not an x86_64 image");
  if (header.e_phentsize != sizeof(Elf64_Phdr)) return Result::fail("unexpected program header size");
  const char* const headers_outside = "program headers outside the image";
  in.seek(header.e_phoff, headers_outside);
  // Covers all the program headers at once, so the loop reads them without checking again. The
  // 16-bit count cannot overflow the 64-bit product.
  in.need(std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), headers_outside);
  if (!in.ok()) return Result::fail(in.error());

  ImageLayout layout;
  for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
    const auto ph = read_record<Elf64_Phdr>(in);
    if (ph.p_type == PT_LOAD) {
      // Memory may exceed the file part, the rest being zero-filled data; the reverse makes no
      // sense.
      if (ph.p_filesz > ph.p_memsz) return Result::fail("segment larger in the file than in memory");
      if (!inside(ph.p_offset, ph.p_filesz, image.size())) return Result::fail("segment outside the image");
      if (!inside(ph.p_vaddr, ph.p_memsz, largest_span)) return Result::fail("segment outside the address range");
      // Tested before adding: the 64th segment is accepted, a 65th refused.
      if (layout.segments.size() == most_segments) return Result::fail("too many segments");
      layout.segments.push_back({ph.p_offset, ph.p_filesz, ph.p_vaddr, ph.p_memsz, ph.p_flags});
      // The span is the highest page-rounded end, gaps included, not a sum of sizes. Segments
      // ending at 0x1800 and 0x3100 give 0x4000 with 4096-byte pages.
      layout.span = std::max(layout.span, round_up(ph.p_vaddr + ph.p_memsz, page_size));
    } else if (ph.p_type == PT_DYNAMIC) {
      layout.dynamic_address = ph.p_vaddr;
      layout.dynamic_size = ph.p_memsz;
    } else if (ph.p_type == PT_GNU_RELRO) {
      layout.relro_address = ph.p_vaddr;
      layout.relro_size = ph.p_memsz;
    } else if (ph.p_type == PT_TLS) {
      return Result::fail("thread-local storage is not supported");
    } else if (ph.p_type == PT_INTERP) {
      return Result::fail("a program, not a library");
    }
  }
  if (layout.segments.empty()) return Result::fail("no loadable segment");
  if (layout.dynamic_size == 0) return Result::fail("no dynamic section");
  // These ranges wait until after the loop because headers may come in any order and the span is
  // final only now.
  if (!inside(layout.dynamic_address, layout.dynamic_size, layout.span))
    return Result::fail("dynamic section outside the image");
  if (!inside(layout.relro_address, layout.relro_size, layout.span))
    return Result::fail("read-only-after-relocation range outside the image");
  return Result::ok(std::move(layout));
}

// Gathers every tag first and checks afterwards, since an address, its size and its entry size may
// come in any order. A repeated single-value tag keeps its last value.
io::Checked<DynamicTables> read_dynamic_tables(std::span<const std::uint8_t> mapped, const ImageLayout& layout) {
  using Result = io::Checked<DynamicTables>;
  DynamicTables t;
  // These defaults stand when the section leaves out the matching tag.
  std::uint64_t symbol_entry = sizeof(Elf64_Sym), rela_entry = sizeof(Elf64_Rela);
  std::uint64_t rela_size = 0, plt_size = 0, plt_kind = DT_RELA, hash = 0, gnu_hash = 0;
  std::uint64_t init_array_size = 0, fini_array_size = 0;
  const std::uint64_t entries = layout.dynamic_size / sizeof(Elf64_Dyn);
  ByteReader in(mapped, "dynamic section outside the image");
  in.seek(layout.dynamic_address);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const auto d = read_record<Elf64_Dyn>(in);
    if (!in.ok()) return Result::fail(in.error());
    const std::uint64_t v = d.d_un.d_val;
    switch (d.d_tag) {
      // The break leaves only the switch; moving the index to the end is what stops the loop, so
      // entries after the terminator are ignored.
      case DT_NULL: i = entries; break;
      case DT_NEEDED: t.needed.push_back(v); break;
      case DT_STRTAB: t.strings = v; break;
      case DT_STRSZ: t.strings_size = v; break;
      case DT_SYMTAB: t.symbols.address = v; break;
      case DT_SYMENT: symbol_entry = v; break;
      case DT_HASH: hash = v; break;
      case DT_GNU_HASH: gnu_hash = v; break;
      case DT_RELA: t.relocations.address = v; break;
      case DT_RELASZ: rela_size = v; break;
      case DT_RELAENT: rela_entry = v; break;
      case DT_JMPREL: t.plt_relocations.address = v; break;
      case DT_PLTRELSZ: plt_size = v; break;
      case DT_PLTREL: plt_kind = v; break;
      case DT_REL:
      case DT_RELR: return Result::fail("relocation format not supported");
      case DT_VERSYM: t.version_symbols = v; break;
      case DT_VERNEED: t.version_needs.address = v; break;
      case DT_VERNEEDNUM: t.version_needs.count = v; break;
      case DT_INIT: t.init = v; break;
      case DT_INIT_ARRAY: t.init_array.address = v; break;
      case DT_INIT_ARRAYSZ: init_array_size = v; break;
      case DT_FINI: t.fini = v; break;
      case DT_FINI_ARRAY: t.fini_array.address = v; break;
      case DT_FINI_ARRAYSZ: fini_array_size = v; break;
      case DT_PREINIT_ARRAY: return Result::fail("pre-initialisers are for programs");
      default: break;
    }
  }
  // The counts below divide by these structure sizes, so any other entry size would misplace every
  // entry after the first.
  if (symbol_entry != sizeof(Elf64_Sym) || rela_entry != sizeof(Elf64_Rela)) return Result::fail("odd table entries");
  if (plt_kind != DT_RELA) return Result::fail("relocation format not supported");
  if (!inside(t.strings, t.strings_size, mapped.size())) return Result::fail("string table outside the image");

  auto symbols = count_symbols(mapped, hash, gnu_hash);
  if (!symbols) return Result::fail(symbols.error);
  t.symbols.count = *symbols.value;
  // The section gives sizes in bytes: 72 bytes of 24-byte relocations make 3, and a trailing
  // partial entry is dropped.
  t.relocations.count = rela_size / sizeof(Elf64_Rela);
  t.plt_relocations.count = plt_size / sizeof(Elf64_Rela);
  t.init_array.count = init_array_size / 8;
  t.fini_array.count = fini_array_size / 8;

  const auto fits = [&](const Table& table, std::uint64_t entry_size) {
    // The division comes first so that the product cannot wrap: 2^61 entries of 8 bytes would
    // otherwise multiply to 0 and seem to fit.
    return table.count <= mapped.size() / entry_size && inside(table.address, table.count * entry_size, mapped.size());
  };
  if (!fits(t.symbols, sizeof(Elf64_Sym))) return Result::fail("symbol table outside the image");
  if (!fits(t.relocations, sizeof(Elf64_Rela)) || !fits(t.plt_relocations, sizeof(Elf64_Rela)))
    return Result::fail("relocations outside the image");
  if (!fits(t.init_array, 8) || !fits(t.fini_array, 8)) return Result::fail("initialisers outside the image");
  // Versions run parallel to the symbols, two bytes each. The symbol count has passed its own
  // check by now, so doubling it cannot wrap.
  if (t.version_symbols != 0 && !inside(t.version_symbols, t.symbols.count * 2, mapped.size()))
    return Result::fail("symbol versions outside the image");
  if (t.init >= mapped.size() || t.fini >= mapped.size()) return Result::fail("initialiser outside the image");
  return Result::ok(std::move(t));
}

// The result points into `mapped` and lasts no longer than those bytes. A bad offset or a missing
// terminator gives an empty view, just as an empty name does.
std::string_view table_string(std::span<const std::uint8_t> mapped, const DynamicTables& tables, std::uint64_t offset) {
  if (offset >= tables.strings_size) return {};
  ByteReader in(mapped);
  in.seek(tables.strings + offset);
  const auto room = in.bytes(tables.strings_size - offset);
  const auto* start = reinterpret_cast<const char*>(room.data());
  // The search stops at the end of the string table, so a name cannot run on into whatever follows
  // it.
  const auto* end = room.empty() ? nullptr : static_cast<const char*>(std::memchr(start, 0, room.size()));
  return end ? std::string_view(start, static_cast<std::size_t>(end - start)) : std::string_view{};
}

}  // namespace music
