// libasound prints every error on stderr unless told otherwise. On a machine without a sound card
// each device probe prints a handful of lines the user can do nothing about, so they go nowhere
// while a device is probed and opened, and back to libasound's default afterwards. (The music
// player library carries its own copy of this: neither may depend on the other.)
#pragma once

namespace present {

class AlsaErrorsSilenced {
 public:
  AlsaErrorsSilenced();
  // Restores the default (there is no way to read the handler that was set before). The music
  // player library does the same around its own probing, so neither leaves libasound pointing at
  // code that may go away.
  ~AlsaErrorsSilenced();
  AlsaErrorsSilenced(const AlsaErrorsSilenced&) = delete;
  AlsaErrorsSilenced& operator=(const AlsaErrorsSilenced&) = delete;

 private:
  void* library_ = nullptr;  // our own reference on libasound, so it stays while we point into it
  void* set_handler_ = nullptr;
};

}  // namespace present
