// The loader maps a real library from memory: independent mappings, imports from the system's
// libraries, initialisers and finalisers, exports by exact name; and it refuses damaged images
// without leaving anything behind.
#include "music/module_loader.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "music/elf_image.h"
#include "music/playback.h"
#include "tests/music/failing_allocation.h"

// The loader's address ranges, counted through the linker's --wrap: only calls made by our own
// code arrive here.
namespace {
// Net count: each successful mmap adds one and each successful munmap takes one away, whatever the
// length. It returns to zero only if every range mapped is released by one munmap call.
std::atomic<int> loader_ranges{0};
}  // namespace
extern "C" {
// With --wrap, the linker sends undefined references to mmap to __wrap_mmap, and __real_mmap to
// the C library's own function. C linkage carries no parameter types, so these signatures must be
// kept equal to the system's by hand.
void* __real_mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
int __real_munmap(void* address, std::size_t length);
void* __wrap_mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  void* range = __real_mmap(address, length, protection, flags, fd, offset);
  // A failed mmap leaves nothing to release, so counting it would keep the total above zero for
  // good.
  if (range != MAP_FAILED) ++loader_ranges;
  return range;
}
int __wrap_munmap(void* address, std::size_t length) {
  const int result = __real_munmap(address, length);
  if (result == 0) --loader_ranges;
  return result;
}
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the file once and hands out the same bytes to every test, so a test that wants to damage
// them must copy first. A file that cannot be opened gives an empty vector, which the size check
// in the first test reports with its path.
const Bytes& fixture() {
  static const Bytes bytes = [] {
    std::ifstream file(LOADER_FIXTURE, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
  }();
  return bytes;
}

// The cast checks nothing: F must match the exported function's real signature. A missing export
// comes back as a null pointer of type F, hence the assertions before most calls.
template <typename F>
F exported(const music::Module* module, const char* name) {
  return reinterpret_cast<F>(module_export(module, name));
}

TEST(ModuleLoader, MapsTheFixtureAndRunsItsInitialisers) {
  ASSERT_GT(fixture().size(), 1000u) << LOADER_FIXTURE;
  std::string_view why;
  music::ModulePtr module(music::load_module_image(fixture(), &why));
  ASSERT_NE(module, nullptr) << why;
  EXPECT_TRUE(why.empty());
  auto attached = exported<std::int32_t (*)()>(module.get(), "fixture_attached");
  ASSERT_NE(attached, nullptr);
  // The fixture's variable starts at 0 and only its constructor function sets it to 1, so this
  // shows that the initialisers had run by the time the load returned.
  EXPECT_EQ(attached(), 1);

  auto apply = exported<std::int32_t (*)(std::int32_t, std::int32_t)>(module.get(), "fixture_apply");
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(apply(0, 21), 42);  // through a relocated table of function addresses
  EXPECT_EQ(apply(1, 5), 15);

  auto format = exported<std::int32_t (*)(char*, std::int32_t, double)>(module.get(), "fixture_format");
  ASSERT_NE(format, nullptr);
  char text[16] = {};
  // The square root of 2 printed with three decimals is "1.414", five characters. The fixture
  // copies with strncpy, which fills the rest of the 16 bytes with zeros, so the text is
  // terminated.
  EXPECT_EQ(format(text, sizeof text, 2.0), 5);
  EXPECT_STREQ(text, "1.414");
}

// Each mapping must have its own counter. The first reaches 10 after two calls, yet the second
// answers 1 to its first call; shared data would have made that 11.
TEST(ModuleLoader, TwoMappingsOfTheSameBytesAreIndependent) {
  music::ModulePtr first(music::load_module_image(fixture()));
  music::ModulePtr second(music::load_module_image(fixture()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  auto add_first = exported<std::int32_t (*)(std::int32_t)>(first.get(), "fixture_add");
  auto add_second = exported<std::int32_t (*)(std::int32_t)>(second.get(), "fixture_add");
  ASSERT_NE(add_first, nullptr);
  ASSERT_NE(add_second, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(add_first), reinterpret_cast<void*>(add_second));
  EXPECT_EQ(add_first(5), 5);
  EXPECT_EQ(add_first(5), 10);
  EXPECT_EQ(add_second(1), 1);
  first.reset();
  EXPECT_EQ(add_second(1), 2);  // releasing one mapping leaves the other working
}

TEST(ModuleLoader, ReleaseRunsFinalisersWhileTheLibraryStillRuns) {
  std::int32_t detached = 0;
  // Held as a plain pointer because the release itself is under test and must happen before
  // `detached` is read. The finaliser writes through the address of `detached`, so that variable
  // has to outlive the mapping.
  music::Module* module = music::load_module_image(fixture());
  ASSERT_NE(module, nullptr);
  exported<void (*)(std::int32_t*)>(module, "fixture_on_detach")(&detached);
  exported<void (*)()>(module, "fixture_start_worker")();
  auto rounds = exported<std::int64_t (*)()>(module, "fixture_worker_rounds");
  // Waits until the worker is really executing code inside the mapping; otherwise the release
  // might join a thread that had hardly begun.
  while (rounds() < 100) {
  }
  music::free_module_image(module);  // joins the worker thread before the pages go
  EXPECT_EQ(detached, 1);
}

// Executable ranges only: an image left mapped shows up here, while the allocator's own growth
// (a sanitizer's quarantine, say) does not.
std::size_t executable_ranges() {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  // Each line starts with the address range and the permissions; getline then swallows the
  // remainder. Only the permissions are searched, so "r-xp" counts while an 'x' in a file path
  // does not.
  for (std::string range, perms, rest; maps >> range >> perms && std::getline(maps, rest);)
    count += perms.find('x') != std::string::npos;
  return count;
}

TEST(ModuleLoader, MappingAndReleasingRepeatedlyLeavesNothingBehind) {
  std::size_t after_first = 0;
  for (int i = 0; i < 200; ++i) {
    music::ModulePtr module(music::load_module_image(fixture()));
    ASSERT_NE(module, nullptr);
    // A fresh mapping starts its counter at 0, so adding i must give i. With state left over from
    // earlier rounds, the third round would give 0 + 1 + 2 = 3 instead of 2.
    ASSERT_EQ(exported<std::int32_t (*)(std::int32_t)>(module.get(), "fixture_add")(i), i);
    module.reset();
    // The baseline is taken after the first release, so ranges that one load brings in for good do
    // not count as a leak; growth over the other 199 rounds does.
    if (i == 0) after_first = executable_ranges();
  }
  EXPECT_EQ(executable_ranges(), after_first);
}

TEST(ModuleLoader, ExportsAreFoundByExactNameOnly) {
  music::ModulePtr module(music::load_module_image(fixture()));
  ASSERT_NE(module, nullptr);
  // Near misses in case, length and trailing space, then the empty name, two functions internal to
  // the fixture, and one it imports but does not define.
  for (const char* name :
       {"FIXTURE_ADD", "fixture_Add", "fixture_ad", "fixture_add ", "", "on_attach", "twice", "snprintf"})
    EXPECT_EQ(music::module_export(module.get(), name), nullptr) << name;
  EXPECT_NE(music::module_export(module.get(), "fixture_add"), nullptr);
  EXPECT_EQ(music::module_export(nullptr, "fixture_add"), nullptr);
  music::free_module_image(nullptr);  // does nothing
}

// Where things lie in the fixture's file, found through its own headers.
struct FileMap {
  // Borrowed, not copied: the headers are read again on each call, so earlier patches are seen.
  // Nothing is range-checked, so the headers must still be intact.
  const Bytes& bytes;
  Elf64_Ehdr header() const {
    Elf64_Ehdr h;
    std::memcpy(&h, bytes.data(), sizeof h);
    return h;
  }
  Elf64_Phdr program_header(int i) const {
    Elf64_Phdr p;
    std::memcpy(&p, bytes.data() + header().e_phoff + i * sizeof p, sizeof p);
    return p;
  }
  int first_load() const {
    for (int i = 0; i < header().e_phnum; ++i)
      if (program_header(i).p_type == PT_LOAD) return i;
    return -1;
  }
  // Translates a mapped address to a file offset. With p_vaddr 0x2000 and p_offset 0x1000, address
  // 0x2010 lies at 0x1010. The limit is p_filesz, since the zero-filled tail of a segment has no
  // bytes in the file. An address in no segment gives 0.
  std::uint64_t offset_of(std::uint64_t address) const {
    for (int i = 0; i < header().e_phnum; ++i) {
      const auto p = program_header(i);
      if (p.p_type == PT_LOAD && address >= p.p_vaddr && address < p.p_vaddr + p.p_filesz)
        return address - p.p_vaddr + p.p_offset;
    }
    return 0;
  }
  // Returns the value of the first entry with this tag, or 0 if there is none. The table is found
  // by its file offset, so no address translation is needed here.
  std::uint64_t dynamic(std::int64_t tag) const {
    for (int i = 0; i < header().e_phnum; ++i) {
      const auto p = program_header(i);
      if (p.p_type != PT_DYNAMIC) continue;
      for (std::uint64_t at = p.p_offset; at + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn d;
        std::memcpy(&d, bytes.data() + at, sizeof d);
        if (d.d_tag == tag) return d.d_un.d_val;
      }
    }
    return 0;
  }
  // The cut-off test needs this rather than the file size: bytes after the last segment, such as
  // section headers, could be dropped without harming any segment.
  std::uint64_t end_of_segments() const {
    std::uint64_t end = 0;
    for (int i = 0; i < header().e_phnum; ++i)
      if (program_header(i).p_type == PT_LOAD)
        end = std::max(end, program_header(i).p_offset + program_header(i).p_filesz);
    return end;
  }
  // File offset of the first relocation of the main table.
  std::uint64_t first_relocation() const { return offset_of(dynamic(DT_RELA)); }
};

// Callers spell out T because its size decides how many bytes are overwritten: a plain 48 would be
// an int and spill over the two-byte field into the next one. The buffer never grows, so the value
// must fit at the offset.
template <typename T>
void patch(Bytes& bytes, std::uint64_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void replace_text(Bytes& bytes, const std::string& from, const std::string& to) {
  const std::string text(bytes.begin(), bytes.end());
  // Including the terminator keeps a longer name that merely begins with `from` from matching.
  const auto at = text.find(from + '\0');
  ASSERT_NE(at, std::string::npos) << from;
  // Both texts must have the same length, as the old terminator stays where it is and the string
  // table must not shift.
  std::memcpy(bytes.data() + at, to.data(), to.size());
}

struct Damage {
  const char* name;
  // A std::function rather than a plain function pointer, because some cases capture the `ph`
  // helper.
  std::function<void(Bytes&)> apply;
  const char* why;
};

TEST(ModuleLoader, RefusesDamagedImagesWithTheirReason) {
  const auto ph = [](Bytes& b, int i) { return FileMap{b}.header().e_phoff + i * sizeof(Elf64_Phdr); };
  const Damage cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "shorter than a file header"},
      {"cut inside the header", [](Bytes& b) { b.resize(63); }, "shorter than a file header"},
      {"magic", [](Bytes& b) { b[1] = 'F'; }, "not an ELF image"},
      {"32-bit", [](Bytes& b) { b[EI_CLASS] = ELFCLASS32; }, "not a 64-bit little-endian image"},
      {"big-endian", [](Bytes& b) { b[EI_DATA] = ELFDATA2MSB; }, "not a 64-bit little-endian image"},
      {"a program", [](Bytes& b) { patch<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_EXEC); },
       "not a shared object"},
      {"another processor", [](Bytes& b) { patch<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), EM_386); },
       "not an x86_64 image"},
      {"odd program header size", [](Bytes& b) { patch<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phentsize), 48); },
       "unexpected program header size"},
      {"program headers past the end",
       [](Bytes& b) { patch<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_phoff), b.size() - 8); },
       "program headers outside the image"},
      {"too many program headers", [](Bytes& b) { patch<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_phnum), 0xffff); },
       "program headers outside the image"},
      {"cut inside the last segment", [](Bytes& b) { b.resize(FileMap{b}.end_of_segments() - 1); },
       "segment outside the image"},
      {"segment bytes past the end",
       [&](Bytes& b) {
         // The offset is 2^64 - 5, so adding the segment's size wraps round: with 0x1000 bytes the
         // sum is 0xffb, which looks inside the file. The bounds check has to hold without
         // trusting that sum.
         patch<std::uint64_t>(b, ph(b, FileMap{b}.first_load()) + offsetof(Elf64_Phdr, p_offset), ~0ull - 4);
       },
       "segment outside the image"},
      {"segment larger in the file",
       [&](Bytes& b) { patch<std::uint64_t>(b, ph(b, FileMap{b}.first_load()) + offsetof(Elf64_Phdr, p_memsz), 1); },
       "segment larger in the file than in memory"},
      {"segment at the end of the address space",
       [&](Bytes& b) {
         // This is the start of the last 4 KiB page, so address plus size wraps to 0 or a little
         // above for a segment of a page or more.
         patch<std::uint64_t>(b, ph(b, FileMap{b}.first_load()) + offsetof(Elf64_Phdr, p_vaddr), ~0ull - 0xfff);
       },
       "segment outside the address range"},
      {"unsupported relocation",
       [](Bytes& b) {
         // r_info holds the symbol index in its upper half and the type in its lower half. Keeping
         // the symbol makes the type the only thing wrong with the entry.
         const auto at = FileMap{b}.first_relocation() + offsetof(Elf64_Rela, r_info);
         Elf64_Xword info;
         std::memcpy(&info, b.data() + at, sizeof info);
         patch<Elf64_Xword>(b, at, ELF64_R_INFO(ELF64_R_SYM(info), R_X86_64_COPY));
       },
       "relocation type not supported"},
      {"relocation outside the image",
       [](Bytes& b) {
         patch<Elf64_Addr>(b, FileMap{b}.first_relocation() + offsetof(Elf64_Rela, r_offset), 1ull << 40);
       },
       "relocation outside the image"},
      {"missing library", [](Bytes& b) { replace_text(b, "libm.so.6", "libq.so.6"); },
       "a needed library cannot be opened"},
      {"unresolvable import", [](Bytes& b) { replace_text(b, "snprintf", "snprintq"); },
       "an import cannot be resolved"},
  };
  for (const Damage& d : cases) {
    Bytes bytes = fixture();
    d.apply(bytes);
    std::string_view why;
    music::Module* module = music::load_module_image(bytes, &why);
    EXPECT_EQ(module, nullptr) << d.name;
    EXPECT_EQ(why, d.why) << d.name;
    // Does nothing when the image was refused as expected; if one was accepted by mistake, it is
    // released before the next case.
    music::free_module_image(module);
  }
}

