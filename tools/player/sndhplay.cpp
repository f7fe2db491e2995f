// Plays SNDH tunes (plain or ICE!-packed) live through SDL audio: one file, several, or the tunes
// of folders, each subtune after the other without a gap, with the tune's details, the time and
// level bars redrawn in the terminal and keys to move, seek, pause and change the volume.
// When standard output is no terminal it prints one line per event instead, for scripts.
#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deck.h"
#include "io/sdl_audio.h"
#include "number_arg.h"
#include "play_list.h"
#include "player_screen.h"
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
using SdlSound = io::SdlAudioDevice<Deck>;

constexpr int tick_ms = 50;            // key and screen update period
constexpr std::uint32_t rate = 44100;  // the library's own default, which the sound card takes as it is
constexpr int chip_channels = 2;
constexpr std::uint64_t seek_frames = 10 * rate;
constexpr int volume_step = 10;  // percent
// How long before a subtune ends the next is made ready (its INIT run): far more than an INIT takes.
constexpr std::uint64_t ready_ahead = rate;

struct Options {
  std::vector<std::string> in;
  int subsong = 0;
  bool loop = false;
  bool shuffle = false;
  bool help = false;
  bool version = false;
};

const char usage[] = R"(usage: sndhplay [options] IN...
Plays SNDH tunes (plain or ICE!-packed) through the sound card, showing each one's title,
composer, year, subtune, time, replay rate, its place in the play list, the volume and the levels
of the sound chip's channels A, B, C and of the DMA sound. IN is a tune file or a folder, whose
.sndh files are played in the order of their paths (subfolders too).

  -s, --subsong N   play only subtune N of each file (default: every subtune of each file, from
                    the tune's default subtune onwards and around to the one before it)
  -l, --loop        play the subtune on past its length until moved on from or stopped
      --shuffle     play the files in a random order
  -h, --help        this text
      --version     the version of sndhplay

Each subtune plays for its length from its TIME or FRMS tag (one without it plays until moved on
from), then the next one follows without a gap: the next subtune, then the next file.

Keys:
  left/right, p/n, </>      previous/next subtune of this file
  PgUp/PgDn, P/N            previous/next file of the list (around its ends)
  up/down                   seek 10 s forward/back (it renders ahead at full speed)
  +/-                       volume up/down by 10%
  space                     pause and resume
  q                         quit

When standard output is not a terminal, it prints one line per event instead.

Examples:
  sndhplay tune.sndh                 every subtune of tune.sndh, from its default one
  sndhplay -s 3 --loop tune.sndh     subtune 3 until q
  sndhplay --shuffle ~/music/sndh    every tune in a folder, in a random order

Exit codes:
  0  done (the play list ended or q was pressed) and every file played
  1  an IN could not be read
  2  bad option or value, missing file name, or no such subtune
  3  an IN is not a tune (no SNDH header, damaged ICE! packing, or too large)
  4  a tune crashed (INIT or PLAY ran away, raised an exception, halted or ended itself)
  6  no sound device could be opened
A file that cannot be played is reported on standard error and passed over; the exit code is
that of the first such file.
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
  enum { opt_version = 256, opt_shuffle };
  static constexpr option long_options[] = {
      {"subsong", required_argument, nullptr, 's'},   {"loop", no_argument, nullptr, 'l'},
      {"shuffle", no_argument, nullptr, opt_shuffle}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, opt_version}, {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":s:lh", long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 's': {
        const auto n = parse_number<int>(optarg);
        if (!n || *n < 0 || *n > 99) {
          say("--subsong wants a subtune number from 1 to 99 (0: every subtune), not " + shown_value(optarg));
          return false;
        }
        o.subsong = *n;
        break;
      }
      case 'l': o.loop = true; break;
      case opt_shuffle: o.shuffle = true; break;
      case 'h': o.help = true; break;
      case opt_version: o.version = true; break;
      case ':': say("option " + shown_value(argv[optind - 1]) + " needs a value; see sndhplay --help"); return false;
      default: say("unknown option " + shown_value(argv[optind - 1]) + "; see sndhplay --help"); return false;
    }
  }
  if (o.help || o.version) return true;
  if (optind >= argc) {
    say("wants at least one file or folder, IN (see sndhplay --help)");
    return false;
  }
  o.in.assign(argv + optind, argv + argc);
  return true;
}

std::string clock_or_zero(std::uint64_t frames) { return elapsed_text(double(frames) / rate); }

// What the deck plays, as seen from the player's thread at one moment.
struct Moment {
  const Tune* tune = nullptr;  // null: nothing plays
  int file = 0;
  int subsong = 1;
  int serial = 0;
  std::uint64_t played = 0;
  std::uint64_t length = 0;
  std::array<int, 4> levels{};
};

Moment moment_of(const Track& t) {
  Moment m;
  m.tune = t.tune.get();
  m.file = t.file;
  m.subsong = t.subsong;
  m.serial = t.serial;
  m.played = t.played;
  m.length = t.length;
  return m;
}

