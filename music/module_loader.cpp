#include "music/module_loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "music/elf_image.h"

namespace music {

// One reserved address range, returned to the system when its owner goes. It owns the range from
// the moment mmap gives it, so nothing that throws afterwards (an allocation, say) can leak it.
class AddressRange {
 public:
  explicit AddressRange(std::uint64_t span)
      : base_(mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)), span_(span) {
    if (base_ == MAP_FAILED) base_ = nullptr;
  }
  AddressRange(AddressRange&& other) noexcept
      : base_(std::exchange(other.base_, nullptr)), span_(std::exchange(other.span_, 0)) {}
  AddressRange(const AddressRange&) = delete;
  AddressRange& operator=(const AddressRange&) = delete;
  AddressRange& operator=(AddressRange&&) = delete;
  ~AddressRange() {
    if (base_ != nullptr) munmap(base_, span_);
  }

  bool mapped() const { return base_ != nullptr; }
  std::span<std::uint8_t> bytes() const { return {static_cast<std::uint8_t*>(base_), span_}; }

 private:
  void* base_;
  std::uint64_t span_;
};

class ElfModule final : public Module {
 public:
  explicit ElfModule(AddressRange&& range) : range_(std::move(range)) {}
  ~ElfModule() override;
  void* find_export(std::string_view name) const override;

  std::span<std::uint8_t> memory() const { return range_.bytes(); }
  std::uint64_t base() const { return reinterpret_cast<std::uint64_t>(range_.bytes().data()); }

  DynamicTables tables;
  std::vector<void*> libraries;  // in the order the image names them
  bool initialized = false;

 private:
  AddressRange range_;
};

