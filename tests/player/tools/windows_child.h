// A built tool started as a child process on Windows, for the tests: its arguments quoted as the
// C runtime splits them back, its standard streams given as handles.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tools_test {

inline std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
  return w;
}

// One argument as the C runtime reads it back: in quotes when it holds blanks or quotes (or is
// empty), a quote escaped, and the backslashes before a quote or the closing one doubled.
inline std::wstring command_argument(std::string_view arg) {
  const std::wstring a = wide(arg);
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

class Child {
 public:
  // Starts `program` with `in`, `out` and `err` (inheritable handles) as its standard streams;
  // `environment` is a block as CreateProcessW takes it, or null for this process's own.
  Child(const std::string& program, const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err,
        std::wstring* environment = nullptr) {
    std::wstring line = command_argument(program);
    for (const std::string& a : args) line += L" " + command_argument(a);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    const std::wstring application = wide(program);
    started_ = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                              environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0,
                              environment != nullptr ? environment->data() : nullptr, nullptr, &start, &info_) != 0;
    if (started_) CloseHandle(info_.hThread);
  }
  ~Child() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return started_; }
  // Its exit code, once it has ended.
  int wait() {
    DWORD code = 1;
    WaitForSingleObject(info_.hProcess, INFINITE);
    GetExitCodeProcess(info_.hProcess, &code);
    return int(code);
  }
  void terminate(UINT code) { TerminateProcess(info_.hProcess, code); }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

}  // namespace tools_test
