// Renders SNDH tunes (plain or ICE!-packed) to WAV files; see --help for options and exit codes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console.h"
#include "output_file.h"
#include "sample_sink.h"
#include "sndh2wav_options.h"
#include "sndhrender.h"
#include "tool_exit.h"
#include "tool_version.h"
#include "tune.h"
#include "tune_file.h"
#include "tune_info_text.h"
#include "tune_length.h"
#include "ym_trace_file.h"

namespace {

using namespace tools;

constexpr double default_seconds = 60;  // for tunes that do not say how long they play
constexpr size_t chunk_frames = 4096;
constexpr auto progress_every = std::chrono::milliseconds(200);

void say(const std::string& line) { std::fprintf(stderr, "sndh2wav: %s\n", line.c_str()); }

// A file name as messages show it: "-" is the standard stream.
std::string shown(const std::string& path, const char* stream) { return path == "-" ? stream : path; }

// OUT.wav -> OUT-NN.wav, OUT.flac -> OUT-NN.flac (a name without the format's extension gets it added).
std::string numbered_name(const std::string& out, int subsong, FileFormat format) {
  const std::string ext = format_extension(format);
  std::string stem = out;
  if (stem.size() > ext.size()) {
    std::string tail = stem.substr(stem.size() - ext.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (tail == ext) stem.resize(stem.size() - ext.size());
  }
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%02d", subsong);
  return stem + suffix + ext;
}

FileFormat format_for(const Sndh2wavOptions& o) { return o.format.value_or(format_of_path(o.out)); }

// "subtune 2 of 8, 'Name'", the comment tag of the formats that have tags.
std::string subtune_comment(const player::SndhInfo& info, int n) {
  std::string s = "subtune " + std::to_string(n) + " of " + std::to_string(info.subsong_count);
  const size_t i = size_t(n - 1);
  if (i < info.subsong_names.size() && !info.subsong_names[i].empty()) s += ", '" + info.subsong_names[i] + "'";
  return s;
}

class Progress {
 public:
  Progress(std::string name, std::uint64_t total_frames, std::uint32_t rate)
      : name_(std::move(name)), total_(total_frames), rate_(rate) {}
  // Takes the line away, before any other line is written.
  void clear() { line_.clear(); }
  void update(std::uint64_t frames) {
    if (!line_.enabled()) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < progress_every) return;
    last_ = now;
    shown_ = true;
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "  %.1f / %.1f s  %3d%%", double(frames) / rate_, double(total_) / rate_,
                  int(total_ ? frames * 100 / total_ : 100));
    line_.show("sndh2wav: " + name_ + numbers);
  }

