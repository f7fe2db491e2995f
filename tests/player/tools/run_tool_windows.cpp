#include <windows.h>

#include <algorithm>
#include <map>
#include <thread>

#include "run_tool.h"
#include "windows_child.h"

namespace tools_test {

namespace {

// Closed on every path out.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() { close(); }
  void close() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
};

HANDLE inheritable_file(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment with `changes` (NAME=VALUE) put in, as CreateProcessW takes it.
std::wstring environment_with(const std::vector<std::string>& changes) {
  // Windows compares names without regard to case.
  struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
  };
  std::map<std::wstring, std::wstring, NoCase> entries;
  auto put = [&](const std::wstring& entry) {
    const size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    if (eq != std::wstring::npos) entries[entry.substr(0, eq)] = entry;
  };
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) put(p);
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& c : changes) put(wide(c));
  std::wstring block;
  for (const auto& [name, entry] : entries) block += entry + L'\0';
  return block + L'\0';
}

}  // namespace

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                 const std::string& input, const std::vector<std::string>& env) {
  const std::string out_path = scratch + "/stdout", err_path = scratch + "/stderr";
  ToolRun run;
  Handle keys_read, keys_write;
  SECURITY_ATTRIBUTES plain{sizeof plain, nullptr, FALSE};
  if (!CreatePipe(&keys_read.h, &keys_write.h, &plain, 0)) return run;
  // Only the child's end is inherited: the tool sees the end of its input once ours is closed.
  SetHandleInformation(keys_read.h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  Handle out{inheritable_file(out_path)}, err{inheritable_file(err_path)};
  if (out.h == INVALID_HANDLE_VALUE || err.h == INVALID_HANDLE_VALUE) return run;
  std::wstring environment = environment_with(env);
  Child child(program, args, keys_read.h, out.h, err.h, env.empty() ? nullptr : &environment);
  if (!child.started()) return run;
  keys_read.close();
  // Written beside the tool's run: a pipe holds only so much before the tool reads it.
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      DWORD n = 0;
      const DWORD want = DWORD(std::min<size_t>(input.size() - done, 1u << 16));
      if (!WriteFile(keys_write.h, input.data() + done, want, &n, nullptr) || n == 0) break;
      done += n;
    }
    keys_write.close();
  });
  run.exit_code = child.wait();
  writer.join();
  out.close();
  err.close();
  run.out = slurp(out_path);
  run.err = slurp(err_path);
  return run;
}

}  // namespace tools_test
