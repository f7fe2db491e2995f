// libasound prints every error on stderr unless told otherwise. On a machine without a sound card
// each device probe prints a handful of lines the user can do nothing about, so they go nowhere
// while a device is probed and opened, and back to libasound's default afterwards.
#pragma once

namespace player {

class AlsaErrorsSilenced {
 public:
  AlsaErrorsSilenced();
  // Restores the default (there is no way to read the handler that was set before). Never leaves
  // libasound pointing at this image's code, which goes when the mapping is released.
  ~AlsaErrorsSilenced();
  AlsaErrorsSilenced(const AlsaErrorsSilenced&) = delete;
  AlsaErrorsSilenced& operator=(const AlsaErrorsSilenced&) = delete;

 private:
  void* library_ = nullptr;  // our own reference on libasound, so it stays while we point into it
  void* set_handler_ = nullptr;
};

}  // namespace player
