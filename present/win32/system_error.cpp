/*
 * Turns Windows error codes and COM results into one line of UTF-8, and converts text between
 * UTF-8 and UTF-16. Both message builders put the caller's step first and fall back to fixed
 * wording when the system has no sentence for the code. For a COM result the name table is
 * searched before the system is asked.
 */
#include "system_error.h"

#include <d3d9.h>

#include <array>
#include <cstdio>
#include <utility>

namespace present {
namespace {

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures. With an explicit length no terminator is counted, so the string
  // gets exactly the converted bytes: one UTF-16 unit such as U+00E9 needs two.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

// The system's sentence for a code, without its line break; empty when it has none.
std::string system_message(DWORD code) {
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call store the address of its own allocation here,
  // hence the cast below and LocalFree afterwards.
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? narrow({buffer, length}) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Direct3D's own results have no system message; their names are what its documentation uses.
constexpr std::array<std::pair<HRESULT, const char*>, 8> known_results{{
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
}};

}  // namespace

std::string last_error_text(std::string_view step) {
  // Read before any string is built, since an allocation could overwrite the thread's last error.
  const DWORD code = GetLastError();
  std::string text(step);
  if (code == 0) return text + " failed without saying why";
  const std::string message = system_message(code);
  return text + ": " + (message.empty() ? "system error " + std::to_string(code) : message);
}

std::string hresult_text(std::string_view step, HRESULT result) {
  std::string name;
  for (const auto& [code, known] : known_results)
    if (code == result) name = known;
  if (name.empty()) name = system_message(static_cast<DWORD>(result));
  if (name.empty()) name = "failed";
  std::array<char, 16> hex{};
  // Eight digits, zero-padded: E_OUTOFMEMORY gives 8007000E, which fits the 16 characters with its
  // terminator.
  std::snprintf(hex.data(), hex.size(), "%08lX", static_cast<unsigned long>(result));
  return std::string(step) + ": " + name + " (HRESULT 0x" + hex.data() + ")";
}

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (chars <= 0) return {};
  std::wstring out(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), chars);
  return out;
}

}  // namespace present
