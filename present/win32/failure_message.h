// Tells the user why the program cannot go on: one line on stderr, which tests and a console read,
// and a message box for a person at the desktop. Where no window can be shown the box returns at
// once, so nothing ever waits for a person who cannot see it.
#pragma once
#include <string_view>

namespace present {

void show_failure(std::string_view line);

}  // namespace present
