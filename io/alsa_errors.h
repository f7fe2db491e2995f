// libasound prints every error on stderr unless told otherwise. On a machine without a sound card
// each device probe prints a handful of lines the user can do nothing about, so they go nowhere
// while a device is probed and opened, and back to libasound's default afterwards.
// Header-only: the program and the hand-mapped player library each compile their own copy, so
// neither depends on the other and each points libasound only at its own code.
#pragma once
#include <dlfcn.h>

namespace io {

class AlsaErrorsSilenced {
 public:
  AlsaErrorsSilenced() {
    // Loaded by name, as SDL loads it: no link-time dependency, and nothing to do where it is absent.
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) return;
    set_handler_ = dlsym(library_, "snd_lib_error_set_handler");
    if (set_handler_ != nullptr) reinterpret_cast<SetErrorHandler>(set_handler_)(&ignore_error);
  }
  // Restores the default (there is no way to read the handler that was set before), so libasound
  // is never left pointing at code that may go away: the player library's image goes when its
  // mapping is released.
  ~AlsaErrorsSilenced() {
    if (set_handler_ != nullptr) reinterpret_cast<SetErrorHandler>(set_handler_)(nullptr);
    if (library_ != nullptr) dlclose(library_);
  }
  AlsaErrorsSilenced(const AlsaErrorsSilenced&) = delete;
  AlsaErrorsSilenced& operator=(const AlsaErrorsSilenced&) = delete;

 private:
  // libasound's snd_lib_error_handler_t.
  using ErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
  using SetErrorHandler = int (*)(ErrorHandler handler);

  static void ignore_error(const char*, int, const char*, int, const char*, ...) {}

  void* library_ = nullptr;  // our own reference on libasound, so it stays while we point into it
  void* set_handler_ = nullptr;
};

}  // namespace io
