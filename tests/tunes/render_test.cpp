// The tunes as heard through our player: rendered to samples, they never clip, never fall
// silent between notes, and the channel levels the chooser draws as bars move, with the
// envelope passages holding at 15.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/catalogue.h"
#include "player/sndh_player.h"

namespace {

constexpr std::uint32_t rate = player::SndhPlayer::default_rate;
constexpr size_t level_step = rate / 50;  // levels read once per 20 ms, as a frame loop would
constexpr size_t gap_window = rate / 20;  // 50 ms
constexpr double full_scale = 32768.0;

struct Rendered {
  std::vector<std::int16_t> samples;
  std::vector<std::array<std::int32_t, 3>> levels;  // one per level_step samples
};

Rendered render(const char* tune, int subsong, double seconds) {
  player::SndhPlayer p;
  Rendered r;
  const auto block = assets::asset_bytes(tune);
  if (p.set_output({.sample_rate = rate, .channels = 1}) != player::player_ok) return r;
  if (p.play(block, subsong) != player::player_ok) return r;
  p.set_volume(100);
  r.samples.resize(size_t(seconds * rate) / level_step * level_step);
  for (size_t at = 0; at < r.samples.size(); at += level_step) {
    p.render(std::span(r.samples).subspan(at, level_step));
    r.levels.push_back({p.channel_level(0), p.channel_level(1), p.channel_level(2)});
  }
  return r;
}

double rms(std::span<const std::int16_t> s) {
  double sum = 0;
  for (std::int16_t v : s) sum += double(v) * v;
  return std::sqrt(sum / double(s.size())) / full_scale;
}

struct RenderRow {
  const char* tune;
  int subsong;  // as the program asks for it: 0 = the tune's default
  double seconds;
};

class Heard : public testing::TestWithParam<RenderRow> {
 protected:
  static void SetUpTestSuite() {
    for (const RenderRow& row : rows()) cache().push_back(render(row.tune, row.subsong, row.seconds));
  }
  static void TearDownTestSuite() { cache().clear(); }

 public:
  static const std::vector<RenderRow>& rows() {
    static const std::vector<RenderRow> r = {{"chooser_tune", 2, 47}, {"menu_tune", 0, 93}};
    return r;
  }
  static std::vector<Rendered>& cache() {
    static std::vector<Rendered> c;
    return c;
  }
  const Rendered& heard() const {
    for (size_t i = 0; i < rows().size(); ++i)
      if (std::string_view(rows()[i].tune) == GetParam().tune) return cache()[i];
    return cache().front();
  }
};

TEST_P(Heard, NeverClipsAndIsLoudEnough) {
  const Rendered& r = heard();
  ASSERT_FALSE(r.samples.empty());
  int clipped = 0;
  for (std::int16_t v : r.samples) clipped += v == INT16_MAX || v == INT16_MIN;
  EXPECT_EQ(clipped, 0);
  const double level = rms(r.samples);
  EXPECT_GT(level, 0.05);
  EXPECT_LT(level, 0.5);
}

TEST_P(Heard, HasNoSilentGap) {
  const Rendered& r = heard();
  ASSERT_FALSE(r.samples.empty());
  for (size_t at = 0; at + gap_window <= r.samples.size(); at += gap_window)
    ASSERT_GT(rms(std::span(r.samples).subspan(at, gap_window)), 0.005) << "at " << double(at) / rate << " s";
}

TEST_P(Heard, LevelsMoveAndTheEnvelopePassageReadsFifteen) {
  const Rendered& r = heard();
  ASSERT_FALSE(r.levels.empty());
  int longest_at_15 = 0;
  for (int c = 0; c < 3; ++c) {
    std::array<bool, 16> seen{};
    int changes = 0, run = 0;
    for (size_t i = 0; i < r.levels.size(); ++i) {
      const std::int32_t v = r.levels[i][size_t(c)];
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 15);
      seen[size_t(v)] = true;
      changes += i > 0 && v != r.levels[i - 1][size_t(c)];
      run = v == 15 ? run + 1 : 0;
      longest_at_15 = std::max(longest_at_15, run);
    }
    EXPECT_GE(std::count(seen.begin(), seen.end(), true), 4) << "channel " << c;
    EXPECT_GT(changes, 200) << "channel " << c;
  }
  EXPECT_GE(longest_at_15, 10 * 50) << "ten seconds on the envelope";
}

INSTANTIATE_TEST_SUITE_P(Tunes, Heard, testing::ValuesIn(Heard::rows()),
                         [](const auto& info) { return std::string(info.param.tune); });

}  // namespace
