// Command line of sndh2wav: what it asks for, checked before any file is touched.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file_format.h"
#include "tune_length.h"

namespace tools {

inline constexpr std::uint32_t min_rate = 8000;
inline constexpr std::uint32_t max_rate = 96000;
inline constexpr int max_subsong = 99;  // the SNDH count tag has two digits

// Mute bits: YM channels A, B, C and the STE DMA sound.
inline constexpr std::uint32_t mute_a = 1u << 0;
inline constexpr std::uint32_t mute_b = 1u << 1;
inline constexpr std::uint32_t mute_c = 1u << 2;
inline constexpr std::uint32_t mute_dma = 1u << 3;

struct Sndh2wavOptions {
  std::string in;
  std::string out;  // empty with --info
  bool help = false;
  bool version = false;
  bool info = false;
  bool all = false;
  bool mono = false;
  int subsong = 0;     // 0: the tune's default
  double seconds = 0;  // 0: the tune's own length
  double fade = 0;
  std::uint32_t rate = 44100;
  bool rate_set = false;             // --rate given (else a format may choose its own)
  std::optional<FileFormat> format;  // --format; else OUT's extension decides
  std::uint32_t mute = 0;
  std::string ym_trace;  // --ym-trace: where the register trace goes; empty: none
};

struct Sndh2wavCommand {
  Sndh2wavOptions options;
  std::string error;  // one line, empty when the command line is good
};

// Reads argv (argv[0] is the program). Not reentrant: getopt keeps its state in globals.
Sndh2wavCommand parse_sndh2wav_options(std::span<char* const> argv);

// A value from the command line as a message shows it: quoted, control characters as '?', cut
// short, so that every message stays one line.
std::string shown_value(std::string_view value);

// --help's text, exit codes included.
std::string sndh2wav_usage();

// Parses a --mute list such as "a,dma" or "B,C" into mute bits; nullopt when a name is unknown.
std::optional<std::uint32_t> parse_mute_list(std::string_view list);

}  // namespace tools
