// One mapping of a library image, whatever its format (ELF on Linux, PE/COFF on Windows and in the
// PE loader's tests): what the program holds between mapping and release. Releasing it runs the
// library's detach step, then releases the system libraries it needed in order, then its memory.
#pragma once
#include <string_view>

namespace music {

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  virtual ~Module() = default;

  // The address of the export `name` (exact, case-sensitive), or nullptr.
  virtual void* find_export(std::string_view name) const = 0;
};

}  // namespace music
