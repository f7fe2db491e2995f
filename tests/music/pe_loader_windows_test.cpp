// The PE loader with the system's own services (system_windows.cpp), under Wine or Windows: the
// test libraries of pe/ mapped through load_module_image, their imports bound by LoadLibraryA and
// GetProcAddress (by name, and by ordinal from a real fixture_host.dll), their entry points and TLS
// callbacks called, their sections given the system's protections, an ordinary mingw-w64 library
// run with its C runtime; and every release or failure returns the address range and each library
// it loaded.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "music/module_loader.h"
#include "music/pe_image.h"

// fixture_host.dll's record of what the test libraries told it (pe/fixture_host_windows.c).
struct HostEvent {
  int what;  // 0: the entry point, 1 or 2: that TLS callback
  void* base;
  unsigned reason;
  bool operator==(const HostEvent&) const = default;
};
extern "C" void host_reset(int answer_to_attach);
extern "C" int host_events(const HostEvent** out);

namespace {

using Bytes = std::vector<std::uint8_t>;
using music::ModulePtr;

constexpr std::uint64_t fixture_base = 0x20000000;  // fixture.dll's ImageBase, as linked

// The test libraries lie beside the test program.
Bytes library_file(const char* name) {
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  const auto path = std::filesystem::path(std::wstring(program, length)).parent_path() / name;
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

const Bytes& fixture() {
  static const Bytes bytes = library_file("fixture.dll");
  return bytes;
}

constexpr int most_events = 64;  // what fixture_host.dll keeps

std::vector<HostEvent> told() {
  const HostEvent* events = nullptr;
  const int count = host_events(&events);
  EXPECT_LE(count, most_events) << "more events than fixture_host.dll keeps";
  return {events, events + std::min(count, most_events)};
}

std::uint8_t* attached_base() {
  for (const HostEvent& e : told())
    if (e.what == 0 && e.reason == 1) return static_cast<std::uint8_t*>(e.base);
  return nullptr;
}

MEMORY_BASIC_INFORMATION region_at(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(address, &info, sizeof info);
  return info;
}

bool address_free(std::uint64_t address) {
  return region_at(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address))).State == MEM_FREE;
}

// fixture.dll's second import library: nothing else in this program loads it.
bool extra_library_loaded() { return GetModuleHandleA("fixture_extra.dll") != nullptr; }

template <typename F>
F exported(const music::Module* module, const char* name) {
  return reinterpret_cast<F>(music::module_export(module, name));
}

using Add = std::int32_t (*)(std::int32_t);
using Apply = std::int32_t (*)(std::int32_t, std::int32_t);
using Value = std::int32_t (*)();

class PeLoaderOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(fixture().size(), 1000u) << "fixture.dll is not beside the test program";
    host_reset(1);
  }
  void TearDown() override {
    EXPECT_FALSE(extra_library_loaded()) << "a library loaded for an image's imports was not released";
  }
};

