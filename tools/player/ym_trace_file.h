// The sound chip's registers after each PLAY call, written to a text file as the render goes
// (sndh2wav --ym-trace), so that a replay can be compared with a register dump made elsewhere.
//
// The format, one line per PLAY call after a first line starting with '#':
//   CALL R0 R1 ... R13 E
// CALL counts PLAY calls from 1, in decimal; R0..R13 are the registers as the chip keeps them
// (the bits it lacks are 0), two upper-case hex digits each; E is 'E' when register 13 was
// written since that call started (a write restarts the envelope), '-' otherwise. Fields are
// separated by one space. A record is taken just before the next call starts, so it holds
// what interrupts wrote after the call too; the last call's as the render ends.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "sndhrender.h"

namespace tools {

class YmTraceFile {
 public:
  // Opens (truncates) `path` and writes the first line; check error() before use.
  explicit YmTraceFile(const std::string& path);

  void record(const sndhr_registers& registers);
  // For sndhr_set_register_trace(), with this file as `user`.
  static void record_to(void* user, const sndhr_registers* registers) {
    static_cast<YmTraceFile*>(user)->record(*registers);
  }
  std::uint64_t records() const { return records_; }
  // Closes the file; false (see error()) when anything failed.
  bool finish();
  const std::string& error() const { return error_; }

  // One record's line, without its newline.
  static std::string line(const sndhr_registers& registers);

 private:
  void fail(const char* what);

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::uint64_t records_ = 0;
  std::string error_;
};

}  // namespace tools
