// The PE loader maps real Windows libraries, built with mingw-w64, on Linux and runs them: laid out
// at their preferred base or relocated, imports bound by name and by ordinal from stand-in system
// libraries, sections protected, entry point and TLS callbacks called, exports called through
// Windows-convention function pointers; a packed library unpacks itself; and every failure leaves
// nothing behind.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <new>

#include "tests/music/failing_allocation.h"
#include "tests/music/pe_fixtures.h"

namespace {

using namespace pe_test;
using music::Module;
using music::ModulePtr;

using Add = std::int32_t(__attribute__((ms_abi)) *)(std::int32_t);
using Apply = std::int32_t(__attribute__((ms_abi)) *)(std::int32_t, std::int32_t);
using Value = std::int32_t(__attribute__((ms_abi)) *)();
using Counter = std::int32_t*(__attribute__((ms_abi)) *)();

constexpr std::uint64_t fixture_base = 0x20000000;  // as linked

const Bytes& fixture() {
  static const Bytes bytes = file_bytes("fixture64.dll");
  return bytes;
}

class PeLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    NEED_PE_FIXTURES();
    events.clear();
    events.reserve(4096);  // the stand-ins never allocate while the libraries run
    attach_answer = 1;
  }
  void TearDown() override {
    EXPECT_EQ(system.reservations, 0);
    EXPECT_EQ(system.libraries, 0);
    EXPECT_TRUE(system.tables.empty());
  }
  ModulePtr load(const Bytes& image, std::string_view* why = nullptr) {
    return ModulePtr(music::load_pe_image(image, system, why));
  }
  CountingSystem system;
};

// The code base of a mapping: the attach call's first argument.
std::uint8_t* attached_base() {
  for (const Event& e : events)
    if (e.what == "entry" && e.reason == 1) return static_cast<std::uint8_t*>(e.base);
  return nullptr;
}

