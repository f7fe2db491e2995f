// Maps a shared library held in memory as the system loader would map its file, without it ever
// touching the disk: one address range, relocated, imports bound through the system's loader,
// segments protected, initialisers run; exports found by name; released again on request.
// `load_module_image` maps the program's own format: an ELF shared object on Linux
// (module_loader.cpp); the Windows build defines it in system_windows.cpp, through the PE loader
// (pe_loader.h). A mapping of either format is released and asked for exports the same way.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "music/module.h"

namespace music {

// The mapping of `image`, or nullptr when the image is refused or cannot be mapped, memory running
// out included (nothing is left behind then; `why`, when given, receives a fixed text naming the
// reason). The image bytes are copied; the caller may drop them afterwards.
Module* load_module_image(std::span<const std::uint8_t> image, std::string_view* why = nullptr);

// The address of the exported symbol `name` (exact, case-sensitive), or nullptr. Valid until the
// module is released.
void* module_export(const Module* module, std::string_view name);

// Runs the library's finalisers, closes the libraries it needed and returns its memory.
// nullptr does nothing.
void free_module_image(Module* module);

struct ModuleRelease {
  void operator()(Module* module) const { free_module_image(module); }
};
using ModulePtr = std::unique_ptr<Module, ModuleRelease>;

}  // namespace music
