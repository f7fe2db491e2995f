// The PE loader's system on Linux: address space through mmap and mprotect, and in place of the
// system's libraries a table of stand-in functions, each a plain function in the Microsoft x64
// calling convention (`__attribute__((ms_abi))`), found by library file name (as Windows does,
// in any letter case) and then by function name (exact) or ordinal. An entry point is called in
// that convention too. This is how PE images run on Linux: in the loader's tests.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "music/system_services.h"

namespace music {

struct StandInFunction {
  std::string_view name;      // empty: by ordinal only
  std::uint16_t ordinal = 0;  // 0: by name only
  void* address = nullptr;
};

struct StandInLibrary {
  std::string_view name;  // a file name such as "KERNEL32.dll"
  std::span<const StandInFunction> functions;
};

class LinuxSystem : public SystemServices {
 public:
  explicit LinuxSystem(std::span<const StandInLibrary> libraries) : libraries_(libraries) {}

  std::uint64_t page_size() const override;
  std::uint8_t* reserve(std::uint64_t address, std::uint64_t size) override;
  bool commit(std::uint8_t* address, std::uint64_t size) override;
  bool protect(std::uint8_t* address, std::uint64_t size, Protection protection) override;
  bool decommit(std::uint8_t* address, std::uint64_t size) override;
  void release(std::uint8_t* base, std::uint64_t size) override;

  void* load_library(const char* name) override;
  void* find_function(void* library, const char* name) override;
  void* find_ordinal(void* library, std::uint16_t ordinal) override;
  void free_library(void* library) override;

  // Nothing here unwinds through an image's code: the tables are taken and not used.
  bool add_function_table(std::uint8_t* base, std::uint8_t* table, std::uint32_t count) override;
  void delete_function_table(std::uint8_t* table) override;

  std::int32_t call_entry(std::uint64_t address, std::uint8_t* base, std::uint32_t reason) override;

 private:
  std::span<const StandInLibrary> libraries_;
};

}  // namespace music
