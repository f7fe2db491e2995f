#include "alsa_errors.h"

#include <dlfcn.h>

namespace player {
namespace {

// libasound's snd_lib_error_handler_t.
using ErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using SetErrorHandler = int (*)(ErrorHandler handler);

void ignore_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

AlsaErrorsSilenced::AlsaErrorsSilenced() {
  // Loaded by name, as SDL loads it: no link-time dependency, and nothing to do where it is absent.
  library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) return;
  set_handler_ = dlsym(library_, "snd_lib_error_set_handler");
  if (set_handler_ != nullptr) reinterpret_cast<SetErrorHandler>(set_handler_)(&ignore_error);
}

AlsaErrorsSilenced::~AlsaErrorsSilenced() {
  if (set_handler_ != nullptr) reinterpret_cast<SetErrorHandler>(set_handler_)(nullptr);
  if (library_ != nullptr) dlclose(library_);
}

}  // namespace player
