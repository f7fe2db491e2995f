#include "music/pe_loader.h"

#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "music/pe_image.h"

namespace music {
namespace {

using Error = std::string_view;

// The processor and format this program can run.
constexpr bool host_64_bit = sizeof(void*) == 8;
constexpr std::uint16_t host_machine = host_64_bit ? pe::machine_amd64 : pe::machine_i386;

// The reserved range, returned to the system when its owner goes, however that happens.
class Reservation {
 public:
  Reservation(SystemServices& system, std::uint8_t* base, std::uint64_t size)
      : system_(system), base_(base), size_(size) {}
  Reservation(Reservation&& other) noexcept
      : system_(other.system_), base_(std::exchange(other.base_, nullptr)), size_(other.size_) {}
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  Reservation& operator=(Reservation&&) = delete;
  ~Reservation() {
    if (base_ != nullptr) system_.release(base_, size_);
  }
  std::uint8_t* base() const { return base_; }

 private:
  SystemServices& system_;
  std::uint8_t* base_;
  std::uint64_t size_;
};

// One mapping: the mapped range, the libraries loaded for its imports in
// import-directory order, and whether the entry point (and the TLS callbacks) saw the attach.
class PeModule final : public Module, private pe::ImportBinder {
 public:
  PeModule(SystemServices& system, Reservation&& range, pe::Headers&& headers)
      : system_(system), range_(std::move(range)), headers_(std::move(headers)) {}
  ~PeModule() override;

  void* find_export(std::string_view name) const override;
  Error load(std::span<const std::uint8_t> image);

 private:
  std::uint8_t* base() const { return range_.base(); }
  std::span<std::uint8_t> mapped() const { return {base(), headers_.size_of_image}; }
  void call_tls_callbacks(std::uint32_t reason);

  void* load_library(const char* name) override;
  std::uint64_t find(void* library, const char* name) override;
  std::uint64_t find(void* library, std::uint16_t ordinal) override;

