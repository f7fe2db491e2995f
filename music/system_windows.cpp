// The PE loader's system on Windows, the system's own services: VirtualAlloc, VirtualProtect,
// VirtualFree, LoadLibraryA, GetProcAddress, FreeLibrary, RtlAddFunctionTable. With it, load_module_image maps the
// program's player as the PE image it is there. Compiled by the Windows build only, in place of
// module_loader.cpp (the ELF loader).
#include <windows.h>

#include "music/module_loader.h"
#include "music/pe_loader.h"
#include "music/system_services.h"

namespace music {
namespace {

// PAGE_NOCACHE is a modifier bit, joined to the one access value the switch chooses; it is no
// protection by itself.
DWORD page_protection(Protection p) {
  DWORD out = PAGE_NOACCESS;
  switch (p.access) {
    case PageAccess::none: out = PAGE_NOACCESS; break;
    case PageAccess::write_copy: out = PAGE_WRITECOPY; break;
    case PageAccess::read: out = PAGE_READONLY; break;
    case PageAccess::read_write: out = PAGE_READWRITE; break;
    case PageAccess::execute: out = PAGE_EXECUTE; break;
    case PageAccess::execute_write_copy: out = PAGE_EXECUTE_WRITECOPY; break;
    case PageAccess::execute_read: out = PAGE_EXECUTE_READ; break;
    case PageAccess::execute_read_write: out = PAGE_EXECUTE_READWRITE; break;
  }
  return p.no_cache ? out | PAGE_NOCACHE : out;
}

class WindowsSystem final : public SystemServices {
 public:
  std::uint64_t page_size() const override {
    SYSTEM_INFO info;
    GetNativeSystemInfo(&info);
    return info.dwPageSize;
  }
  std::uint8_t* reserve(std::uint64_t address, std::uint64_t size) override {
    // A null address lets the system choose the place. MEM_RESERVE alone gives no usable memory,
    // whatever protection is named; the pages must be committed first.
    return static_cast<std::uint8_t*>(
        VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size, MEM_RESERVE, PAGE_READWRITE));
  }
  bool commit(std::uint8_t* address, std::uint64_t size) override {
    return VirtualAlloc(address, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
  }
  bool protect(std::uint8_t* address, std::uint64_t size, Protection protection) override {
    DWORD old = 0;
    // VirtualProtect fails without a place for the old protection, so it gets one even though the
    // value is not used.
    return VirtualProtect(address, size, page_protection(protection), &old) != 0;
  }
  bool decommit(std::uint8_t* address, std::uint64_t size) override {
    return VirtualFree(address, size, MEM_DECOMMIT) != 0;
  }
  // MEM_RELEASE takes only the exact base that reserve returned and a size of 0, which is why the
  // size given is dropped.
  void release(std::uint8_t* base, std::uint64_t) override { VirtualFree(base, 0, MEM_RELEASE); }

  void* load_library(const char* name) override { return LoadLibraryA(name); }
  void* find_function(void* library, const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
  }
  void* find_ordinal(void* library, std::uint16_t ordinal) override {
    // GetProcAddress reads a name pointer whose upper bits are all zero as an ordinal: 17 is
    // passed as the pointer value 17, not as text.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
  }
  void free_library(void* library) override { FreeLibrary(static_cast<HMODULE>(library)); }

  bool add_function_table(std::uint8_t* base, std::uint8_t* table, std::uint32_t count) override {
    // The system keeps the pointer, not a copy, so the table must stay in place until
    // delete_function_table gets the same address.
    return RtlAddFunctionTable(reinterpret_cast<PRUNTIME_FUNCTION>(table), count,
                               static_cast<DWORD64>(reinterpret_cast<std::uintptr_t>(base))) != FALSE;
  }
  void delete_function_table(std::uint8_t* table) override {
    RtlDeleteFunctionTable(reinterpret_cast<PRUNTIME_FUNCTION>(table));
  }

  std::int32_t call_entry(std::uint64_t address, std::uint8_t* base, std::uint32_t reason) override {
    using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    // A library's instance handle is its base address, hence the cast; the null last argument is
    // what a dynamically loaded library gets on process attach.
    return reinterpret_cast<Entry>(static_cast<std::uintptr_t>(address))(reinterpret_cast<HINSTANCE>(base), reason,
                                                                         nullptr);
  }
};

}  // namespace

Module* load_module_image(std::span<const std::uint8_t> image, std::string_view* why) {
  // Built on the first call and kept to the end of the program, so a reference to it stays valid
  // after this returns.
  static WindowsSystem system;
  return load_pe_image(image, system, why);
}

}  // namespace music