TEST_F(PeLoaderOnWindows, MapsBindsByNameAndOrdinalCallsTheEntryPointAndReleases) {
  std::string_view why = "unset";
  ModulePtr module(music::load_module_image(fixture(), &why));
  ASSERT_NE(module, nullptr) << why;
  EXPECT_TRUE(why.empty());
  std::uint8_t* base = attached_base();
  EXPECT_EQ(reinterpret_cast<std::uint64_t>(base), fixture_base) << "mapped at its preferred base";
  EXPECT_EQ(told(), (std::vector<HostEvent>{{0, base, 1}}));
  EXPECT_TRUE(extra_library_loaded());

  const auto add = exported<Add>(module.get(), "fixture_add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(5), 5);
  EXPECT_EQ(add(5), 10);
  EXPECT_EQ(exported<Apply>(module.get(), "fixture_apply")(0, 21), 42);
  EXPECT_EQ(exported<Value>(module.get(), "fixture_imported")(), 42 * 100 + 30);  // ordinal 11, and by name
  EXPECT_EQ(music::module_export(module.get(), "FIXTURE_ADD"), nullptr);

  module.reset();
  EXPECT_EQ(told(), (std::vector<HostEvent>{{0, base, 1}, {0, base, 0}}));
  EXPECT_TRUE(address_free(fixture_base)) << "the range was not returned";
}

TEST_F(PeLoaderOnWindows, SectionsGetTheSystemsProtectionsAndDiscardedOnesAreDecommitted) {
  ModulePtr module(music::load_module_image(fixture()));
  ASSERT_NE(module, nullptr);
  const auto headers = music::pe::read_headers(fixture());
  ASSERT_TRUE(headers) << headers.error;
  struct Expected {
    std::string_view section;
    DWORD state;
    DWORD protection;  // with MEM_COMMIT only
  };
  // .bss has no file data: its size to protect is the image's SizeOfUninitializedData.
  for (const Expected& e :
       {Expected{".text", MEM_COMMIT, PAGE_EXECUTE_READ}, Expected{".rdata", MEM_COMMIT, PAGE_READONLY},
        Expected{".bss", MEM_COMMIT, PAGE_READWRITE}, Expected{".reloc", MEM_RESERVE, 0}}) {
    SCOPED_TRACE(e.section);
    const music::pe::Section* found = nullptr;
    for (const auto& s : headers.value->sections)
      if (s.short_name() == e.section) found = &s;
    ASSERT_NE(found, nullptr);
    const auto region = region_at(reinterpret_cast<std::uint8_t*>(fixture_base) + found->virtual_address);
    EXPECT_EQ(region.State, static_cast<DWORD>(e.state));
    if (e.state == MEM_COMMIT) {
      EXPECT_EQ(region.Protect, e.protection);
    }
  }
}

// The second mapping cannot have the preferred base: the system gives it another, and the image is
// relocated there.
TEST_F(PeLoaderOnWindows, TwoMappingsAtOnceAreIndependent) {
  ModulePtr first(music::load_module_image(fixture()));
  ModulePtr second(music::load_module_image(fixture()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const auto events = told();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(reinterpret_cast<std::uint64_t>(events[0].base), fixture_base);
  EXPECT_NE(events[1].base, events[0].base);
  EXPECT_EQ(exported<Add>(first.get(), "fixture_add")(5), 5);
  EXPECT_EQ(exported<Add>(second.get(), "fixture_add")(1), 1);
  EXPECT_EQ(exported<Apply>(second.get(), "fixture_apply")(1, 3), 9);  // through relocated addresses
  first.reset();
  EXPECT_EQ(exported<Add>(second.get(), "fixture_add")(1), 2);
  EXPECT_EQ(exported<Value>(second.get(), "fixture_imported")(), 4230);
  EXPECT_TRUE(extra_library_loaded()) << "released with the first mapping though the second needs it";
}

TEST_F(PeLoaderOnWindows, TlsCallbacksRunBeforeTheEntryPointOnAttachAndOnDetach) {
  ModulePtr module(music::load_module_image(library_file("tls_fixture.dll")));
  ASSERT_NE(module, nullptr);
  std::uint8_t* base = attached_base();
  EXPECT_EQ(told(), (std::vector<HostEvent>{{1, nullptr, 1}, {2, nullptr, 1}, {0, base, 1}}));
  EXPECT_EQ(exported<Value>(module.get(), "tls_fixture_alive")(), 7);
  host_reset(1);
  module.reset();
  EXPECT_EQ(told(), (std::vector<HostEvent>{{1, nullptr, 0}, {2, nullptr, 0}, {0, base, 0}}));
}

// As mingw-w64 builds a library: the runtime's entry point and TLS callbacks, imports from
// KERNEL32.dll and msvcrt.dll, pseudo-relocations; each mapping has its own runtime and data.
TEST_F(PeLoaderOnWindows, AnOrdinaryMingwLibraryRunsWithItsRuntime) {
  const Bytes image = library_file("runtime_fixture.dll");
  std::string_view why;
  ModulePtr first(music::load_module_image(image, &why));
  ASSERT_NE(first, nullptr) << why;
  ModulePtr second(music::load_module_image(image, &why));
  ASSERT_NE(second, nullptr) << why;
  const auto add_first = exported<Add>(first.get(), "runtime_add");
  const auto add_second = exported<Add>(second.get(), "runtime_add");
  ASSERT_NE(add_first, nullptr);
  ASSERT_NE(add_second, nullptr);
  EXPECT_EQ(add_first(2), 2);
  EXPECT_EQ(add_first(3), 5);
  EXPECT_EQ(add_second(1), 1);
  const void* code = reinterpret_cast<const void*>(add_first);
  first.reset();
  EXPECT_EQ(region_at(code).State, static_cast<DWORD>(MEM_FREE));
  EXPECT_EQ(add_second(1), 2);
}

// Exceptions thrown and caught inside a mapping: the system's unwinder finds its way through the
// mapping's code by the function table the loader registered, or the throw would end the program.
// Each mapping's table goes with it; the other mapping's stays.
TEST_F(PeLoaderOnWindows, ExceptionsThrownInsideAMappingAreCaughtThere) {
  using Caught = int (*)(int);
  using NothrowNewRefused = int (*)(std::size_t);
  const Bytes image = library_file("unwind_fixture.dll");
  std::string_view why;
  ModulePtr first(music::load_module_image(image, &why));
  ASSERT_NE(first, nullptr) << why;
  ModulePtr second(music::load_module_image(image, &why));
  ASSERT_NE(second, nullptr) << why;
  for (const ModulePtr* module : {&first, &second}) {
    const auto caught = exported<Caught>(module->get(), "unwind_caught");
    const auto refused = exported<NothrowNewRefused>(module->get(), "unwind_nothrow_new_refused");
    ASSERT_NE(caught, nullptr);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(caught(41), 42);
    EXPECT_EQ(caught(-5), -5);
    EXPECT_EQ(refused(std::size_t{1} << 62), 1);  // more than any address space
    EXPECT_EQ(refused(64), 0);
  }
  const auto caught_second = exported<Caught>(second.get(), "unwind_caught");
  first.reset();
  EXPECT_EQ(caught_second(1), 2);
}

// Where an RVA's bytes lie in the file.
std::uint32_t file_offset(const music::pe::Headers& h, std::uint32_t rva) {
  for (const auto& s : h.sections)
    if (rva >= s.virtual_address && rva < s.virtual_address + s.raw_size) return rva - s.virtual_address + s.raw_offset;
  ADD_FAILURE() << "RVA " << rva << " has no file bytes";
  return 0;
}

std::uint32_t read32(const Bytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// The import of fixture_extra.dll: the file offsets of its library name and of its one function's name.
struct ExtraImport {
  std::uint32_t library_name;
  std::uint32_t function_name;
};
ExtraImport extra_import(const Bytes& image) {
  const auto h = *music::pe::read_headers(image).value;
  for (std::uint32_t at = file_offset(h, h.directories[music::pe::directory_import].address);
       read32(image, at + 12) != 0; at += 20) {
    const std::uint32_t name = file_offset(h, read32(image, at + 12));
    if (std::string_view(reinterpret_cast<const char*>(image.data() + name)) != "fixture_extra.dll") continue;
    const std::uint32_t lookup = file_offset(h, read32(image, at));  // OriginalFirstThunk
    return {name, file_offset(h, read32(image, lookup)) + 2};        // after the hint
  }
  ADD_FAILURE() << "fixture.dll does not import from fixture_extra.dll";
  return {};
}

TEST_F(PeLoaderOnWindows, AFailureAtAnyStepLeavesNothingBehind) {
  struct Case {
    const char* what;
    const char* (*damage)(Bytes& image);  // returns the refusal expected
    int answer_to_attach;
  };
  const Case cases[] = {
      {"a library the system does not have",
       [](Bytes& image) {
         std::memcpy(image.data() + extra_import(image).library_name, "fixture_nope", 12);
         return "an import library cannot be loaded";
       },
       1},
      {"a function its library does not have",
       [](Bytes& image) {
         image[extra_import(image).function_name] = 'X';
         return "an import cannot be resolved";
       },
       1},
      {"an entry point that reports failure", [](Bytes&) { return "the entry point reported failure"; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_reset(c.answer_to_attach);
    Bytes image = fixture();
    const std::string expected = c.damage(image);
    std::string_view why;
    EXPECT_EQ(music::load_module_image(image, &why), nullptr);
    EXPECT_EQ(why, expected);
    EXPECT_TRUE(address_free(fixture_base));
    EXPECT_FALSE(extra_library_loaded());
    for (const HostEvent& e : told()) EXPECT_EQ(e.reason, 1u) << "a mapping never attached was told of its release";
  }
}

}  // namespace
