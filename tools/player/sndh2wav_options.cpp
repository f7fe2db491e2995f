/*
 * Turns the command line of sndh2wav into either a filled options record or a one-line error, and
 * holds the help text. Each option's value is checked on its own while getopt_long walks the
 * arguments; rules that span several options, and the file names, are checked only after that
 * walk. The first failure ends the parse. Text taken from the user goes through shown_value before
 * it enters a message, and the channel list of --mute is split by parse_mute_list.
 */
#include "sndh2wav_options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "number_arg.h"

namespace tools {

namespace {

// Numbering starts at 256, above every character code, so these can share one switch with the
// short option letters. The enum is unscoped because the option table and the case labels need
// plain ints.
enum LongOnly : int { mono = 256, ym_trace, version, format };

// A null flag pointer makes getopt_long return the last field of an entry, so a long option and
// its short letter reach the same case. The all-zero entry ends the table and must stay last.
constexpr option long_options[] = {{"help", no_argument, nullptr, 'h'},
                                   {"info", no_argument, nullptr, 'i'},
                                   {"subsong", required_argument, nullptr, 's'},
                                   {"all", no_argument, nullptr, 'a'},
                                   {"seconds", required_argument, nullptr, 't'},
                                   {"fade", required_argument, nullptr, 'f'},
                                   {"rate", required_argument, nullptr, 'r'},
                                   {"mute", required_argument, nullptr, 'm'},
                                   {"mono", no_argument, nullptr, mono},
                                   {"ym-trace", required_argument, nullptr, ym_trace},
                                   {"version", no_argument, nullptr, version},
                                   {"format", required_argument, nullptr, format},
                                   {nullptr, 0, nullptr, 0}};
// The leading ':' tells a missing value apart from an unknown option. Options may come before
// or after the file names.
constexpr char short_options[] = ":his:at:f:r:m:";

std::string lower(std::string_view s) {
  std::string r(s);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char from 0x80 up may have.
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return r;
}

// The option as the user wrote it, for messages.
std::string spelled(std::span<char* const> argv, int index) {
  // Index 0 is the program name, never an option, so it too yields "?".
  if (index < 1 || size_t(index) >= argv.size() || argv[size_t(index)] == nullptr) return "?";
  return argv[size_t(index)];
}

}  // namespace

std::string shown_value(std::string_view value) {
  // Counted in bytes of the input: 40 are shown whole, 41 give the first 40 and "...".
  constexpr size_t longest = 40;
  std::string s = "'";
  for (size_t i = 0; i < value.size() && i < longest; ++i) {
    // Where char is signed, bytes from 0x80 up would compare as below 0x20 and turn into '?';
    // unsigned, they pass through unchanged.
    const unsigned char c = static_cast<unsigned char>(value[i]);
    s += c < 0x20 || c == 0x7F ? '?' : char(c);
  }
  if (value.size() > longest) s += "...";
  return s + "'";
}

// Names match in any case, and a repeated one changes nothing. For "A,dma" the first pass takes
// "a" (bit 1) and moves start to 2, the second takes "dma" (bit 8) and moves start to 6, past the
// size of 5, so the mask is 9.
std::optional<std::uint32_t> parse_mute_list(std::string_view list) {
  std::uint32_t mask = 0;
  size_t start = 0;
  // With <= an empty list, or the nothing after a trailing comma, still gets a pass and is refused
  // as an unknown name: "a," has size 2 and start reaches 2.
  while (start <= list.size()) {
    // After the last comma find returns npos; unclamped, comma + 1 would wrap to 0 and the loop
    // would start over.
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = lower(list.substr(start, comma - start));
    if (name == "a") {
      mask |= mute_a;
    } else if (name == "b") {
      mask |= mute_b;
    } else if (name == "c") {
      mask |= mute_c;
    } else if (name == "dma") {
      mask |= mute_dma;
    } else {
      // One bad name rejects the whole list. Blanks are not trimmed, so "a, b" fails on " b".
      return std::nullopt;
    }
    start = comma + 1;
  }
  return mask;
}

Sndh2wavCommand parse_sndh2wav_options(std::span<char* const> argv) {
  Sndh2wavCommand command;
  Sndh2wavOptions& o = command.options;
  // Returns a copy of the command with the error set; options read before the failure stay filled
  // in, so error has to be looked at first.
  auto fail = [&](std::string why) {
    command.error = std::move(why);
    return command;
  };
  if (argv.empty()) return fail("no arguments");
  // getopt_long permutes its argument vector; work on a copy so the caller's stays as given.
  std::vector<char*> args(argv.begin(), argv.end());
  // An argument vector ends in a null pointer by convention; argc below leaves it out of the
  // count.
  args.push_back(nullptr);
  const int argc = int(argv.size());
  optind = 0;  // glibc: start over, whatever an earlier parse left behind
  // Silences getopt's own messages, so that the error returned here is the only report.
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, args.data(), short_options, long_options, nullptr);
    if (c == -1) break;
    // optarg is null for options without a value, and a string_view must not be built from null.
    const std::string_view value = optarg ? optarg : "";
    switch (c) {
      case 'h': o.help = true; break;
      case 'i': o.info = true; break;
      case 'a': o.all = true; break;
      case mono: o.mono = true; break;
      case ym_trace:
        // An empty name would read as no trace at all, so "--ym-trace=" is refused.
        if (value.empty()) return fail("--ym-trace wants a file name");
        o.ym_trace = value;
        break;
      case version: o.version = true; break;
      case format: {
        o.format = format_named(value);
        if (!o.format) return fail("--format wants wav, flac, ogg or opus, not " + shown_value(value));
        break;
      }
      case 's': {
        const auto n = parse_number<int>(value);
        // 0 passes and equals the default, so "--all -s 0" is accepted further down.
        if (!n || *n < 0 || *n > max_subsong)
          return fail("--subsong wants a subtune number from 1 to 99 (0: the default), not " + shown_value(value));
        o.subsong = *n;
        break;
      }
      case 't': {
        const auto s = parse_number<double>(value);
        // Written as a negated range so that NaN, which fails every comparison, is refused. 0 is
        // refused as well, since it stands for the tune's own length.
        if (!s || !(*s > 0 && *s <= max_seconds))
          return fail("--seconds wants a length above 0 and up to 3600, not " + shown_value(value));
        o.seconds = *s;
        break;
      }
      case 'f': {
        const auto s = parse_number<double>(value);
        // Unlike --seconds, 0 is allowed here: it equals the default.
        if (!s || !(*s >= 0 && *s <= max_seconds))
          return fail("--fade wants seconds from 0 to 3600, not " + shown_value(value));
        o.fade = *s;
        break;
      }
      case 'r': {
        const auto r = parse_number<std::uint32_t>(value);
        if (!r || *r < min_rate || *r > max_rate)
          return fail("--rate wants a sample rate from 8000 to 96000 Hz, not " + shown_value(value));
        o.rate = *r;
        o.rate_set = true;
        break;
      }
      case 'm': {
        const auto mask = parse_mute_list(value);
        if (!mask) return fail("--mute wants a list of A, B, C and DMA (e.g. A,DMA), not " + shown_value(value));
        // Repeated lists add up: "-m a -m b" gives 3. For the other options with a value, the last
        // one given wins.
        o.mute |= *mask;
        break;
      }
      case ':': return fail("option " + shown_value(spelled(argv, optind - 1)) + " needs a value");
      default: return fail("unknown option " + shown_value(spelled(argv, optind - 1)));
    }
  }
  // Leaves before the file checks, so --help works without files; a bad option anywhere on the
  // line has already failed.
  if (o.help || o.version) return command;
  std::vector<std::string> files;
  // The names come from args, since only the copy was permuted: "sndh2wav t.sndh o.wav -s 2" has
  // become "sndh2wav -s 2 t.sndh o.wav" with optind at 3.
  for (int i = optind; i < argc; ++i) files.emplace_back(args[size_t(i)]);
  if (o.all && o.subsong != 0) return fail("--all and --subsong exclude each other");
  if (!o.ym_trace.empty() && (o.all || o.info)) return fail("--ym-trace traces one subtune: not with --all or --info");
  for (const std::string& f : files)
    if (f.empty()) return fail("file names must not be empty");
  if (o.info) {
    if (files.size() != 1) return fail("--info wants exactly one file: IN");
    o.in = files[0];
    return command;
  }
  if (files.size() != 2) return fail("wants two files, IN and OUT");
  o.in = files[0];
  o.out = files[1];
  if (o.all && o.out == "-") return fail("--all writes one file per subtune and cannot write to standard output");
  return command;
}

