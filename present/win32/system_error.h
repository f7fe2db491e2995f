// Failures in the system's own words, for the one line a user sees when nothing can be shown.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace present {

// "<step>: <the system's message for GetLastError()>", read at once after the failing call.
std::string last_error_text(std::string_view step);

// "<step>: <name or message> (HRESULT 0x...)" for a COM result such as Direct3D's.
std::string hresult_text(std::string_view step, HRESULT result);

// UTF-8 to the UTF-16 the wide system calls take; invalid bytes become U+FFFD.
std::wstring widen(std::string_view text);

}  // namespace present
