/*
 * Writes register records as lines of text: the constructor opens the file, record() appends and
 * finish() closes it. They share error_, which keeps the first failure and stops later records.
 */
#include "ym_trace_file.h"

#include <cerrno>
#include <cstring>

namespace tools {

namespace {

constexpr char first_line[] = "# sndh2wav register trace: PLAY call, registers 0-13 in hex, E: register 13 written\n";

}  // namespace

// Binary: lines end in LF on every system, so a trace reads the same wherever it was written.
YmTraceFile::YmTraceFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
  if (!file_) {
    fail("cannot create");
  } else if (std::fputs(first_line, file_.get()) < 0) {
    fail("cannot write");
  }
}

std::string YmTraceFile::line(const sndhr_registers& registers) {
  std::string s = std::to_string(registers.call);
  for (const std::uint8_t v : registers.value) {
    constexpr char hex[] = "0123456789ABCDEF";
    s += ' ';
    // High digit first, always two: 10 gives "0A".
    s += hex[v >> 4];
    s += hex[v & 15];
  }
  s += registers.envelope_written != 0 ? " E" : " -";
  return s;
}

void YmTraceFile::record(const sndhr_registers& registers) {
  if (!file_ || !error_.empty()) return;
  // Counted before the write, so a record whose write fails is included.
  ++records_;
  const std::string s = line(registers) + '\n';
  if (std::fwrite(s.data(), 1, s.size(), file_.get()) != s.size()) fail("cannot write");
}

bool YmTraceFile::finish() {
  // fclose() flushes buffered lines, so a full disk may show only here. release() keeps the
  // deleter from closing the file again.
  if (file_ && std::fclose(file_.release()) != 0) fail("cannot write");
  return error_.empty();
}

void YmTraceFile::fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

}  // namespace tools
