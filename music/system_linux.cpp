/*
 * Turns the loader's memory requests into mmap, mprotect and madvise calls, and answers its
 * library lookups from the table given at construction. A range is first reserved without access,
 * then committed, protected or decommitted in whole pages, and at last unmapped. The handle from
 * load_library points into that table and is what find_function and find_ordinal search, so the
 * table must outlive the object and its handles.
 */
#include "music/system_linux.h"

#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace music {
namespace {

int prot_of(PageAccess access) {
  switch (access) {
    case PageAccess::none: return PROT_NONE;
    case PageAccess::read: return PROT_READ;
    // Private memory: a write-copy page is a writable page of its own.
    case PageAccess::write_copy:
    case PageAccess::read_write: return PROT_READ | PROT_WRITE;
    case PageAccess::execute: return PROT_EXEC;
    case PageAccess::execute_read: return PROT_READ | PROT_EXEC;
    case PageAccess::execute_write_copy:
    case PageAccess::execute_read_write: return PROT_READ | PROT_WRITE | PROT_EXEC;
  }
  return PROT_NONE;
}

// Every page holding a byte of [address, address + size), as VirtualProtect and VirtualFree take it.
struct Pages {
  std::uint8_t* start;
  std::size_t length;
};
// Rounds the start down and the end up. With 4096-byte pages, address 0x10010 and size 0x1000 give
// first 0x10000 and end 0x12000: two pages, although the size is that of one.
Pages pages_of(std::uint8_t* address, std::uint64_t size, std::uint64_t page) {
  const auto first = reinterpret_cast<std::uintptr_t>(address) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(address) + size + page - 1) / page * page;
  return {reinterpret_cast<std::uint8_t*>(first), static_cast<std::size_t>(end - first)};
}

}  // namespace

std::uint64_t LinuxSystem::page_size() const { return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)); }

std::uint8_t* LinuxSystem::reserve(std::uint64_t address, std::uint64_t size) {
  // MAP_FIXED_NOREPLACE fails where plain MAP_FIXED would silently replace a mapping already
  // there.
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (address != 0 ? MAP_FIXED_NOREPLACE : 0);
  void* range = mmap(reinterpret_cast<void*>(address), size, PROT_NONE, flags, -1, 0);
  if (range == MAP_FAILED) return nullptr;
  // A kernel older than MAP_FIXED_NOREPLACE takes the address as a hint only.
  if (address != 0 && reinterpret_cast<std::uint64_t>(range) != address) {
    munmap(range, size);
    return nullptr;
  }
  return static_cast<std::uint8_t*>(range);
}

bool LinuxSystem::commit(std::uint8_t* address, std::uint64_t size) {
  const Pages p = pages_of(address, size, page_size());
  // Untouched anonymous pages read as zero, so opening the access is all that committing takes.
  return mprotect(p.start, p.length, PROT_READ | PROT_WRITE) == 0;
}

// PAGE_NOCACHE has no counterpart for ordinary memory here; the access is what counts.
bool LinuxSystem::protect(std::uint8_t* address, std::uint64_t size, Protection protection) {
  const Pages p = pages_of(address, size, page_size());
  return mprotect(p.start, p.length, prot_of(protection.access)) == 0;
}

// The pages go back to the system and can no longer be touched.
bool LinuxSystem::decommit(std::uint8_t* address, std::uint64_t size) {
  const Pages p = pages_of(address, size, page_size());
  // MADV_DONTNEED drops the contents of private anonymous pages, so a later commit finds zeros
  // again; if it fails, the access stays as it was.
  return madvise(p.start, p.length, MADV_DONTNEED) == 0 && mprotect(p.start, p.length, PROT_NONE) == 0;
}

void LinuxSystem::release(std::uint8_t* base, std::uint64_t size) { munmap(base, size); }

void* LinuxSystem::load_library(const char* name) {
  // The lengths must match first, because strncasecmp stops at the library name's length and would
  // accept a longer name that merely begins with it.
  for (const StandInLibrary& library : libraries_)
    if (library.name.size() == std::strlen(name) && strncasecmp(library.name.data(), name, library.name.size()) == 0)
      return const_cast<StandInLibrary*>(&library);
  return nullptr;
}

void* LinuxSystem::find_function(void* library, const char* name) {
  for (const StandInFunction& f : static_cast<const StandInLibrary*>(library)->functions)
    if (!f.name.empty() && f.name == name) return f.address;
  return nullptr;
}

void* LinuxSystem::find_ordinal(void* library, std::uint16_t ordinal) {
  for (const StandInFunction& f : static_cast<const StandInLibrary*>(library)->functions)
    if (f.ordinal != 0 && f.ordinal == ordinal) return f.address;
  return nullptr;
}

void LinuxSystem::free_library(void*) {}

bool LinuxSystem::add_function_table(std::uint8_t*, std::uint8_t*, std::uint32_t) { return true; }

void LinuxSystem::delete_function_table(std::uint8_t*) {}

std::int32_t LinuxSystem::call_entry(std::uint64_t address, std::uint8_t* base, std::uint32_t reason) {
  using Entry = std::int32_t(__attribute__((ms_abi))*)(void* instance, std::uint32_t reason, void* reserved);
  // ms_abi passes the three arguments in rcx, rdx and r8, where a plain Linux call would use rdi,
  // rsi and rdx.
  return reinterpret_cast<Entry>(address)(base, reason, nullptr);
}

}  // namespace music