// Whether reading one byte at `address` kills a child process with SIGSEGV.
bool read_faults(const volatile std::uint8_t* address) {
  const pid_t child = fork();
  if (child == 0) {
    // The sanitizers catch the fault themselves otherwise; here the system's own ending is wanted.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGSEGV, &plain, nullptr);
    sigaction(SIGBUS, &plain, nullptr);
    const std::uint8_t byte = *address;
    _exit(byte == 0xee ? 3 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

TEST_F(PeLoader, MapsBindsInitialisesCallsAndReleases) {
  std::string_view why = "unset";
  ModulePtr module = load(fixture(), &why);
  ASSERT_NE(module, nullptr) << why;
  EXPECT_TRUE(why.empty());
  std::uint8_t* base = attached_base();
  EXPECT_EQ(reinterpret_cast<std::uint64_t>(base), fixture_base) << "mapped at its preferred base";
  ASSERT_EQ(events, (std::vector<Event>{{"entry", base, 1}}));
  EXPECT_EQ(system.reservations, 1);
  EXPECT_EQ(system.libraries, 2);
  // The unwinder knows the image's function table, in place, while it is mapped.
  const FileMap map(fixture());
  const auto pdata = map.directory(music::pe::directory_exception);
  ASSERT_GT(pdata.size, 0u) << "mingw-w64 writes unwind data for x64 code";
  ASSERT_EQ(system.tables.size(), 1u);
  EXPECT_EQ(system.tables[0].base, base);
  EXPECT_EQ(system.tables[0].table, base + pdata.address);
  EXPECT_EQ(system.tables[0].count, pdata.size / music::pe::function_entry_size);

  const auto add = exported<Add>(module.get(), "fixture_add");
  const auto apply = exported<Apply>(module.get(), "fixture_apply");
  const auto imported = exported<Value>(module.get(), "fixture_imported");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(apply, nullptr);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(add(5), 5);
  EXPECT_EQ(add(5), 10);
  EXPECT_EQ(apply(0, 21), 42);  // through a table of function addresses
  EXPECT_EQ(apply(1, 5), 15);
  EXPECT_EQ(imported(), 42 * 100 + 30);  // host_value by ordinal 11, extra_scale by name

  module.reset();
  EXPECT_EQ(events, (std::vector<Event>{{"entry", base, 1}, {"entry", base, 0}}));
  // The libraries are released in the order the image names them.
  const std::vector<std::string_view> in_order{"FIXTURE_EXTRA.DLL", "fixture_host.dll"};
  EXPECT_EQ(system.loaded, in_order);
  EXPECT_EQ(system.freed, in_order);
}

TEST_F(PeLoader, AFunctionTableTheSystemRefusesReleasesTheMappingBeforeAnyCodeRuns) {
  system.refuse_function_tables = true;
  std::string_view why;
  EXPECT_EQ(load(fixture(), &why), nullptr);
  EXPECT_EQ(why, "the function table was refused");
  EXPECT_TRUE(events.empty()) << "the entry point ran";
}

TEST_F(PeLoader, WithItsPreferredBaseTakenTheImageIsRelocated) {
  const FileMap map(fixture());
  Occupy taken(fixture_base, map.headers.size_of_image);
  ASSERT_TRUE(taken.held());
  ModulePtr module = load(fixture());
  ASSERT_NE(module, nullptr);
  std::uint8_t* base = attached_base();
  ASSERT_NE(reinterpret_cast<std::uint64_t>(base), fixture_base);
  EXPECT_EQ(exported<Apply>(module.get(), "fixture_apply")(0, 21), 42);
  EXPECT_EQ(exported<Apply>(module.get(), "fixture_apply")(1, 7), 21);
  EXPECT_EQ(exported<Value>(module.get(), "fixture_imported")(), 4230);
  // The copied headers: ImageBase is the code base, each section's physical-address field the low
  // 32 bits of its address.
  EXPECT_EQ(peek<std::uint64_t>(Bytes(base, base + map.headers.size_of_headers), map.headers.image_base_offset),
            reinterpret_cast<std::uint64_t>(base));
  for (const auto& s : map.headers.sections)
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(base + s.header_offset + 8),
              static_cast<std::uint32_t>(reinterpret_cast<std::uint64_t>(base) + s.virtual_address))
        << s.short_name();
}

// Edge case: mapping the image while an earlier mapping of it is still in place.
TEST_F(PeLoader, TwoMappingsAtOnceAreIndependent) {
  ModulePtr first = load(fixture());
  ModulePtr second = load(fixture());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(reinterpret_cast<std::uint64_t>(events[0].base), fixture_base);
  EXPECT_NE(events[1].base, events[0].base) << "the second copy is placed elsewhere";
  const auto add_first = exported<Add>(first.get(), "fixture_add");
  const auto add_second = exported<Add>(second.get(), "fixture_add");
  EXPECT_NE(reinterpret_cast<void*>(add_first), reinterpret_cast<void*>(add_second));
  EXPECT_NE(exported<Counter>(first.get(), "fixture_counter")(), exported<Counter>(second.get(), "fixture_counter")());
  EXPECT_EQ(add_first(5), 5);
  EXPECT_EQ(add_first(5), 10);
  EXPECT_EQ(add_second(1), 1);
  EXPECT_EQ(exported<Apply>(second.get(), "fixture_apply")(1, 3), 9);  // relocated
  first.reset();
  EXPECT_EQ(add_second(1), 2);  // releasing one leaves the other working
  EXPECT_EQ(exported<Value>(second.get(), "fixture_imported")(), 4230);
}

// Edge case: import descriptors whose OriginalFirstThunk is 0 are resolved through FirstThunk.
TEST_F(PeLoader, ImportsAreResolvedThroughFirstThunkWhenOriginalFirstThunkIsZero) {
  Bytes image = fixture();
  const FileMap map(image);
  const std::uint32_t descriptors = map.offset_of(map.directory(music::pe::directory_import).address);
  int patched = 0;
  for (std::uint32_t at = descriptors; peek<std::uint32_t>(image, at + 12) != 0; at += 20, ++patched)
    patch<std::uint32_t>(image, at, 0);
  ASSERT_EQ(patched, 2);
  std::string_view why;
  ModulePtr module = load(image, &why);
  ASSERT_NE(module, nullptr) << why;
  EXPECT_EQ(exported<Value>(module.get(), "fixture_imported")(), 4230);
}

// Edge case: an import by ordinal resolves (fixture_host.dll's ordinal 11, which has no name).
TEST_F(PeLoader, AnImportByOrdinalResolves) {
  ModulePtr module = load(fixture());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(exported<Value>(module.get(), "fixture_imported")() / 100, 42);
}

// Edge case: a name differing only in letter case from an export gives 0.
TEST_F(PeLoader, ExportsAreFoundByExactNameOnly) {
  ModulePtr module = load(fixture());
  ASSERT_NE(module, nullptr);
  for (const char* name : {"FIXTURE_ADD", "Fixture_add", "fixture_Add", "fixture_ad", "fixture_add ", "fixture_addx",
                           "", "DllEntry", "twice", "host_note"})
    EXPECT_EQ(music::module_export(module.get(), name), nullptr) << name;
  for (const char* name : {"fixture_add", "fixture_apply", "fixture_imported", "fixture_counter"})
    EXPECT_NE(music::module_export(module.get(), name), nullptr) << name;
  EXPECT_EQ(music::module_export(nullptr, "fixture_add"), nullptr);
  music::free_module_image(nullptr);  // does nothing
}

// Edge case: an entry point that returns 0 on attach: no mapping, and no detach call.
TEST_F(PeLoader, AnEntryPointReportingFailureReleasesTheMappingWithoutDetach) {
  attach_answer = 0;
  std::string_view why;
  ModulePtr module = load(fixture(), &why);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(why, "the entry point reported failure");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, 1u);
  // Released already (TearDown checks nothing is left), and never told of it.
  EXPECT_EQ(system.freed.size(), 2u);
  EXPECT_EQ(events.size(), 1u);
}

// Edge case: a discardable section (the relocation data) is no longer accessible after loading.
TEST_F(PeLoader, ADiscardableSectionIsNoLongerAccessible) {
  ModulePtr module = load(fixture());
  ASSERT_NE(module, nullptr);
  const FileMap map(fixture());
  const auto& relocations = map.section(".reloc");
  ASSERT_TRUE(relocations.characteristics & music::pe::section_discardable);
  std::uint8_t* base = attached_base();
  EXPECT_TRUE(read_faults(base + relocations.virtual_address));
  // The way of testing works: a section that stays is read without a fault, and so are the headers.
  EXPECT_FALSE(read_faults(base + map.section(".rdata").virtual_address));
  EXPECT_FALSE(read_faults(base));
}

// Edge case: module_export after free_module_image is not allowed: the handle is gone, and so is
// everything it held (the range faults, the libraries were released).
TEST_F(PeLoader, AfterReleaseNothingOfTheMappingRemains) {
  ModulePtr module = load(fixture());
  ASSERT_NE(module, nullptr);
  const auto* add = reinterpret_cast<const std::uint8_t*>(music::module_export(module.get(), "fixture_add"));
  EXPECT_FALSE(read_faults(add));
  module.reset();
  EXPECT_TRUE(read_faults(add));
  EXPECT_EQ(system.reservations, 0);
  EXPECT_EQ(system.libraries, 0);
}

TEST_F(PeLoader, APackedImageUnpacksItsCodeInItsEntryPointAndRunsIt) {
  const Bytes image = file_bytes("packed_fixture.dll");
  const FileMap map(image);
  // As packed: the code's section has no file data and is flagged uninitialised, execute-read-write.
  const auto& code = map.section(".unpack");
  EXPECT_EQ(code.raw_size, 0u);
  EXPECT_EQ(code.characteristics, 0xE0000080u);
  EXPECT_GE(map.headers.size_of_uninitialized_data, code.virtual_size);
  std::string_view why;
  ModulePtr module = load(image, &why);
  ASSERT_NE(module, nullptr) << why;
  std::uint8_t* base = attached_base();
  const auto add = exported<Add>(module.get(), "packed_add");
  const auto value = exported<Add>(module.get(), "packed_value");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(value, nullptr);
  // The exports point into the unpacked section, and its code runs there.
  const auto offset = reinterpret_cast<std::uint8_t*>(add) - base;
  EXPECT_GE(offset, code.virtual_address);
  EXPECT_LT(offset, code.virtual_address + code.virtual_size);
  EXPECT_EQ(add(2), 2);
  EXPECT_EQ(add(3), 5);
  EXPECT_EQ(value(2), 6 + 42);  // an import called from unpacked code
  // A second mapping unpacks its own copy.
  ModulePtr second = load(image);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(exported<Add>(second.get(), "packed_add")(1), 1);
}

// Without the size rule for a section without file data (SizeOfUninitializedData), the
// unpacked code would stay read-write and not run: the rule is what makes it executable.
TEST_F(PeLoader, APackedSectionIsProtectedOverSizeOfUninitializedData) {
  Bytes image = file_bytes("packed_fixture.dll");
  const FileMap map(image);
  const auto accesses = music::pe::section_accesses(map.headers);
  const auto& code = map.section(".unpack");
  bool found = false;
  for (const auto& a : accesses)
    if (a.address == code.virtual_address) {
      found = true;
      EXPECT_EQ(a.size, map.headers.size_of_uninitialized_data);
      EXPECT_EQ(a.protection.access, music::PageAccess::execute_read_write);
    }
  EXPECT_TRUE(found);
  // SizeOfUninitializedData 0: the section is left read-write, so the entry point still unpacks,
  // but the export's code cannot run; checked in a child, which dies of it.
  patch<std::uint32_t>(image, map.optional_header() + 12, 0);
  ModulePtr module = load(image);
  ASSERT_NE(module, nullptr);
  const auto add = exported<Add>(module.get(), "packed_add");
  ASSERT_NE(add, nullptr);
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGSEGV, &plain, nullptr);
    _exit(add(1) == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
}

TEST_F(PeLoader, TlsCallbacksRunBeforeTheEntryPointOnAttachAndOnDetach) {
  ModulePtr module = load(file_bytes("tls_fixture.dll"));
  ASSERT_NE(module, nullptr);
  std::uint8_t* base = attached_base();
  EXPECT_EQ(events, (std::vector<Event>{{"tls1", nullptr, 1}, {"tls2", nullptr, 1}, {"entry", base, 1}}));
  EXPECT_EQ(exported<Value>(module.get(), "tls_fixture_alive")(), 7);
  events.clear();
  module.reset();
  EXPECT_EQ(events, (std::vector<Event>{{"tls1", nullptr, 0}, {"tls2", nullptr, 0}, {"entry", base, 0}}));
}

TEST_F(PeLoader, TlsCallbacksOfAFailedAttachAreNotToldOfTheRelease) {
  attach_answer = 0;
  EXPECT_EQ(load(file_bytes("tls_fixture.dll")), nullptr);
  EXPECT_EQ(events, (std::vector<Event>{{"tls1", nullptr, 1}, {"tls2", nullptr, 1}, {"entry", events[2].base, 1}}));
}

TEST_F(PeLoader, AMissingLibraryOrFunctionReleasesWhatWasLoaded) {
  // fixture_extra.dll is named first and loads; fixture_host.dll is missing.
  const music::StandInLibrary only_extra[] = {{"fixture_extra.dll", extra_functions}};
  CountingSystem partial(only_extra);
  std::string_view why;
  EXPECT_EQ(music::load_pe_image(fixture(), partial, &why), nullptr);
  EXPECT_EQ(why, "an import library cannot be loaded");
  EXPECT_EQ(partial.loaded, std::vector<std::string_view>{"fixture_extra.dll"});
  EXPECT_EQ(partial.libraries, 0);
  EXPECT_EQ(partial.reservations, 0);

  // fixture_host.dll without its ordinal 11.
  const music::StandInFunction no_ordinal[] = {{"host_note", 0, reinterpret_cast<void*>(&host_note)}};
  const music::StandInLibrary missing_ordinal[] = {{"fixture_host.dll", no_ordinal},
                                                   {"fixture_extra.dll", extra_functions}};
  CountingSystem without(missing_ordinal);
  EXPECT_EQ(music::load_pe_image(fixture(), without, &why), nullptr);
  EXPECT_EQ(why, "an import cannot be resolved");
  EXPECT_EQ(without.libraries, 0);
  EXPECT_EQ(without.reservations, 0);
  EXPECT_TRUE(events.empty()) << "the entry point never ran";
}

TEST_F(PeLoader, AnOrdinaryMingwLibraryIsRefusedAtItsFirstSystemLibrary) {
  // Its imports are KERNEL32.dll and msvcrt.dll, which the stand-in table does not have.
  std::string_view why;
  EXPECT_EQ(load(file_bytes("runtime_fixture.dll"), &why), nullptr);
  EXPECT_EQ(why, "an import library cannot be loaded");
}

TEST_F(PeLoader, ImagesForAnotherProcessorAreRefused) {
  std::string_view why;
  EXPECT_EQ(load(file_bytes("fixture32.dll"), &why), nullptr);
  EXPECT_EQ(why, "an image for another processor");
}

TEST_F(PeLoader, WithoutAddressSpaceNothingIsMapped) {
  system.refuse_reservations = true;
  std::string_view why;
  EXPECT_EQ(load(fixture(), &why), nullptr);
  EXPECT_EQ(why, "no address space");
}

TEST_F(PeLoader, AnImageWithoutRelocationsStaysAtItsPreferredBaseOrIsRefused) {
  Bytes image = fixture();
  const FileMap map(image);
  patch<std::uint16_t>(image, map.headers.pe_offset + 22,
                       map.headers.characteristics | music::pe::file_relocs_stripped);
  EXPECT_NE(load(image), nullptr);
  Occupy taken(fixture_base, map.headers.size_of_image);
  ASSERT_TRUE(taken.held());
  std::string_view why;
  EXPECT_EQ(load(image, &why), nullptr);
  EXPECT_EQ(why, "the image cannot be moved from its preferred address");
}

// Executable ranges only: an image left mapped shows up here.
std::size_t executable_ranges() {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string range, perms, rest; maps >> range >> perms && std::getline(maps, rest);)
    count += perms.find('x') != std::string::npos;
  return count;
}

