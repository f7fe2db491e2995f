// Real tunes nobody here wrote, from a folder beside the repository (never part of it): each one
// plays its default subsong for a while with no problem flagged, with sound, and with PLAY
// called at its rate all along (a tune whose machine stalls, or falls silent because its code
// went astray, fails here). The tunes are spread over threads; each has its own player.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "signal.h"
#include "sndh_player.h"

namespace {

namespace fs = std::filesystem;

double env_number(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v ? std::atof(v) : fallback;
}

struct Outcome {
  std::string name;
  std::string failure;  // empty when the tune passed
  double rms = 0;
  std::uint64_t play_calls = 0;
  std::uint64_t expected_calls = 0;
  double init_seconds = 0;  // silence while INIT went on
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Any change of level this far from the mean is heard; digital silence and a stuck DAC are not.
constexpr double audible_rms = 20;
// Share of the PLAY ticks that must have been called: a tune whose PLAY overruns its tick now
// and then loses a few, a stalled machine loses them all from some point on.
constexpr double min_call_share = 0.9;

Outcome play_one(const fs::path& path, double seconds) {
  Outcome o;
  o.name = path.filename().string();
  auto p = std::make_unique<player::SndhPlayer>();
  p->set_output({.sample_rate = player::SndhPlayer::default_rate, .channels = 1});
  p->set_output({.sample_rate = player::SndhPlayer::default_rate, .channels = 1});
  const std::int32_t r = p->play(read_file(path), 0);
  if (r != player::player_ok) {
    o.failure =
        "start failed with " + std::to_string(r) + " (" + p->problem_text() + std::string(p->error_text()) + ")";
    return o;
  }
  std::vector<std::int16_t> all(size_t(seconds * player::SndhPlayer::default_rate));
  // Rendered as an audio device asks for it: in buffers of a few thousand samples.
  constexpr size_t buffer = 4096;
  // A long INIT goes on in the first buffers, as silence; the tune's time starts after it.
  size_t init_samples = 0;
  for (size_t at = 0; at < all.size(); at += buffer) {
    if (p->starting()) init_samples = at;
    p->render(std::span(all).subspan(at, std::min(buffer, all.size() - at)));
  }
  o.rms = player_test::measure(all).rms;
  o.play_calls = p->play_calls();
  const double tune_seconds = double(all.size() - init_samples - buffer) / player::SndhPlayer::default_rate;
  o.expected_calls = std::uint64_t(std::max(0.0, tune_seconds) * p->info().replay_hz);
  o.init_seconds = double(init_samples) / player::SndhPlayer::default_rate;
  if (p->problem() != player::PlayerProblem::none) {
    o.failure = p->problem_text();
  } else if (o.rms < audible_rms) {
    o.failure = "no sound (rms " + std::to_string(o.rms) + ")";
  } else if (double(o.play_calls) < min_call_share * double(o.expected_calls)) {
    o.failure = "PLAY called " + std::to_string(o.play_calls) + " times of " + std::to_string(o.expected_calls);
  }
  return o;
}

// Every `stride`th tune whose name contains `only`.
std::vector<fs::path> corpus_tunes(size_t stride, const std::string& only) {
  std::vector<fs::path> tunes;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(SNDH_CORPUS_DIR, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".sndh" &&
        entry.path().filename().string().find(only) != std::string::npos)
      tunes.push_back(entry.path());
  std::sort(tunes.begin(), tunes.end());
  std::vector<fs::path> picked;
  for (size_t i = 0; i < tunes.size(); i += stride) picked.push_back(tunes[i]);
  return picked;
}

TEST(SndhCorpus, EveryTunePlaysWithSoundAndKeepsPace) {
  const double seconds = env_number("CORPUS_SECONDS", 10);
  const size_t stride = size_t(std::max(1.0, env_number("CORPUS_STRIDE", 1)));
  const char* only = std::getenv("CORPUS_ONLY");
  const std::vector<fs::path> tunes = corpus_tunes(stride, only ? only : "");
  ASSERT_FALSE(tunes.empty()) << "no .sndh files in " << SNDH_CORPUS_DIR;

  std::vector<Outcome> outcomes(tunes.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < tunes.size(); i = next++) outcomes[i] = play_one(tunes[i], seconds);
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();

  size_t passed = 0;
  for (const Outcome& o : outcomes) {
    if (o.failure.empty()) ++passed;
    EXPECT_TRUE(o.failure.empty()) << o.name << ": " << o.failure;
    if (std::getenv("CORPUS_VERBOSE"))
      std::printf("%-60s rms %8.1f init %4.2f s calls %6llu/%6llu %s\n", o.name.c_str(), o.rms, o.init_seconds,
                  static_cast<unsigned long long>(o.play_calls), static_cast<unsigned long long>(o.expected_calls),
                  o.failure.c_str());
  }
  std::printf("corpus: %zu of %zu tunes play %.0f s cleanly\n", passed, outcomes.size(), seconds);
}

}  // namespace
