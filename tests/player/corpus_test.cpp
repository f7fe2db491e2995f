// Real tunes nobody here wrote, from folders beside the repository (never part of it): each one
// plays its default subsong for a while with no problem flagged, with sound, and with PLAY
// called at its rate all along (a tune whose machine stalls, or falls silent because its code
// went astray, fails here). The tunes are spread over threads; each has its own player. A
// second folder holds tunes that once stopped at their first call: they play too, but for the
// files whose own bytes no ST could run, which must be reported as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

#include "player/sndh_player.h"
#include "signal.h"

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

// Every `stride`th tune of `dir` whose name contains `only`.
std::vector<fs::path> corpus_tunes(const char* dir, size_t stride, const std::string& only) {
  std::vector<fs::path> tunes;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".sndh" &&
        entry.path().filename().string().find(only) != std::string::npos)
      tunes.push_back(entry.path());
  std::sort(tunes.begin(), tunes.end());
  std::vector<fs::path> picked;
  for (size_t i = 0; i < tunes.size(); i += stride) picked.push_back(tunes[i]);
  return picked;
}

// Plays the tunes over threads, one player each.
std::vector<Outcome> play_all(const std::vector<fs::path>& tunes, double seconds) {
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
  return outcomes;
}

void print_outcome(const Outcome& o) {
  std::printf("%-60s rms %8.1f init %4.2f s calls %6llu/%6llu %s\n", o.name.c_str(), o.rms, o.init_seconds,
              static_cast<unsigned long long>(o.play_calls), static_cast<unsigned long long>(o.expected_calls),
              o.failure.c_str());
}

TEST(SndhCorpus, EveryTunePlaysWithSoundAndKeepsPace) {
  if (!fs::is_directory(SNDH_CORPUS_DIR)) GTEST_SKIP() << "no folder " << SNDH_CORPUS_DIR;
  const double seconds = env_number("CORPUS_SECONDS", 10);
  const size_t stride = size_t(std::max(1.0, env_number("CORPUS_STRIDE", 1)));
  const char* only = std::getenv("CORPUS_ONLY");
  const std::vector<fs::path> tunes = corpus_tunes(SNDH_CORPUS_DIR, stride, only ? only : "");
  ASSERT_FALSE(tunes.empty()) << "no .sndh files in " << SNDH_CORPUS_DIR;
  const std::vector<Outcome> outcomes = play_all(tunes, seconds);

  size_t passed = 0;
  for (const Outcome& o : outcomes) {
    if (o.failure.empty()) ++passed;
    EXPECT_TRUE(o.failure.empty()) << o.name << ": " << o.failure;
    if (std::getenv("CORPUS_VERBOSE")) print_outcome(o);
  }
  std::printf("corpus: %zu of %zu tunes play %.0f s cleanly\n", passed, outcomes.size(), seconds);
}

// Files whose bytes no ST could run: what the player must say about each (any other tune of the
// folder plays cleanly).
struct Damaged {
  const char* name;
  const char* says;
};
constexpr std::array damaged = {
    // The PLAY entry is bra.w with displacement $8000, meant forwards to code INIT moved up 32
    // KB; a 68000 branches 32 KB back.
    Damaged{"Kelly_Dave__Last_Ninja_2.sndh", "PLAY entry leads to"},
    // INIT stores a volume byte of 15 at the PLAY entry's address, over its branch.
    Damaged{"Zerkman__Ah_Que_Coucou.sndh", "in its PLAY entry at"},
    // The module's length field is odd ($324DB): INIT moves its samples up to an end address
    // computed from it with MOVEM.L, a long write to an odd address.
    Damaged{"Unknown_Composer__Digit_Tracker_Work.sndh", "address error (vector 3): a write to odd address"},
};

TEST(SndhFailing, EveryTunePlaysOrIsReportedDamaged) {
  if (!fs::is_directory(SNDH_FAILING_DIR)) GTEST_SKIP() << "no folder " << SNDH_FAILING_DIR;
  // At least 10 s: Crusader's first pattern is silent by its own data (its channels start with
  // instrument 0 taken as loaded already), and it sounds from 8.1 s on.
  const double seconds = std::max(10.0, env_number("CORPUS_SECONDS", 10));
  const std::vector<fs::path> tunes = corpus_tunes(SNDH_FAILING_DIR, 1, "");
  ASSERT_FALSE(tunes.empty()) << "no .sndh files in " << SNDH_FAILING_DIR;
  for (const Outcome& o : play_all(tunes, seconds)) {
    const auto d = std::find_if(damaged.begin(), damaged.end(), [&](const Damaged& x) { return o.name == x.name; });
    if (d == damaged.end()) {
      EXPECT_TRUE(o.failure.empty()) << o.name << ": " << o.failure;
    } else {
      EXPECT_NE(o.failure.find(d->says), std::string::npos) << o.name << ": " << o.failure;
    }
    if (std::getenv("CORPUS_VERBOSE")) print_outcome(o);
  }
}

}  // namespace
