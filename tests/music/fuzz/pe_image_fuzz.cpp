// libFuzzer entry for the PE image reader and the mapping steps that work on bytes alone: the
// headers, then the image laid out as the loader lays it out (in ordinary memory, nothing made
// executable or run), relocated to another base, its imports bound to made-up addresses, its TLS
// callbacks and its function table listed, its protections worked out and its exports looked up.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "music/pe_image.h"

namespace {

// Any library name loads; a function is found unless its name starts with 'x' or its ordinal is 0.
class Binder final : public music::pe::ImportBinder {
 public:
  void* load_library(const char* name) override { return const_cast<char*>(name); }
  std::uint64_t find(void*, const char* name) override { return name[0] == 'x' ? 0 : 0x1000; }
  std::uint64_t find(void*, std::uint16_t ordinal) override { return ordinal; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  auto headers = music::pe::read_headers(image);
  if (!headers || headers.value->size_of_image > (4u << 20)) return 0;
  const music::pe::Headers& h = *headers.value;
  std::vector<std::uint8_t> mapped(h.size_of_image, 0);
  const std::uint64_t base = h.pe32_plus ? 0x7f0012340000 : 0x00340000;
  music::pe::lay_out(image, h, mapped, base);
  if (!music::pe::relocate(mapped, h, base - h.image_base).empty()) return 0;
  Binder binder;
  (void)music::pe::bind_imports(mapped, h, binder);
  (void)music::pe::tls_callbacks(mapped, h, base);
  (void)music::pe::function_table(mapped, h);
  const music::pe::PageMap pages(h, 4096);
  (void)pages.executable(h.entry_point);
  for (const std::string_view name : {"fixture_add", "a", "DllMain"}) {
    (void)music::pe::find_export(mapped, h, name);
    (void)music::pe::find_export(mapped, h, name, &pages);
  }
  return 0;
}
