// Renders an SNDH tune (plain or ICE!-packed) to a 16-bit mono 44.1 kHz WAV file.
// usage: sndh2wav IN.sndh OUT.wav [--subsong N] [--seconds S]
// Without --seconds it renders the subsong's playing time from its header, or 60 s.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sndh_player.h"

namespace {

constexpr double kDefaultSeconds = 60;
constexpr double kMaxSeconds = 3600;

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, uint16_t(v));
  put16(b, uint16_t(v >> 16));
}
void put_tag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

std::vector<uint8_t> wav_file(const std::vector<int16_t>& samples, uint32_t rate) {
  const uint32_t data_bytes = uint32_t(samples.size() * 2);
  std::vector<uint8_t> b;
  put_tag(b, "RIFF");
  put32(b, 36 + data_bytes);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 1);  // mono
  put32(b, rate);
  put32(b, rate * 2);
  put16(b, 2);
  put16(b, 16);
  put_tag(b, "data");
  put32(b, data_bytes);
  for (int16_t s : samples) put16(b, uint16_t(s));
  return b;
}

const char* problem_text(player::PlayerProblem p) {
  switch (p) {
    case player::PlayerProblem::kInitRunaway: return "INIT did not return";
    case player::PlayerProblem::kPlayRunaway: return "PLAY did not return";
    case player::PlayerProblem::kException: return "the tune crashed (exception)";
    case player::PlayerProblem::kHalted: return "the processor halted (double fault)";
    case player::PlayerProblem::kTerminated: return "the tune ended itself (Pterm)";
    case player::PlayerProblem::kNone: break;
  }
  return "";
}

int usage() {
  std::fprintf(stderr, "usage: sndh2wav IN.sndh OUT.wav [--subsong N] [--seconds S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  int subsong = 0;
  double seconds = -1;
  for (int i = 3; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--subsong") == 0) {
      subsong = std::atoi(argv[++i]);
    } else if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0) {
      seconds = std::atof(argv[++i]);
      if (!(seconds > 0 && seconds <= kMaxSeconds)) return usage();
    } else {
      return usage();
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sndh2wav: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  auto player = std::make_unique<player::SndhPlayer>();
  if (player->load(data) != player::kPlayerOk) {
    std::fprintf(stderr, "sndh2wav: %s: not a tune we can play (%.*s)\n", argv[1], int(player->error_text().size()),
                 player->error_text().data());
    return 1;
  }
  const int32_t started = player->start(subsong);
  if (started == player::kPlayerNoSuchSubsong) {
    std::fprintf(stderr, "sndh2wav: the tune has subsongs 1 to %d\n", player->info().subsong_count);
    return 1;
  }
  if (started != player::kPlayerOk) {
    std::fprintf(stderr, "sndh2wav: %s\n", problem_text(player->problem()));
    return 1;
  }
  const player::SndhInfo& info = player->info();
  if (seconds < 0) seconds = info.duration(player->subsong()) > 0 ? info.duration(player->subsong()) : kDefaultSeconds;
  std::printf("%s - %s, subsong %d of %d, %d Hz replay, %.1f s\n", info.title.c_str(), info.composer.c_str(),
              player->subsong(), info.subsong_count, info.replay_hz, seconds);

  std::vector<int16_t> samples(size_t(seconds * player::SndhPlayer::kSampleRate + 0.5));
  player->render(samples);
  if (player->state() == player::PlayerState::kFailed)
    std::fprintf(stderr, "sndh2wav: %s; the rest is silence\n", problem_text(player->problem()));

  const std::vector<uint8_t> wav = wav_file(samples, player::SndhPlayer::kSampleRate);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  if (!out) {
    std::fprintf(stderr, "sndh2wav: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
