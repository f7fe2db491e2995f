// What the PE loader asks of the system it runs on, and nothing more: address space (reserve,
// commit, protect, decommit, release), system libraries (load, find a function by name or by
// ordinal, free), the unwinder's function tables and the call of a library's entry point. Windows gives these through
// VirtualAlloc, LoadLibraryA and GetProcAddress (system_windows.cpp, Windows build only); Linux
// through mmap and mprotect and a table of stand-in system functions (system_linux.h), which is how
// the loader is tested on Linux.
#pragma once
#include <cstdint>

namespace music {

// The page protections a section gets, by the section flags execute, read and write.
enum class PageAccess : std::uint8_t {
  none,                // PAGE_NOACCESS
  write_copy,          // PAGE_WRITECOPY
  read,                // PAGE_READONLY
  read_write,          // PAGE_READWRITE
  execute,             // PAGE_EXECUTE
  execute_write_copy,  // PAGE_EXECUTE_WRITECOPY
  execute_read,        // PAGE_EXECUTE_READ
  execute_read_write,  // PAGE_EXECUTE_READWRITE
};

struct Protection {
  PageAccess access = PageAccess::none;
  bool no_cache = false;  // PAGE_NOCACHE added
};

class SystemServices {
 public:
  virtual ~SystemServices() = default;

  // The granularity of protect and decommit.
  virtual std::uint64_t page_size() const = 0;
  // Reserves `size` bytes of address space at `address`, or anywhere when `address` is 0; nullptr
  // when that cannot be had (at a given address: when any of it is taken).
  virtual std::uint8_t* reserve(std::uint64_t address, std::uint64_t size) = 0;
  // Commits reserved pages read-write, zero-filled where fresh.
  virtual bool commit(std::uint8_t* address, std::uint64_t size) = 0;
  // Like VirtualProtect and VirtualFree(MEM_DECOMMIT): every page holding a byte of the range.
  virtual bool protect(std::uint8_t* address, std::uint64_t size, Protection protection) = 0;
  virtual bool decommit(std::uint8_t* address, std::uint64_t size) = 0;
  // Returns a whole reservation.
  virtual void release(std::uint8_t* base, std::uint64_t size) = 0;

  // A system library by its file name, or nullptr; every handle given is freed once.
  virtual void* load_library(const char* name) = 0;
  virtual void* find_function(void* library, const char* name) = 0;
  virtual void* find_ordinal(void* library, std::uint16_t ordinal) = 0;
  virtual void free_library(void* library) = 0;

  // Makes an x64 image's function table (`count` entries at `table`, for code at `base`) known to
  // the system's unwinder, as the system's own loader does for the libraries it loads: an exception
  // thrown inside the image can then be caught there. False when the system refuses.
  virtual bool add_function_table(std::uint8_t* base, std::uint8_t* table, std::uint32_t count) = 0;
  // Forgets a table added before, while its image is still mapped.
  virtual void delete_function_table(std::uint8_t* table) = 0;

  // Calls the entry point (or thread-local-storage callback) at `address` with (base, reason, 0)
  // in the system's convention for library entry points; the entry point's BOOL result.
  virtual std::int32_t call_entry(std::uint64_t address, std::uint8_t* base, std::uint32_t reason) = 0;
};

}  // namespace music
