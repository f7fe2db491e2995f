// The fast way of rendering against the reference way on real tunes from the folder beside the
// repository: each tune's default subsong, both ways, in stereo; the difference must stay below
// -60 dBFS RMS. Tunes are spread over threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/sndh_player.h"

namespace {

namespace fs = std::filesystem;

// Renders each picked tune through compare twice, once with set_reference off and once on, each
// time in a fresh player, and turns the sample differences into one RMS level in dB. The tune list
// is sorted, then thinned by the stride. Workers draw indexes from one atomic counter and write
// only the result slots they drew, so the checks need no lock once the threads are joined.
constexpr double full_scale = 32768;
// As an RMS this is 32768 / 1000, about 33 steps of a 16-bit sample.
constexpr double limit_dbfs = -60;

double env_number(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v ? std::atof(v) : fallback;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::int16_t> render(const std::vector<std::uint8_t>& tune, bool reference, double seconds) {
  auto p = std::make_unique<player::SndhPlayer>();
  p->set_reference(reference);
  std::vector<std::int16_t> frames(size_t(seconds * player::SndhPlayer::default_rate) * 2);
  if (p->play(tune, 0) != player::player_ok) return frames;
  constexpr size_t buffer = 4096;
  for (size_t at = 0; at < frames.size(); at += buffer)
    p->render(std::span(frames).subspan(at, std::min(buffer, frames.size() - at)));
  return frames;
}

struct Comparison {
  std::string name;
  double difference_dbfs = -200;
};

Comparison compare(const fs::path& path, double seconds) {
  const std::vector<std::uint8_t> tune = read_file(path);
  const std::vector<std::int16_t> fast = render(tune, false, seconds), reference = render(tune, true, seconds);
  double sum = 0;
  // Widened to double first: a difference can reach 65535, whose square would overflow an int.
  for (size_t i = 0; i < fast.size(); ++i) sum += (double(fast[i]) - reference[i]) * (double(fast[i]) - reference[i]);
  const double rms = std::sqrt(sum / double(std::max<size_t>(1, fast.size())));
  // Identical renderings have an RMS of 0, whose logarithm is minus infinity, so they report -200
  // instead.
  return {path.filename().string(), rms > 0 ? 20 * std::log10(rms / full_scale) : -200};
}

TEST(SndhCorpus, FastRenderingMatchesTheReference) {
  if (!fs::is_directory(SNDH_CORPUS_DIR)) GTEST_SKIP() << "no folder " << SNDH_CORPUS_DIR;
  const double seconds = env_number("CORPUS_SECONDS", 10);
  // A stride below 1 would become 0 and leave the picking loop stuck on its first tune.
  const size_t stride = size_t(std::max(1.0, env_number("CORPUS_STRIDE", 1)));
  std::vector<fs::path> all;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(SNDH_CORPUS_DIR, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".sndh") all.push_back(entry.path());
  // Directory order is unspecified; sorting makes a given stride pick the same tunes each run.
  std::sort(all.begin(), all.end());
  std::vector<fs::path> tunes;
  for (size_t i = 0; i < all.size(); i += stride) tunes.push_back(all[i]);
  ASSERT_FALSE(tunes.empty()) << "no .sndh files in " << SNDH_CORPUS_DIR;

  std::vector<Comparison> results(tunes.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < tunes.size(); i = next++) results[i] = compare(tunes[i], seconds);
  };
  // hardware_concurrency may return 0. The calling thread works too, so 4 threads means 3 started.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();

  const Comparison* worst = &results.front();
  for (const Comparison& c : results) {
    EXPECT_LT(c.difference_dbfs, limit_dbfs) << c.name;
    if (c.difference_dbfs > worst->difference_dbfs) worst = &c;
  }
  std::printf("fast against reference: %zu tunes, %.0f s each, largest difference %.1f dBFS RMS (%s)\n", results.size(),
              seconds, worst->difference_dbfs, worst->name.c_str());
}

}  // namespace