// The limits and defaults in this text, like those in the messages above, are typed by hand: a
// change to min_rate, max_rate, max_subsong or max_seconds has to be repeated in both.
std::string sndh2wav_usage() {
  return R"(usage: sndh2wav [options] IN OUT.wav|OUT.flac|OUT.ogg|OUT.opus
       sndh2wav --info IN
Renders an SNDH tune (plain or ICE!-packed) to a 16-bit PCM WAV file, or to FLAC, Ogg Vorbis or
Ogg Opus (with the tune's title, composer, year and subtune as tags), written as it renders
into a temporary file that takes OUT's name only when the render succeeded. IN "-" reads the
tune from standard input; OUT "-" writes the WAV to standard output (its header gives the
exact size, since the length is known before rendering; a crash pads it with silence to that
size), and every other line then goes to standard error.

  -i, --info          print every tag of IN (title, composer, subtunes, lengths, replay
                      rate and timer, hardware flags) and render nothing
  -s, --subsong N     render subtune N (default, or 0: the tune's default subtune)
  -a, --all           render every subtune, one file each: OUT-01.wav, OUT-02.wav, ...
  -t, --seconds S     render S seconds (up to 3600); default: the subtune's length from its
                      TIME or FRMS tag, or 60 s when it has none; a tagged length over
                      3600 s is cut to 3600 s
  -f, --fade S        fade out linearly over the last S seconds
  -r, --rate HZ       sample rate, 8000 to 96000 (default 44100; Opus: 48000, and it takes
                      only 8000, 12000, 16000, 24000 or 48000)
      --format F      wav, flac, ogg (Vorbis) or opus; default: by OUT's extension (.flac,
                      .ogg or .oga, .opus), else WAV
  -m, --mute LIST     silence any of A, B, C (sound chip channels) and DMA (STE sound),
                      comma-separated; may be given more than once
      --mono          one channel (default: stereo)
      --ym-trace FILE write the sound chip's registers 0-13 after each PLAY call to FILE,
                      one text line per call (see below)
  -h, --help          this text
      --version       the version of sndh2wav

A progress line goes to standard error when it is a terminal.

Register trace: a first line starting with '#', then one line per PLAY call:
  CALL R0 R1 ... R13 E
CALL counts the calls from 1 (decimal); R0..R13 are the registers as the chip keeps them
(bits it lacks are 0), two hex digits each; E is 'E' when register 13 was written since
that call started (which restarts the envelope), '-' otherwise. Each record is taken just
before the next call starts (so it includes what interrupts wrote after the call), the
last one when the render ends.

Examples:
  sndh2wav --info tune.sndh                  every tag, nothing rendered
  sndh2wav tune.sndh out.wav -s 2 -f 5       subtune 2, its own length, a 5 s fade
  sndh2wav tune.sndh out.wav --all -t 90     out-01.wav, out-02.wav, ... 90 s each
  sndh2wav tune.sndh out.flac                FLAC, tagged
  sndh2wav - - < tune.sndh | aplay           through pipes

Exit codes:
  0  done
  1  IN could not be read, or OUT or the trace could not be written
  2  bad option or value, missing file name, or no such subtune
  3  IN is not a tune (no SNDH header, damaged ICE! packing, or too large)
  4  the tune crashed (INIT or PLAY ran away, raised an exception, halted or ended
     itself); the file holds what played before
  5  the subtune never made a sound on the channels not muted, over the whole render and,
     when that was cut short, to the end of the subtune's own length
)";
}

}  // namespace tools
