// What the PE loader's tests share: the mingw-built test libraries, the stand-in system libraries
// they import from (plain functions in the Windows calling convention), a system that counts what
// it hands out, and ways to find and change things in an image's file.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "music/module_loader.h"
#include "music/pe_image.h"
#include "music/pe_loader.h"
#include "music/system_linux.h"

namespace pe_test {

using Bytes = std::vector<std::uint8_t>;

// Tests that need the test libraries say so when mingw-w64 was not found at configure time.
#define NEED_PE_FIXTURES()                                                                                        \
  do {                                                                                                            \
    if (std::string_view(PE_FIXTURES).empty())                                                                    \
      GTEST_SKIP() << "mingw-w64 (x86_64-w64-mingw32-gcc, i686-w64-mingw32-gcc) was not found when configuring: " \
                      "no PE test libraries were built (scripts/setup installs the package mingw-w64)";           \
  } while (false)

inline Bytes file_bytes(const std::string& name) {
  std::ifstream file(std::string(PE_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// What the libraries told their host, in order.
struct Event {
  std::string what;  // "entry" or "tls1", "tls2"
  void* base;
  std::uint32_t reason;
  bool operator==(const Event&) const = default;
};
inline std::vector<Event> events;
inline std::int32_t attach_answer = 1;  // what host_note answers to an attach

extern "C" {
__attribute__((ms_abi)) inline std::int32_t host_note(void* base, std::uint32_t reason) {
  events.push_back({"entry", base, reason});
  return reason == 1 ? attach_answer : 1;
}
__attribute__((ms_abi)) inline void host_tls(std::int32_t which, std::uint32_t reason) {
  events.push_back({"tls" + std::to_string(which), nullptr, reason});
}
__attribute__((ms_abi)) inline std::int32_t host_value() { return 42; }
__attribute__((ms_abi)) inline std::int32_t extra_scale(std::int32_t v) { return 10 * v; }
}

inline const music::StandInFunction host_functions[] = {
    {"host_note", 0, reinterpret_cast<void*>(&host_note)},
    {"host_tls", 0, reinterpret_cast<void*>(&host_tls)},
    {"", 11, reinterpret_cast<void*>(&host_value)},  // by ordinal only, as the import library says
};
inline const music::StandInFunction extra_functions[] = {{"extra_scale", 0, reinterpret_cast<void*>(&extra_scale)}};
inline const music::StandInLibrary stand_ins[] = {
    {"fixture_host.dll", host_functions},
    {"FIXTURE_EXTRA.DLL", extra_functions},  // Windows finds libraries in any letter case
};

// The Linux system, counting the reservations and libraries it has handed out and not taken back,
// and keeping the names of the libraries loaded and freed, in order (as the table spells them).
class CountingSystem : public music::LinuxSystem {
 public:
  // Room for the names kept, so that recording them never allocates while a load or release runs.
  explicit CountingSystem(std::span<const music::StandInLibrary> libraries = stand_ins) : LinuxSystem(libraries) {
    loaded.reserve(1024);
    freed.reserve(1024);
    tables.reserve(64);
  }
  std::uint8_t* reserve(std::uint64_t address, std::uint64_t size) override {
    if (refuse_reservations) return nullptr;
    std::uint8_t* range = LinuxSystem::reserve(address, size);
    reservations += range != nullptr;
    return range;
  }
  void release(std::uint8_t* base, std::uint64_t size) override {
    --reservations;
    LinuxSystem::release(base, size);
  }
  void* load_library(const char* name) override {
    void* library = LinuxSystem::load_library(name);
    if (library != nullptr) {
      ++libraries;
      if (loaded.size() < loaded.capacity()) loaded.push_back(static_cast<const music::StandInLibrary*>(library)->name);
    }
    return library;
  }
  void free_library(void* library) override {
    --libraries;
    if (freed.size() < freed.capacity()) freed.push_back(static_cast<const music::StandInLibrary*>(library)->name);
    LinuxSystem::free_library(library);
  }

  bool add_function_table(std::uint8_t* base, std::uint8_t* table, std::uint32_t count) override {
    if (refuse_function_tables) return false;
    if (tables.size() < tables.capacity()) tables.push_back({base, table, count});
    return LinuxSystem::add_function_table(base, table, count);
  }
  void delete_function_table(std::uint8_t* table) override {
    const auto added =
        std::find_if(tables.begin(), tables.end(), [&](const AddedTable& t) { return t.table == table; });
    EXPECT_NE(added, tables.end()) << "a table deleted that was never added";
    if (added != tables.end()) tables.erase(added);
    LinuxSystem::delete_function_table(table);
  }

  struct AddedTable {
    std::uint8_t* base = nullptr;
    std::uint8_t* table = nullptr;
    std::uint32_t count = 0;
  };
  int reservations = 0;
  int libraries = 0;
  std::vector<AddedTable> tables;  // added and not yet deleted
  bool refuse_reservations = false;
  bool refuse_function_tables = false;
  std::vector<std::string_view> loaded, freed;  // the stand-in table's names
};

// An address range of our own, taking an image's preferred place so that it must be relocated.
class Occupy {
 public:
  Occupy(std::uint64_t address, std::size_t size)
      : size_(size),
        range_(mmap(reinterpret_cast<void*>(address), size, PROT_NONE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0)) {}
  ~Occupy() {
    if (range_ != MAP_FAILED) munmap(range_, size_);
  }
  Occupy(const Occupy&) = delete;
  Occupy& operator=(const Occupy&) = delete;
  bool held() const { return range_ != MAP_FAILED; }

 private:
  std::size_t size_;
  void* range_;
};

// Where things lie in an image's file, found through its own headers (read once, undamaged).
struct FileMap {
  explicit FileMap(const Bytes& bytes) : headers(*music::pe::read_headers(bytes).value) {}
  music::pe::Headers headers;

  const music::pe::Section& section(std::string_view name) const {
    for (const auto& s : headers.sections)
      if (s.short_name() == name) return s;
    throw std::runtime_error("no section " + std::string(name));
  }
  // The file offset of an RVA inside some section's file bytes.
  std::uint32_t offset_of(std::uint32_t rva) const {
    for (const auto& s : headers.sections)
      if (rva >= s.virtual_address && rva < s.virtual_address + s.raw_size)
        return rva - s.virtual_address + s.raw_offset;
    throw std::runtime_error("RVA " + std::to_string(rva) + " has no file bytes");
  }
  std::uint32_t optional_header() const { return headers.pe_offset + 24; }
  std::uint32_t directory_entry(std::size_t index) const {
    return optional_header() + (headers.pe32_plus ? 112 : 96) + static_cast<std::uint32_t>(index) * 8;
  }
  music::pe::DataDirectory directory(std::size_t index) const { return headers.directories[index]; }
};

template <typename T>
T peek(const Bytes& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}
template <typename T>
void patch(Bytes& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <typename F>
F exported(const music::Module* module, const char* name) {
  return reinterpret_cast<F>(music::module_export(module, name));
}

}  // namespace pe_test