TEST(ModuleLoader, RunningOutOfMemoryAnywhereLeavesNothingBehind) {
  // Every allocation of a load fails in turn, until the load needs no more than it gets.
  const Bytes& image = fixture();
  std::string_view why;
  music::Module* module = nullptr;
  long failing = 0;
  // Round n lets n allocations succeed and fails the next, so round 0 fails the very first. The
  // limit of 10000 ends the test if no load ever succeeds.
  for (; failing < 10000; ++failing) {
    allocations_before_failure = failing;
    module = music::load_module_image(image, &why);
    // Disarmed before anything else allocates. After a successful load the count may still be zero
    // or more, and the test framework's own allocations would then throw.
    allocations_before_failure = -1;
    if (module != nullptr) break;
    EXPECT_EQ(why, "out of memory") << "allocation " << failing;
    EXPECT_EQ(loader_ranges.load(), 0) << "allocation " << failing;
  }
  ASSERT_NE(module, nullptr);
  // Guards against an empty proof: had the injected failures not reached the loader, the first
  // round would have succeeded and nothing above would have been checked.
  EXPECT_GT(failing, 3) << "the loads above failed where they should have";
  EXPECT_EQ(loader_ranges.load(), 1);
  music::free_module_image(module);
  EXPECT_EQ(loader_ranges.load(), 0);
}

