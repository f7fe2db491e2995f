// Plays an SNDH tune (plain or ICE!-packed) live through SDL audio, with the tune's details,
// the time and level bars redrawn in the terminal. Keys: left/right or p/n subtune, space pause,
// q quit.
// When standard output is no terminal it prints one line per event instead, for scripts.
#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "number_arg.h"
#include "player_screen.h"
#include "sdl_sound.h"
#include "sndh2wav_options.h"
#include "sndhrender.h"
#include "terminal.h"
#include "tool_exit.h"
#include "tool_version.h"
#include "tune.h"
#include "tune_file.h"
#include "tune_info_text.h"
#include "tune_length.h"

namespace {

using namespace tools;

constexpr int tick_ms = 50;            // key and screen update period
constexpr std::uint32_t rate = 44100;  // the library's own default, which the sound card takes as it is
constexpr int chip_channels = 2;

struct Options {
  std::string in;
  int subsong = 0;
  bool loop = false;
  bool help = false;
  bool version = false;
};

const char usage[] = R"(usage: sndhplay [options] IN
Plays an SNDH tune (plain or ICE!-packed) through the sound card, showing its title, composer,
year, subtune, time, replay rate and the levels of the sound chip's channels A, B, C and of the DMA sound.

  -s, --subsong N   start with subtune N (default: the tune's default subtune)
  -l, --loop        play on past the subtune's length until stopped
  -h, --help        this text
      --version     the version of sndhplay

Keys: left/right (or p/n) previous/next subtune, space pause, q quit. Without --loop it ends
by itself at the subtune's length from its TIME or FRMS tag (a tune without one plays until
stopped). When standard output is not a terminal, it prints one line per event instead.

Examples:
  sndhplay tune.sndh                 its default subtune, to the end of its length
  sndhplay -s 3 --loop tune.sndh     subtune 3 until q

Exit codes:
  0  done (the tune ended or q was pressed)
  1  IN could not be read
  2  bad option or value, missing file name, or no such subtune
  3  IN is not a tune (no SNDH header, damaged ICE! packing, or too large)
  4  the tune crashed (INIT or PLAY ran away, raised an exception, halted or ended itself)
  6  no sound device could be opened
)";

void say(const std::string& line) { std::fprintf(stderr, "sndhplay: %s\n", line.c_str()); }

// The line cut to `width` characters (UTF-8: never inside a character).
std::string fitted(const std::string& line, size_t width) {
  size_t chars = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (chars++ == width) return line.substr(0, i);
  }
  return line;
}

bool parse(int argc, char** argv, Options& o) {
  static constexpr option long_options[] = {{"subsong", required_argument, nullptr, 's'},
                                            {"loop", no_argument, nullptr, 'l'},
                                            {"help", no_argument, nullptr, 'h'},
                                            {"version", no_argument, nullptr, 'V'},
                                            {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":s:lh", long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 's': {
        const auto n = parse_number<int>(optarg);
        if (!n || *n < 0 || *n > 99) {
          say("--subsong wants a subtune number from 1 to 99 (0: the default), not " + shown_value(optarg));
          return false;
        }
        o.subsong = *n;
        break;
      }
      case 'l': o.loop = true; break;
      case 'h': o.help = true; break;
      case 'V': o.version = true; break;
      case ':': say("option " + shown_value(argv[optind - 1]) + " needs a value; see sndhplay --help"); return false;
      default: say("unknown option " + shown_value(argv[optind - 1]) + "; see sndhplay --help"); return false;
    }
  }
  if (o.help || o.version) return true;
  if (argc - optind != 1) {
    say("wants one file, IN (see sndhplay --help)");
    return false;
  }
  o.in = argv[optind];
  return true;
}

class Player {
 public:
  Player(Tune& tune, SdlSound& sound, bool loop)
      : tune_(tune), sound_(sound), loop_(loop), screen_(isatty(STDOUT_FILENO) == 1) {}

  // Starts subtune n, INIT and all (the clock starts when the tune does); an sndhr_result.
  int start(int n) {
    int r = 0;
    subsong_ = n == 0 ? tune_.info().default_subsong : n;
    {
      SdlSound::Lock lock(sound_);
      r = tune_.start(n);
      sound_.reset_frames();
    }
    if (r != SNDHR_OK) return r;
    length_ = tune_length(tune_.info(), subsong_, 0, 0).seconds;
    log("playing " + subtune_text(tune_.info(), subsong_) + " of " + title() + ", " +
        (loop_ ? std::string("looping") : clock_text(length_)));
    return r;
  }

