// Maps a PE/COFF library image (a Windows DLL) held in memory as the system loader would map its
// file, step for step: reserved at its preferred ImageBase or anywhere, committed,
// headers and sections copied, relocated, imports bound, sections protected, entry point called;
// exports found by exact name; released with free_module_image (module_loader.h). The system's
// memory and libraries come from `system` (system_services.h), which must outlive the mapping.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "music/module.h"
#include "music/system_services.h"

namespace music {

// The mapping of `image`, or nullptr when it is refused or cannot be mapped (nothing is left
// behind then; `why`, when given, receives a fixed text naming the reason). Only images for this
// processor are mapped: PE32+ for x86_64 on a 64-bit program, PE32 for x86 on a 32-bit one.
Module* load_pe_image(std::span<const std::uint8_t> image, SystemServices& system, std::string_view* why = nullptr);

}  // namespace music