TEST(MapPlayer, KeepsTheReasonItStaysSilent) {
  // An ELF64 file header takes 64 bytes, so 32 cannot hold one.
  const Bytes cut(fixture().begin(), fixture().begin() + 32);
  music::TunePlayer refused = music::map_player(cut);
  EXPECT_EQ(refused.module, nullptr);
  EXPECT_EQ(refused.play, nullptr);
  EXPECT_EQ(refused.refusal, "shorter than a file header");
  // The fixture maps, but it is no player.
  music::TunePlayer no_player = music::map_player(fixture());
  // The module stays loaded although there is nothing to play, so the caller still owes
  // release_player, which also clears the reason.
  EXPECT_NE(no_player.module, nullptr);
  EXPECT_EQ(no_player.play, nullptr);
  EXPECT_EQ(no_player.refusal, "the player library has no play entry point");
  music::release_player(no_player);
  EXPECT_TRUE(no_player.refusal.empty());
}

// A file header and program headers only: what the layout reader looks at.
struct Segment {
  // The defaults describe one page of memory with no bytes in the file, so a test sets only the
  // fields it cares about.
  std::uint32_t type = PT_LOAD;
  std::uint64_t offset = 0, file_size = 0, address = 0, memory_size = 0x1000;
};
// The bytes are the file header, the program headers directly after it, then `extra_bytes` zeros.
// Two segments make 64 + 2 * 56 = 176 bytes.
Bytes image_of(const std::vector<Segment>& segments, std::size_t extra_bytes = 0) {
  Bytes b(sizeof(Elf64_Ehdr) + segments.size() * sizeof(Elf64_Phdr) + extra_bytes, 0);
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_type = ET_DYN;
  h.e_machine = EM_X86_64;
  h.e_phoff = sizeof(Elf64_Ehdr);
  h.e_phentsize = sizeof(Elf64_Phdr);
  h.e_phnum = static_cast<Elf64_Half>(segments.size());
  std::memcpy(b.data(), &h, sizeof h);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Elf64_Phdr p{};
    p.p_type = segments[i].type;
    p.p_offset = segments[i].offset;
    p.p_filesz = segments[i].file_size;
    p.p_vaddr = segments[i].address;
    p.p_memsz = segments[i].memory_size;
    std::memcpy(b.data() + sizeof h + i * sizeof p, &p, sizeof p);
  }
  return b;
}