TEST_F(PeLoader, MappingAndReleasingRepeatedlyLeavesNothingBehind) {
  std::size_t after_first = 0;
  for (int i = 0; i < 200; ++i) {
    ModulePtr module = load(fixture());
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(exported<Add>(module.get(), "fixture_add")(i), i);
    module.reset();
    if (i == 0) after_first = executable_ranges();
  }
  EXPECT_EQ(executable_ranges(), after_first);
  EXPECT_EQ(events.size(), 400u);
}

TEST_F(PeLoader, RunningOutOfMemoryAnywhereLeavesNothingBehind) {
  // Every allocation of a load fails in turn, until the load needs no more than it gets.
  std::string_view why;
  Module* module = nullptr;
  long failing = 0;
  for (; failing < 10000; ++failing) {
    allocations_before_failure = failing;
    module = music::load_pe_image(fixture(), system, &why);
    allocations_before_failure = -1;
    if (module != nullptr) break;
    EXPECT_EQ(why, "out of memory") << "allocation " << failing;
    EXPECT_EQ(system.reservations, 0) << "allocation " << failing;
    EXPECT_EQ(system.libraries, 0) << "allocation " << failing;
  }
  ASSERT_NE(module, nullptr);
  EXPECT_GT(failing, 3) << "the loads above failed where they should have";
  music::free_module_image(module);
}

}  // namespace
