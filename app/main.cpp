// Starts the program on the desktop; with no display it says so and stops.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "present/sdl_platform.h"

int main() {
  std::string error;
  auto platform = present::SdlPlatform::create(error);
  if (!platform) {
    std::fprintf(stderr, "demomenu: %s\n", error.c_str());
    return 1;
  }
  return app::run_program(*platform);
}