namespace {

using Error = std::string_view;

using io::ByteReader;

void write_u64(std::span<std::uint8_t> bytes, std::uint64_t offset, std::uint64_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

using Function = void (*)();
Function function_at(std::uint64_t address) { return reinterpret_cast<Function>(address); }

// Version chains are short; the cap only keeps a lying image from walking for long.
constexpr std::uint64_t most_version_records = 4096;

// The version name an imported symbol asks for, or empty when it asks for none.
std::string_view version_of(const ElfModule& m, std::uint64_t symbol) {
  const auto mapped = m.memory();
  const DynamicTables& t = m.tables;
  if (t.version_symbols == 0) return {};
  ByteReader in(mapped);
  in.seek(t.version_symbols + 2 * symbol);
  const std::uint16_t wanted = in.u16le() & 0x7fff;
  if (!in.ok() || wanted <= VER_NDX_GLOBAL) return {};
  std::uint64_t need = t.version_needs.address;
  std::uint64_t walked = 0;
  for (std::uint64_t i = 0; i < t.version_needs.count && walked < most_version_records; ++i) {
    in.seek(need);
    const auto vn = read_record<Elf64_Verneed>(in);
    if (!in.ok()) return {};
    std::uint64_t aux = need + vn.vn_aux;
    for (std::uint64_t j = 0; j < vn.vn_cnt && walked < most_version_records; ++j, ++walked) {
      in.seek(aux);
      const auto vna = read_record<Elf64_Vernaux>(in);
      if (!in.ok()) return {};
      if (vna.vna_other == wanted) return table_string(mapped, t, vna.vna_name);
      if (vna.vna_next == 0) break;
      aux += vna.vna_next;
    }
    if (vn.vn_next == 0) break;
    need += vn.vn_next;
  }
  return {};
}

// As the system loader does: the first library in the scope that defines the name wins, and
// within that library the version picks among several definitions (memcpy has two). An
// interposer earlier in the scope with an unversioned definition (a sanitizer's allocator) wins
// over a versioned one further on, or memory would be allocated by one and freed by the other.
void* find_import(void* scope, const std::string& name, const std::string& version) {
  void* first = dlsym(scope, name.c_str());
  if (version.empty()) return first;
  void* exact = dlvsym(scope, name.c_str(), version.c_str());
  if (first == nullptr || exact == nullptr) return exact != nullptr ? exact : first;
  Dl_info first_info{}, exact_info{};
  if (dladdr(first, &first_info) == 0 || dladdr(exact, &exact_info) == 0) return exact;
  return first_info.dli_fbase == exact_info.dli_fbase ? exact : first;
}

// The address a relocation's symbol stands for. A symbol the image defines binds inside the image,
// so two mappings never bind into each other; an import is looked up as the system loader would:
// the program's global scope first, then the libraries the image needs.
std::optional<std::uint64_t> resolve(const ElfModule& m, std::uint64_t symbol, Error& why) {
  const auto mapped = m.memory();
  if (symbol >= m.tables.symbols.count) return why = "relocation names a missing symbol", std::nullopt;
  ByteReader in(mapped);
  in.seek(m.tables.symbols.address + symbol * sizeof(Elf64_Sym));
  const auto sym = read_record<Elf64_Sym>(in);
  if (!in.ok()) return why = "symbol outside the image", std::nullopt;
  if (ELF64_ST_TYPE(sym.st_info) == STT_GNU_IFUNC) return why = "indirect functions are not supported", std::nullopt;
  if (ELF64_ST_TYPE(sym.st_info) == STT_TLS) return why = "thread-local storage is not supported", std::nullopt;
  if (sym.st_shndx == SHN_ABS) return sym.st_value;
  if (sym.st_shndx != SHN_UNDEF) {
    if (sym.st_value >= mapped.size()) return why = "symbol outside the image", std::nullopt;
    return m.base() + sym.st_value;
  }
  const std::string name(table_string(mapped, m.tables, sym.st_name));
  if (name.empty()) return why = "import without a name", std::nullopt;
  const std::string version(version_of(m, symbol));
  void* found = find_import(RTLD_DEFAULT, name, version);
  for (std::size_t i = 0; found == nullptr && i < m.libraries.size(); ++i)
    found = find_import(m.libraries[i], name, version);
  if (found != nullptr) return reinterpret_cast<std::uint64_t>(found);
  if (ELF64_ST_BIND(sym.st_info) == STB_WEAK) return 0;
  return why = "an import cannot be resolved", std::nullopt;
}

bool relocate(ElfModule& m, const Table& table, Error& why) {
  const auto mapped = m.memory();
  ByteReader in(mapped);
  in.seek(table.address);
  for (std::uint64_t i = 0; i < table.count; ++i) {
    const auto r = read_record<Elf64_Rela>(in);
    if (!in.ok()) return why = "relocations outside the image", false;
    const std::uint64_t type = ELF64_R_TYPE(r.r_info);
    if (type == R_X86_64_NONE) continue;
    if (!inside(r.r_offset, 8, mapped.size())) return why = "relocation outside the image", false;
    const auto addend = static_cast<std::uint64_t>(r.r_addend);
    switch (type) {
      case R_X86_64_RELATIVE: write_u64(mapped, r.r_offset, m.base() + addend); break;
      case R_X86_64_64:
      case R_X86_64_GLOB_DAT:
      case R_X86_64_JUMP_SLOT: {
        const auto target = resolve(m, ELF64_R_SYM(r.r_info), why);
        if (!target) return false;
        write_u64(mapped, r.r_offset, type == R_X86_64_64 ? *target + addend : *target);
        break;
      }
      default: return why = "relocation type not supported", false;
    }
  }
  return true;
}

int protection_of(std::uint32_t flags) {
  return ((flags & PF_R) ? PROT_READ : 0) | ((flags & PF_W) ? PROT_WRITE : 0) | ((flags & PF_X) ? PROT_EXEC : 0);
}

// Pages shared by two segments get both segments' rights; pages no segment covers get none. The
// relocated read-only range is protected over its whole pages only, as the system loader does.
bool protect(ElfModule& m, const ImageLayout& layout, std::uint64_t page) {
  const auto mapped = m.memory();
  std::vector<int> rights(mapped.size() / page, PROT_NONE);
  for (const LoadSegment& s : layout.segments) {
    if (s.memory_size == 0) continue;
    for (std::uint64_t p = s.address / page; p < (s.address + s.memory_size + page - 1) / page; ++p)
      rights[p] |= protection_of(s.flags);
  }
  for (std::uint64_t p = layout.relro_address / page; p < (layout.relro_address + layout.relro_size) / page; ++p)
    rights[p] &= ~PROT_WRITE;
  for (std::size_t first = 0; first < rights.size();) {
    std::size_t end = first + 1;
    while (end < rights.size() && rights[end] == rights[first]) ++end;
    if (mprotect(mapped.data() + first * page, (end - first) * page, rights[first]) != 0) return false;
    first = end;
  }
  return true;
}

// Initialiser and finaliser tables hold addresses after relocation; each must point into the image.
bool functions_inside(const ElfModule& m, const Table& table) {
  const auto mapped = m.memory();
  ByteReader in(mapped);
  in.seek(table.address);
  for (std::uint64_t i = 0; i < table.count; ++i) {
    const std::uint64_t address = in.u64le();
    if (!in.ok()) return false;
    if (address == 0 || address == ~std::uint64_t{0}) continue;
    if (address < m.base() || address - m.base() >= mapped.size()) return false;
  }
  return true;
}

// Called only on tables that functions_inside accepted.
void call_table(const ElfModule& m, const Table& table, bool backwards) {
  ByteReader in(m.memory());
  for (std::uint64_t k = 0; k < table.count; ++k) {
    const std::uint64_t i = backwards ? table.count - 1 - k : k;
    in.seek(table.address + 8 * i);
    const std::uint64_t address = in.u64le();
    if (in.ok() && address != 0 && address != ~std::uint64_t{0}) function_at(address)();
  }
}

ElfModule* load(std::span<const std::uint8_t> image, Error& why) {
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  auto layout = read_image_layout(image, page);
  if (!layout) return why = layout.error, nullptr;

  AddressRange range(layout.value->span);
  if (!range.mapped()) return why = "no address space", nullptr;
  std::unique_ptr<ElfModule> module(new ElfModule(std::move(range)));
  ElfModule& m = *module;
  const auto mapped = m.memory();

  // Fresh pages are zero, so each segment's tail beyond its file bytes already is.
  for (const LoadSegment& s : layout.value->segments)
    if (s.file_size > 0) std::memcpy(mapped.data() + s.address, image.data() + s.offset, s.file_size);

  auto tables = read_dynamic_tables(mapped, *layout.value);
  if (!tables) return why = tables.error, nullptr;
  m.tables = std::move(*tables.value);

  m.libraries.reserve(m.tables.needed.size());  // so no handle is lost to a failed allocation
  for (const std::uint64_t offset : m.tables.needed) {
    const std::string name(table_string(mapped, m.tables, offset));
    if (name.empty()) return why = "a needed library has no name", nullptr;
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return why = "a needed library cannot be opened", nullptr;
    m.libraries.push_back(library);
  }
  if (!relocate(m, m.tables.relocations, why) || !relocate(m, m.tables.plt_relocations, why)) return nullptr;
  if ((m.tables.init != 0 && m.tables.init >= mapped.size()) || !functions_inside(m, m.tables.init_array) ||
      !functions_inside(m, m.tables.fini_array))
    return why = "an initialiser or finaliser points outside the image", nullptr;
  if (!protect(m, *layout.value, page)) return why = "segments cannot be protected", nullptr;

  if (m.tables.init != 0) function_at(m.base() + m.tables.init)();
  call_table(m, m.tables.init_array, false);
  m.initialized = true;
  return module.release();
}

}  // namespace

ElfModule::~ElfModule() {
  // Finalisers run while every page and library is still in place: the player stops its thread here.
  if (initialized) {
    call_table(*this, tables.fini_array, true);
    if (tables.fini != 0) function_at(base() + tables.fini)();
    initialized = false;
  }
  for (void* library : libraries) dlclose(library);
}

Module* load_module_image(std::span<const std::uint8_t> image, std::string_view* why) {
  Error error;
  Module* module = nullptr;
  try {
    module = load(image, error);
  } catch (const std::bad_alloc&) {
    error = "out of memory";  // what was mapped or opened so far has been undone on the way out
  }
  if (why != nullptr) *why = module != nullptr ? Error{} : error;
  return module;
}

void* ElfModule::find_export(std::string_view name) const {
  if (name.empty()) return nullptr;
  const auto mapped = memory();
  const DynamicTables& t = tables;
  ByteReader in(mapped);
  in.seek(t.symbols.address);
  for (std::uint64_t i = 0; i < t.symbols.count && in.ok(); ++i) {
    const auto sym = read_record<Elf64_Sym>(in);
    const auto bind = ELF64_ST_BIND(sym.st_info);
    if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
    if (ELF64_ST_VISIBILITY(sym.st_other) == STV_HIDDEN || sym.st_value >= mapped.size()) continue;
    if (table_string(mapped, t, sym.st_name) == name) return mapped.data() + sym.st_value;
  }
  return nullptr;
}

}  // namespace music