 private:
  StatusLine line_;
  std::string name_;
  std::uint64_t total_;
  std::uint32_t rate_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// Linear fade to silence over the last `fade` frames of `total`.
void apply_fade(std::span<std::int16_t> chunk, int channels, std::uint64_t first_frame, std::uint64_t total,
                std::uint64_t fade) {
  if (fade == 0) return;
  const std::uint64_t fade_start = total - fade;
  for (size_t i = 0; i < chunk.size(); ++i) {
    const std::uint64_t frame = first_frame + i / size_t(channels);
    if (frame < fade_start) continue;
    const double gain = double(total - frame) / double(fade);
    chunk[i] = std::int16_t(std::lround(chunk[i] * gain));
  }
}

// A silent render cut short of the subtune's own length proves nothing: listens on, writing
// nothing, to the end of that length. True as soon as a channel not muted makes a sound.
bool sounds_later(Tune& p, std::uint32_t rate, int channels, std::uint64_t rendered, double own_seconds) {
  const std::uint64_t own_total = std::uint64_t(std::llround(own_seconds * rate));
  std::vector<std::int16_t> frames(chunk_frames * size_t(channels));
  for (std::uint64_t done = rendered; done < own_total;) {
    const size_t count = size_t(std::min<std::uint64_t>(chunk_frames, own_total - done));
    const std::span<std::int16_t> chunk = std::span(frames).first(count * size_t(channels));
    if (!p.render(chunk)) return false;
    if (std::any_of(chunk.begin(), chunk.end(), [](std::int16_t s) { return s != 0; })) return true;
    done += count;
  }
  return false;
}

int render_subsong(Tune& p, const Sndh2wavOptions& o, int subsong, const std::string& out) {
  const FileFormat format = format_for(o);
  std::uint32_t rate = o.rate;
  if (!format_takes_rate(format, rate)) {
    if (o.rate_set) {
      say("Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not " + std::to_string(rate));
      return exit_bad_option;
    }
    rate = 48000;
  }
  const int channels = o.mono ? 1 : 2;
  if (p.set_output(rate, channels) != SNDHR_OK) {
    say("the player cannot render " + std::to_string(rate) + " Hz");
    return exit_bad_option;
  }
  p.set_mute(o.mute);
  const int started = p.start(subsong);  // INIT runs to its end: the WAV starts with the tune
  const player::SndhInfo& info = p.info();
  if (started == SNDHR_NO_SUCH_SUBTUNE) {
    say(shown(o.in, "standard input") + " has subtunes 1 to " + std::to_string(info.subsong_count));
    return exit_bad_option;
  }
  if (started != SNDHR_OK) {
    say(shown(o.in, "standard input") + ": subtune " + std::to_string(p.subsong()) + ": " + p.problem_line());
    return exit_tune_crashed;
  }
  const int n = p.subsong();
  const TuneLength length = tune_length(info, n, o.seconds, default_seconds);
  if (length.capped)
    say(shown(o.in, "standard input") + ": subtune " + std::to_string(n) + " says it plays " +
        clock_text(info.duration(n)) + "; rendering the first hour");
  const double seconds = length.seconds;
  const std::uint64_t total = std::uint64_t(std::llround(seconds * rate));
  const std::uint64_t fade = std::min(total, std::uint64_t(std::llround(o.fade * rate)));

  OutputFile file(out);
  if (!file.error().empty()) {
    say(shown(out, "standard output") + ": " + file.error());
    return exit_file_error;
  }
  SinkTags tags{.title = info.title, .artist = info.composer, .year = info.year, .comment = {}, .track = n};
  tags.comment = subtune_comment(info, n);
  const std::unique_ptr<SampleSink> sink =
      make_sink(format, file.stream(), file.seekable(), rate, channels, total, tags);
  SampleSink& wav = *sink;
  if (!wav.error().empty()) {  // the encoder could not start: nothing rendered in vain
    say(shown(out, "standard output") + ": " + wav.error());
    return exit_file_error;
  }
  std::unique_ptr<YmTraceFile> trace;
  if (!o.ym_trace.empty()) {
    trace = std::make_unique<YmTraceFile>(o.ym_trace);
    if (!trace->error().empty()) {
      say(o.ym_trace + ": " + trace->error());
      return exit_file_error;
    }
    p.set_register_trace(&YmTraceFile::record_to, trace.get());
  }

  std::vector<std::int16_t> frames(chunk_frames * size_t(channels));
  Progress progress(shown(out, "standard output"), total, rate);
  bool sound = false;
  bool crashed = false;
  for (std::uint64_t done = 0; done < total && wav.error().empty();) {
    const size_t count = size_t(std::min<std::uint64_t>(chunk_frames, total - done));
    const std::span<std::int16_t> chunk = std::span(frames).first(count * size_t(channels));
    if (!p.render(chunk)) {
      // What follows the crash is silence the tune never played: leave it out.
      crashed = true;
      break;
    }
    sound = sound || std::any_of(chunk.begin(), chunk.end(), [](std::int16_t s) { return s != 0; });
    apply_fade(chunk, channels, done, total, fade);
    wav.write(chunk);
    done += count;
    progress.update(done);
  }
  progress.clear();
  if (trace) {
    // The last call's record, once it has returned (a crashed one left none); the listening on
    // below is no part of the trace.
    p.flush_register_trace();
    p.set_register_trace(nullptr, nullptr);
    if (!trace->finish()) {
      say(o.ym_trace + ": " + trace->error());
      return exit_file_error;
    }
  }
  const bool finished = wav.finish();
  if (!finished || !file.commit()) {
    say(shown(out, "standard output") + ": " + (finished ? file.error() : wav.error()));
    return exit_file_error;
  }
  // Said once the file is whole, and kept out of the audio when that goes to standard output.
  std::fprintf(file.to_stdout() ? stderr : stdout, "%s: %s - %s, subtune %d of %d, %s, %s\n",
               shown(out, "standard output").c_str(), info.title.c_str(), info.composer.c_str(), n, info.subsong_count,
               replay_text(info).c_str(), clock_text(seconds).c_str());
  std::fflush(stdout);
  if (crashed) {
    char when[32];
    std::snprintf(when, sizeof when, "%.2f", double(wav.frames()) / rate);
    say(shown(o.in, "standard input") + ": subtune " + std::to_string(n) + ": " + p.problem_line() + " after " + when +
        " s of playing; the file holds what played before" +
        (file.seekable() || format != FileFormat::wav ? "" : ", then silence"));
    return exit_tune_crashed;
  }
  if (!sound) sound = sounds_later(p, rate, channels, total, tune_length(info, n, 0, default_seconds).seconds);
  if (!sound) {
    say(shown(o.in, "standard input") + ": subtune " + std::to_string(n) + " never made a sound" +
        (o.mute != 0 ? " on the channels not muted" : ""));
    return exit_silent;
  }
  return exit_ok;
}

int run(const Sndh2wavOptions& o) {
  const TuneFile file = read_tune_file(o.in);
  if (!file.error.empty()) {
    say(shown(o.in, "standard input") + ": " + file.error);
    return file.too_large ? exit_not_a_tune : exit_file_error;
  }
  auto p = std::make_unique<Tune>();
  if (p->load(file.bytes) != SNDHR_OK) {
    say(shown(o.in, "standard input") + ": not a tune (" + std::string(p->error_text()) + ")");
    return exit_not_a_tune;
  }
  if (o.info) {
    std::fputs(tune_info_text(p->info()).c_str(), stdout);
    return exit_ok;
  }
  if (!o.all) return render_subsong(*p, o, o.subsong, o.out);
  // Every subtune is rendered even after one fails; a crash outweighs a silent subtune.
  bool crashed = false;
  bool silent = false;
  for (int n = 1; n <= p->info().subsong_count; ++n) {
    const int result = render_subsong(*p, o, n, numbered_name(o.out, n, format_for(o)));
    if (result == exit_file_error) return result;
    crashed = crashed || result == exit_tune_crashed;
    silent = silent || result == exit_silent;
  }
  return crashed ? exit_tune_crashed : silent ? exit_silent : exit_ok;
}

}  // namespace

int main(int argc, char** argv) {
  const ConsoleSession console(argc, argv);
  const Sndh2wavCommand command = parse_sndh2wav_options(console.arguments());
  if (!command.error.empty()) {
    say(command.error + "; see sndh2wav --help");
    return exit_bad_option;
  }
  if (command.options.help) {
    std::fputs(sndh2wav_usage().c_str(), stdout);
    return exit_ok;
  }
  if (command.options.version) {
    std::fputs(version_line("sndh2wav").c_str(), stdout);
    return exit_ok;
  }
  return run(command.options);
}