class Player {
 public:
  Player(const PlayList& list, const Options& o)
      : list_(list),
        order_(int(list.files.size()), o.subsong),
        loop_(o.loop),
        screen_(isatty(STDOUT_FILENO) == 1),
        exit_code_(list.problems.empty() ? exit_ok : exit_file_error) {}

  void attach(Deck& deck, SdlSound& sound) {
    deck_ = &deck;
    sound_ = &sound;
  }

  // The track for `item` ready to play (its INIT has run) or, when that one cannot be played, the
  // first that can after it in the order of play; each one passed over is reported.
  std::optional<Track> prepare(std::optional<PlayItem> at) {
    while (at) {
      const std::string& path = list_.files[size_t(at->file)];
      const TuneFile file = read_tune_file(path);
      if (!file.error.empty()) {
        report(path + ": " + file.error, file.too_large ? exit_not_a_tune : exit_file_error);
        at = order_.after(*at, 0, 0);
        continue;
      }
      auto tune = std::make_unique<Tune>();
      if (tune->load(file.bytes) != SNDHR_OK) {
        report(path + ": not a tune (" + tune->error_text() + ")", exit_not_a_tune);
        at = order_.after(*at, 0, 0);
        continue;
      }
      const player::SndhInfo& info = tune->info();
      const PlayItem here{at->file, at->subsong == 0 ? order_.first_subsong(info.default_subsong) : at->subsong};
      if (here.subsong > info.subsong_count) {
        report(path + " has subtunes 1 to " + std::to_string(info.subsong_count), exit_bad_option);
        at = order_.after(here, 0, 0);
        continue;
      }
      if (tune->set_output(rate, chip_channels) != SNDHR_OK || tune->start(here.subsong) != SNDHR_OK) {
        report(path + ": " + subtune_text(info, here.subsong) + ": " + tune->problem_line(), exit_tune_crashed);
        at = order_.after(here, info.subsong_count, info.default_subsong);
        continue;
      }
      Track t;
      t.file = here.file;
      t.subsong = here.subsong;
      const double seconds = loop_ ? 0 : tune_length(info, here.subsong, 0, 0).seconds;
      t.length = std::uint64_t(std::llround(seconds * rate));
      t.serial = ++serials_;
      t.tune = std::move(tune);
      return t;
    }
    return std::nullopt;
  }

  // Plays `track` now, in place of whatever played.
  void play(Track track) {
    const Moment started = moment_of(track);
    {
      SdlSound::Lock lock(*sound_);
      deck_->play_now(std::move(track));
    }
    note_started(started);
  }

  // One period of the loop: keys, what the deck did meanwhile, the screen. False when done.
  bool step(const std::vector<Key>& keys) {
    for (Key k : keys)
      if (!on_key(k)) return false;
    Moment now;
    std::vector<Track> retired;
    {
      SdlSound::Lock lock(*sound_);
      retired = deck_->take_retired();
      if (const Track* t = deck_->current()) now = moment_of(*t);
      if (now.tune)
        for (int c = 0; c < 4; ++c) now.levels[size_t(c)] = now.tune->channel_level(c);
    }
    for (Track& t : retired) {
      note_started(moment_of(t));
      if (t.tune->crashed())
        report(list_.files[size_t(t.file)] + ": " + subtune_text(t.tune->info(), t.subsong) + ": " +
                   t.tune->problem_line(),
               exit_tune_crashed);
      else if (t.length != 0 && t.played >= t.length)
        log("finished " + subtune_text(t.tune->info(), t.subsong) + " at " + clock_or_zero(t.played));
      ended_ = std::move(t);  // the screen shows it until another plays
    }
    if (now.tune) note_started(now);
    // The next one is made ready shortly before it is due, so that a file or subtune that cannot
    // be played is reported when its turn comes, and none is started in vain before a key moves on.
    const bool due = !now.tune || (now.length != 0 && now.length - std::min(now.played, now.length) <= ready_ahead);
    if (!next_queued_ && due) {
      next_queued_ = true;
      const Tune& tune = *last_.tune;
      std::optional<Track> next =
          prepare(order_.after({last_.file, last_.subsong}, tune.info().subsong_count, tune.info().default_subsong));
      if (next && now.tune) {
        SdlSound::Lock lock(*sound_);
        deck_->queue(std::move(*next));
      } else if (next) {
        play(std::move(*next));  // the last one ended before the next was ready: no time to lose
        return true;
      }
    }
    if (!now.tune) {
      draw(moment_of(ended_));
      return false;  // the play list has ended
    }
    draw(now);
    return true;
  }

  int exit_code() const { return exit_code_; }
  void close_screen() {
    if (drawn_ > 0) std::fflush(stdout);
  }

 private:
  // A track seen playing for the first time.
  void note_started(const Moment& m) {
    if (m.serial <= last_.serial) return;
    if (m.file != last_.file || last_.serial == 0)
      log("file " + std::to_string(m.file + 1) + "/" + std::to_string(order_.files()) + " " +
          list_.files[size_t(m.file)]);
    last_ = m;
    next_queued_ = false;
    const player::SndhInfo& info = m.tune->info();
    log("playing " + subtune_text(info, m.subsong) + " of " + title_text(info) + ", " +
        (loop_ ? std::string("looping") : clock_text(double(m.length) / rate)));
  }