  SystemServices& system_;
  Reservation range_;  // the last to go
  pe::Headers headers_;
  std::vector<void*> libraries_;
  std::vector<std::uint32_t> tls_callbacks_;
  std::optional<pe::PageMap> pages_;        // what stays readable, once protected
  std::uint8_t* function_table_ = nullptr;  // known to the system's unwinder while set
  bool tls_attached_ = false;
  bool initialized_ = false;
};

void* PeModule::load_library(const char* name) {
  libraries_.reserve(libraries_.size() + 1);  // so no handle is lost to a failed allocation
  void* library = system_.load_library(name);
  if (library != nullptr) libraries_.push_back(library);
  return library;
}

std::uint64_t PeModule::find(void* library, const char* name) {
  return reinterpret_cast<std::uint64_t>(system_.find_function(library, name));
}

std::uint64_t PeModule::find(void* library, std::uint16_t ordinal) {
  return reinterpret_cast<std::uint64_t>(system_.find_ordinal(library, ordinal));
}

void PeModule::call_tls_callbacks(std::uint32_t reason) {
  for (const std::uint32_t callback : tls_callbacks_)
    system_.call_entry(reinterpret_cast<std::uint64_t>(base()) + callback, base(), reason);
}

// Commit, lay out, relocate, bind, protect and attach, on a range reserved already.
Error PeModule::load(std::span<const std::uint8_t> image) {
  const pe::Headers& h = headers_;
  if (!system_.commit(base(), h.size_of_image)) return "no memory";
  const auto memory = mapped();
  const auto code_base = reinterpret_cast<std::uint64_t>(base());
  pe::lay_out(image, h, memory, code_base);

  if (code_base != h.image_base) {
    if (h.characteristics & pe::file_relocs_stripped) return "the image cannot be moved from its preferred address";
    if (const Error why = pe::relocate(memory, h, code_base - h.image_base); !why.empty()) return why;
  }
  if (const Error why = pe::bind_imports(memory, h, *this); !why.empty()) return why;

  auto callbacks = pe::tls_callbacks(memory, h, code_base);
  if (!callbacks) return callbacks.error;
  tls_callbacks_ = std::move(*callbacks.value);

  // What runs must lie in pages left executable, and no section may need a page already discarded.
  pe::PageMap pages(h, system_.page_size());
  if (pages.protects_discarded_page()) return "a section shares a page with a discarded one";
  if (h.entry_point != 0 && !pages.executable(h.entry_point)) return "the entry point is not executable";
  for (const std::uint32_t callback : tls_callbacks_)
    if (!pages.executable(callback)) return "a TLS callback is not executable";
  const auto function_table = pe::function_table(memory, h);
  if (!function_table) return function_table.error;
  const pe::FunctionTable table = *function_table.value;
  if (table.count > 0 && !pages.readable(table.address, std::uint64_t{table.count} * pe::function_entry_size))
    return "the function table does not stay readable";
  for (const pe::SectionAccess& a : pe::section_accesses(h)) {
    const bool done = a.discard ? system_.decommit(base() + a.address, a.size)
                                : system_.protect(base() + a.address, a.size, a.protection);
    if (!done) return "sections cannot be protected";
  }
  pages_.emplace(std::move(pages));

  // Before any of its code runs: the C++ runtime inside may throw and catch from its first call.
  if (table.count > 0) {
    std::uint8_t* const at = base() + table.address;
    if (!system_.add_function_table(base(), at, table.count)) return "the function table was refused";
    function_table_ = at;
  }

  // The system loader runs the TLS callbacks before the entry point, for every reason.
  if (!tls_callbacks_.empty()) {
    tls_attached_ = true;
    call_tls_callbacks(1);
  }
  if (h.entry_point != 0) {
    if (system_.call_entry(code_base + h.entry_point, base(), 1) == 0) {
      tls_attached_ = false;  // never initialised: nobody is told of the release
      return "the entry point reported failure";
    }
    initialized_ = true;
  }
  return {};
}

PeModule::~PeModule() {
  // Detach while every page and library is still in place: the player stops its thread here.
  if (tls_attached_) call_tls_callbacks(0);
  if (initialized_) system_.call_entry(reinterpret_cast<std::uint64_t>(base()) + headers_.entry_point, base(), 0);
  tls_attached_ = initialized_ = false;
  if (function_table_ != nullptr) system_.delete_function_table(std::exchange(function_table_, nullptr));
  for (void* library : libraries_) system_.free_library(library);
}

void* PeModule::find_export(std::string_view name) const {
  const std::uint32_t rva = pe::find_export(mapped(), headers_, name, pages_ ? &*pages_ : nullptr);
  return rva != 0 ? base() + rva : nullptr;
}

Module* load(std::span<const std::uint8_t> image, SystemServices& system, Error& why) {
  auto headers = pe::read_headers(image);
  if (!headers) return why = headers.error, nullptr;
  pe::Headers& h = *headers.value;
  if (h.machine != host_machine || h.pe32_plus != host_64_bit) return why = "an image for another processor", nullptr;

  std::uint8_t* base = system.reserve(h.image_base, h.size_of_image);
  if (base == nullptr) base = system.reserve(0, h.size_of_image);
  if (base == nullptr) return why = "no address space", nullptr;
  Reservation range(system, base, h.size_of_image);
  std::unique_ptr<PeModule> module(new PeModule(system, std::move(range), std::move(h)));
  why = module->load(image);
  return why.empty() ? module.release() : nullptr;
}

}  // namespace

Module* load_pe_image(std::span<const std::uint8_t> image, SystemServices& system, std::string_view* why) {
  Error error;
  Module* module = nullptr;
  try {
    module = load(image, system, error);
  } catch (const std::bad_alloc&) {
    error = "out of memory";  // what was reserved or loaded so far has been undone on the way out
  }
  if (why != nullptr) *why = module != nullptr ? Error{} : error;
  return module;
}

}  // namespace music