TEST(ImageLayout, SizeCapsAtTheLimitAndOnePast) {
  // Sixteen bytes hold one dynamic entry, and at 0x100 they lie inside the default one-page
  // segment, so this part is valid in every case that uses it.
  const Segment dynamic{PT_DYNAMIC, 0, 0, 0x100, 0x10};
  auto loads = [&](std::size_t n) {
    std::vector<Segment> s(n);
    s.push_back(dynamic);
    return s;
  };
  auto with = [&](Segment load) { return std::vector<Segment>{load, dynamic}; };
  const std::uint64_t largest = std::uint64_t{1} << 32;
  const std::size_t headers = sizeof(Elf64_Ehdr) + 2 * sizeof(Elf64_Phdr);
  struct Case {
    const char* what;
    Bytes image;
    const char* refusal;  // nullptr: read
  };
  Bytes headers_cut = image_of(with({}));
  // The two headers now end at 65 + 112 = 177 in an image of 176 bytes.
  patch<std::uint64_t>(headers_cut, offsetof(Elf64_Ehdr, e_phoff), sizeof(Elf64_Ehdr) + 1);
  // Limits come in pairs, the last accepted value and the first refused. With 4 extra bytes the
  // image has 180: a segment from 8 with 172 bytes ends exactly there, with 173 one past. Likewise
  // 0xff0 + 0x10 meets the 0x1000 span and 0xff1 + 0x10 exceeds it. The 64 loadable segments pass
  // with a dynamic one beside them, so only loadable ones count towards that cap.
  const Case cases[] = {
      {"64 loadable segments", image_of(loads(64)), nullptr},
      {"65 loadable segments", image_of(loads(65)), "too many segments"},
      {"a segment ending at 4 GiB", image_of(with({PT_LOAD, 0, 0, largest - 0x1000, 0x1000})), nullptr},
      {"a segment ending one byte later", image_of(with({PT_LOAD, 0, 0, largest - 0x1000, 0x1001})),
       "segment outside the address range"},
      {"segment bytes to the image's last byte", image_of(with({PT_LOAD, 8, headers - 8 + 4}), 4), nullptr},
      {"segment bytes one past it", image_of(with({PT_LOAD, 8, headers - 8 + 5}), 4), "segment outside the image"},
      {"program headers to the image's last byte", image_of(with({})), nullptr},
      {"program headers one byte later", headers_cut, "program headers outside the image"},
      {"dynamic section to the span's end", image_of({{}, {PT_DYNAMIC, 0, 0, 0xff0, 0x10}}), nullptr},
      {"dynamic section one byte past it", image_of({{}, {PT_DYNAMIC, 0, 0, 0xff1, 0x10}}),
       "dynamic section outside the image"},
  };
  for (const Case& c : cases) {
    const auto layout = music::read_image_layout(c.image, 0x1000);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(layout) << c.what << ": " << layout.error;
    } else {
      EXPECT_FALSE(layout) << c.what;
      EXPECT_EQ(layout.error, c.refusal) << c.what;
    }
  }
}

}  // namespace
