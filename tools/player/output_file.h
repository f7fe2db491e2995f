// Where a tool's output goes, so that nothing half-written is ever left under OUT's name: a
// regular file is written into a temporary file beside it and renamed over it only by commit();
// a failure, an early return or a fatal signal removes the temporary and leaves an existing OUT
// as it was. Standard output ("-"), devices and pipes are written directly, since they cannot be
// replaced (and a rename over /dev/null would be a disaster).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tools {

class OutputFile {
 public:
  // Opens for writing; check error() first.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // removes the temporary unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() { return file_.get(); }
  int descriptor() const;
  const std::string& error() const { return error_; }
  // A regular file (the temporary) can be sought back into; a pipe or a terminal cannot.
  bool seekable() const { return seekable_; }
  bool to_stdout() const { return to_stdout_; }

  // Flushes and closes, then puts the temporary in OUT's place; false (see error()) when any of
  // it failed, and then the temporary is gone.
  bool commit();

 private:
  void fail(const char* what);
  void discard();

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string final_path_;
  std::string temp_path_;  // empty when written directly
  bool seekable_ = false;
  bool to_stdout_ = false;
  std::string error_;
};

// True when `path` names the process's standard output: "-", or a path that leads to the same
// file (such as /dev/stdout); the tools then keep their own lines off it.
bool names_stdout(const std::string& path);

}  // namespace tools
