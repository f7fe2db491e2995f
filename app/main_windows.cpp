// Starts the program on the Windows desktop; when no window can be shown it says why (on stderr and
// in a message box) and stops.
#include <string>

#include "app/program.h"
#include "present/win32/failure_message.h"
#include "present/win32/win32_platform.h"

int main() {
  std::string error;
  auto platform = present::Win32Platform::create(error);
  if (!platform) {
    present::show_failure(error);
    return 1;
  }
  return app::run_program(*platform);
}