  Moment current() {
    SdlSound::Lock lock(*sound_);
    const Track* t = deck_->current();
    return t ? moment_of(*t) : moment_of(ended_);
  }

  bool on_key(Key k) {
    const Moment now = current();
    switch (k) {
      case Key::quit: log("quit at " + clock_or_zero(now.played)); return false;
      case Key::pause:
        paused_ = !paused_;
        sound_->pause(paused_);
        log((paused_ ? "paused at " : "resumed at ") + clock_or_zero(now.played));
        return true;
      case Key::next:
      case Key::previous: {
        if (!now.tune) return true;
        const int count = now.tune->info().subsong_count;
        const int n = k == Key::next ? now.subsong % count + 1 : (now.subsong + count - 2) % count + 1;
        move_to(PlayItem{now.file, n});
        return true;
      }
      case Key::next_file:
      case Key::previous_file:
        move_to(order_.other_file({now.file, now.subsong}, k == Key::next_file ? 1 : -1));
        return true;
      case Key::forward: {
        SdlSound::Lock lock(*sound_);
        deck_->skip(seek_frames);
        if (const Track* t = deck_->current()) log("at " + clock_or_zero(t->played));
        return true;
      }
      case Key::back: seek_back(now); return true;
      case Key::louder:
      case Key::quieter: {
        volume_ = std::clamp(volume_ + (k == Key::louder ? volume_step : -volume_step), 0, 100);
        SdlSound::Lock lock(*sound_);
        deck_->set_volume(volume_);
        log("volume " + std::to_string(volume_) + "%");
        return true;
      }
    }
    return true;
  }

  // Plays `item` (or the first that can be played after it) now; when none can, plays on.
  void move_to(PlayItem item) {
    if (std::optional<Track> t = prepare(item)) play(std::move(*t));
  }

  // The same subtune started afresh and rendered ahead, without sound, to 10 s before where it is.
  void seek_back(const Moment& now) {
    if (!now.tune) return;
    std::optional<Track> t = prepare(PlayItem{now.file, now.subsong});
    if (!t || t->file != now.file || t->subsong != now.subsong) return;
    const std::uint64_t target = now.played > seek_frames ? now.played - seek_frames : 0;
    skip_frames(*t, target, chip_channels);
    const std::uint64_t at = t->played;
    t->serial = now.serial;  // the same track, moved in time: no new "playing" line
    --serials_;
    play(std::move(*t));
    next_queued_ = false;  // starting it dropped what was queued after it
    log("at " + clock_or_zero(at));
  }

  // A file or subtune that cannot be played: one line on standard error, above the screen.
  void report(const std::string& line, int code) {
    if (screen_ && drawn_ > 0) {
      std::printf("\033[%dA\r\033[J", drawn_);  // the screen is drawn again below the line
      std::fflush(stdout);
      drawn_ = 0;
    }
    say(line);
    if (exit_code_ == exit_ok) exit_code_ = code;
  }

  void log(const std::string& line) {
    if (screen_) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  void draw(const Moment& m) {
    if (!screen_ || !m.tune) return;
    ScreenState s;
    s.info = &m.tune->info();
    s.subsong = m.subsong;
    s.elapsed = double(m.played) / rate;
    s.length = double(m.length) / rate;
    s.paused = paused_;
    s.loop = loop_;
    s.file = list_.files[size_t(m.file)];
    s.file_number = m.file + 1;
    s.file_count = order_.files();
    s.volume = volume_;
    s.levels = m.levels;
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

  const PlayList& list_;
  PlayOrder order_;
  bool loop_;
  bool screen_;
  Deck* deck_ = nullptr;
  SdlSound* sound_ = nullptr;
  Moment last_;              // the last track seen playing
  bool next_queued_ = true;  // what follows last_ was prepared (or there is nothing)
  Track ended_;              // the last one retired, kept for the screen
  int serials_ = 0;
  bool paused_ = false;
  int volume_ = 100;
  int drawn_ = 0;
  int exit_code_;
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

// SDL's own log lines would land in the middle of the screen.
void ignore_sdl_log(void*, int, SDL_LogPriority, const char*) {}

int play(const Options& o) {
  PlayList list = make_play_list(o.in);
  for (const std::string& problem : list.problems) say(problem);
  if (list.files.empty()) return exit_file_error;
  if (o.shuffle) shuffle_play_list(list, std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  Player p(list, o);
  std::optional<Track> first = p.prepare(PlayItem{0, 0});
  if (!first) return p.exit_code();
  if (isatty(STDOUT_FILENO) == 1) SDL_LogSetOutputFunction(ignore_sdl_log, nullptr);
  Deck deck(chip_channels);
  SdlSound sound(deck, rate, chip_channels);
  if (!sound.error().empty()) {
    say("no sound device: " + sound.error());
    return exit_no_audio;
  }
  RawTerminal terminal;
  p.attach(deck, sound);
  p.play(std::move(*first));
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
