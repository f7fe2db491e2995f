/*
 * Runs a program as a child process with its standard input on a pipe and its standard output and
 * error in two files under the scratch folder, then reports its ending and both texts. The files
 * are read back only after waitpid, once the child has ended, and the next run in the same folder
 * truncates them.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "run_tool.h"

namespace tools_test {

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                 const std::string& input, const std::vector<std::string>& env) {
  const std::string out_path = scratch + "/stdout", err_path = scratch + "/stderr";
  int keys[2];
  if (pipe(keys) != 0) return {};
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Left open here, this copy of the writing end would keep the child from ever seeing the end
    // of its input.
    close(keys[1]);
    const int in = keys[0];
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Tiny inputs fit the pipe's buffer: written at once, then the end of input.
  close(keys[0]);
  (void)!write(keys[1], input.data(), input.size());
  close(keys[1]);
  ToolRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = slurp(out_path);
  run.err = slurp(err_path);
  return run;
}

}  // namespace tools_test
