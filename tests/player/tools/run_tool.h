// Runs one of the built tools as a child process and collects what it said and how it ended
// (run_tool_posix.cpp, run_tool_windows.cpp).
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tools_test {

struct ToolRun {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `input` is fed to the tool's standard input through a pipe, then closed; `env` adds NAME=VALUE
// entries. Standard output and error go to files in `scratch`, read back once the tool ended.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                 const std::string& input = {}, const std::vector<std::string>& env = {});

}  // namespace tools_test