  // One period of the loop: keys, end conditions, the screen. False when the player is done.
  bool step(const std::vector<Key>& keys) {
    for (Key k : keys) {
      if (k == Key::quit) {
        log("quit at " + elapsed_text());
        return false;
      }
      if (k == Key::pause) {
        paused_ = !paused_;
        sound_.pause(paused_);
        log((paused_ ? "paused at " : "resumed at ") + elapsed_text());
      }
      if (k == Key::next || k == Key::previous) {
        const int count = tune_.info().subsong_count;
        const int n = k == Key::next ? subsong_ % count + 1 : (subsong_ + count - 2) % count + 1;
        if (start(n) != SNDHR_OK) return failed();
      }
    }
    {
      SdlSound::Lock lock(sound_);
      if (tune_.crashed()) return failed();
    }
    draw();
    if (!loop_ && length_ > 0 && elapsed() >= length_) {
      log("finished " + subtune_text(tune_.info(), subsong_) + " at " + elapsed_text());
      return false;
    }
    return true;
  }

  int exit_code() const { return exit_code_; }
  void close_screen() {
    if (drawn_ > 0) std::fflush(stdout);
  }

 private:
  bool failed() {
    draw();
    close_screen();
    say(title() + ": " + subtune_text(tune_.info(), subsong_) + ": " + tune_.problem_line());
    exit_code_ = exit_tune_crashed;
    return false;
  }

  std::string title() const { return tune_.info().title.empty() ? "(untitled)" : tune_.info().title; }
  double elapsed() const { return double(sound_.frames_played()) / rate; }
  std::string elapsed_text() const { return elapsed() < 1 ? "0:00" : clock_text(elapsed()); }

  void log(const std::string& line) {
    if (screen_) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  void draw() {
    if (!screen_) return;
    ScreenState s;
    s.info = &tune_.info();
    s.subsong = subsong_;
    s.elapsed = elapsed();
    s.length = length_;
    s.paused = paused_;
    s.loop = loop_;
    {
      SdlSound::Lock lock(sound_);  // the handle belongs to one thread at a time
      for (int c = 0; c < 4; ++c) s.levels[size_t(c)] = tune_.channel_level(c);
    }
    const std::vector<std::string> lines = screen_lines(s);
    std::string out;
    // After a resize the old lines may have wrapped, or moved: start again on a clear screen.
    if (RawTerminal::take_resize()) {
      out += "\033[2J\033[H";
      drawn_ = 0;
    }
    if (drawn_ > 0) out += "\033[" + std::to_string(drawn_) + "A";  // back to the first line
    // A line must not wrap, or moving back up would miss the first one.
    const size_t width = size_t(std::max(RawTerminal::columns() - 1, 1));
    for (const std::string& line : lines) out += "\r\033[K" + fitted(line, width) + "\n";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    drawn_ = int(lines.size());
  }

  Tune& tune_;
  SdlSound& sound_;
  bool loop_;
  bool screen_;
  int subsong_ = 1;
  double length_ = 0;
  bool paused_ = false;
  int drawn_ = 0;
  int exit_code_ = exit_ok;
};

// Keys waiting on standard input within one period; stops reading at its end (a pipe).
std::vector<Key> read_keys(KeyDecoder& decoder, bool& input_open) {
  if (!input_open) {
    poll(nullptr, 0, tick_ms);
    return {};
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, tick_ms) <= 0) return {};
  char buf[64];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n <= 0) {
    // After poll said there is something, nothing means the end of a pipe or file: play on.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_open = false;
    return {};
  }
  return decoder.feed(std::string_view(buf, size_t(n)));
}

int play(const Options& o) {
  const TuneFile file = read_tune_file(o.in);
  if (!file.error.empty()) {
    say(o.in + ": " + file.error);
    return file.too_large ? exit_not_a_tune : exit_file_error;
  }
  auto tune = std::make_unique<Tune>();
  if (tune->load(file.bytes) != SNDHR_OK) {
    say(o.in + ": not a tune (" + std::string(tune->error_text()) + ")");
    return exit_not_a_tune;
  }
  if (o.subsong > tune->info().subsong_count) {
    say(o.in + " has subtunes 1 to " + std::to_string(tune->info().subsong_count));
    return exit_bad_option;
  }
  SdlSound sound(*tune, rate, chip_channels);
  if (!sound.error().empty()) {
    say("no sound device: " + sound.error());
    return exit_no_audio;
  }
  RawTerminal terminal;
  Player p(*tune, sound, o.loop);
  if (p.start(o.subsong) != SNDHR_OK) {
    say(o.in + ": " + subtune_text(tune->info(), tune->subsong()) + ": " + tune->problem_line());
    return exit_tune_crashed;
  }
  sound.pause(false);
  KeyDecoder decoder;
  bool input_open = true;
  while (p.step(read_keys(decoder, input_open))) {
    if (RawTerminal::stop_signal() != 0) break;
  }
  p.close_screen();
  sound.pause(true);
  return p.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return exit_bad_option;
  if (o.help) {
    std::fputs(usage, stdout);
    return exit_ok;
  }
  if (o.version) {
    std::fputs(version_line("sndhplay").c_str(), stdout);
    return exit_ok;
  }
  const int code = play(o);
  // The sound device and the terminal are released by now; a signal that ended the player ends
  // the process as it would have without us.
  if (const int sig = RawTerminal::stop_signal()) RawTerminal::die_of(sig);
  return code;
}
