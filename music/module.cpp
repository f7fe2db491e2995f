/*
 * Looks up exports and releases modules through Module's virtual methods, accepting null in both.
 */
#include "music/module_loader.h"

namespace music {

void* module_export(const Module* module, std::string_view name) {
  return module != nullptr ? module->find_export(name) : nullptr;
}

void free_module_image(Module* module) { delete module; }

}  // namespace music
