// The installable player library through its C interface only, as another program uses it:
// results for bad tunes and bad arguments, tags, rendering in both sample types, muting, levels
// and a crashing tune.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "sndhrender.h"

namespace {

// A file that can't be opened reads as an empty vector, not an error, so a wrong data path shows
// up later, when a test opens the tune.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The three tunes are read once, before any test runs, and are const because every test shares
// them.
const std::vector<std::uint8_t> test_tune = read_file(PLAYER_TEST_DATA "/test_tune.sndh");
const std::vector<std::uint8_t> packed_tune = read_file(ASSET_DATA "/menu_tune.ice");
const std::vector<std::uint8_t> trace_tune = read_file(PLAYER_TEST_DATA "/ym_trace_tune.sndh");

// Opens the test tune; null on failure (the test then fails on its own checks).
struct Opened {
  sndhr_tune* tune = nullptr;
  explicit Opened(const std::vector<std::uint8_t>& bytes) {
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
    // GoogleTest can't use it in a constructor.
    EXPECT_EQ(sndhr_open(bytes.data(), bytes.size(), &tune), SNDHR_OK);
  }
  // Closes whatever was opened, also after an early return from a failed ASSERT. Don't copy an
  // Opened: both copies would close the same handle.
  ~Opened() { sndhr_close(tune); }
};

// Measured around zero, not around the mean, so a constant offset counts too and the result is 0
// only if every sample is 0. For {3, -4} it is sqrt(25 / 2), about 3.54.
double rms(const std::vector<std::int16_t>& s) {
  double sum = 0;
  for (std::int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

TEST(SndhRender, BadTunesAreRefusedWithTheirResult) {
  // Half of the packed file keeps its start, so it is still taken for a packed tune and fails only
  // in unpacking.
  std::vector<std::uint8_t> cut(packed_tune.begin(), packed_tune.begin() + long(packed_tune.size() / 2));
  const std::string words = "not a tune at all, just some words";
  struct Case {
    const void* data;
    size_t size;
    int result;
  };
  // Null with size 0 counts as empty input, null with a size as a caller's mistake. The 11 bytes
  // end before the "SNDH" mark at byte 12.
  const std::vector<Case> cases = {
      {nullptr, 0, SNDHR_NOT_A_TUNE},           {words.data(), words.size(), SNDHR_NOT_A_TUNE},
      {test_tune.data(), 11, SNDHR_NOT_A_TUNE}, {cut.data(), cut.size(), SNDHR_BAD_PACKING},
      {nullptr, 10, SNDHR_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    sndhr_tune* tune = reinterpret_cast<sndhr_tune*>(1);  // must be cleared
    EXPECT_EQ(sndhr_open(c.data, c.size, &tune), c.result) << c.size;
    EXPECT_EQ(tune, nullptr);
  }
  EXPECT_EQ(sndhr_open(test_tune.data(), test_tune.size(), nullptr), SNDHR_BAD_ARGUMENT);
  sndhr_close(nullptr);
}

TEST(SndhRender, BadArgumentsChangeNothing) {
  Opened t(test_tune);
  const char* text = nullptr;
  int n = 0;
  std::int16_t s16[4] = {};
  float f[4] = {};
  // The calls run in order while this list is built, and their results are compared afterwards.
  // The buffers hold two stereo frames. The largest size_t, times two channels, would wrap round,
  // so that count has to be refused before anything is written.
  const std::vector<std::pair<const char*, int>> calls = {
      {"tag of null", sndhr_get_tag(nullptr, SNDHR_TAG_TITLE, &text)},
      {"tag -1", sndhr_get_tag(t.tune, -1, &text)},
      {"tag 6", sndhr_get_tag(t.tune, 6, &text)},
      {"tag to null", sndhr_get_tag(t.tune, SNDHR_TAG_TITLE, nullptr)},
      {"subtunes of null", sndhr_get_subtunes(nullptr, &n, &n)},
      {"replay rate to null", sndhr_get_replay_rate(t.tune, nullptr)},
      {"mute bit 4", sndhr_set_mute(t.tune, 1u << 4)},
      {"start null", sndhr_start(nullptr, 1)},
      {"render null", sndhr_render_s16(nullptr, s16, 2)},
      {"render to null", sndhr_render_s16(t.tune, nullptr, 2)},
      {"render float to null", sndhr_render_float(t.tune, nullptr, 2)},
      {"render too many", sndhr_render_float(t.tune, f, std::numeric_limits<size_t>::max())},
      {"level -1", sndhr_get_level(t.tune, -1, &n)},
      {"level 4", sndhr_get_level(t.tune, 4, &n)},
      {"level to null", sndhr_get_level(t.tune, 0, nullptr)},
  };
  for (const auto& [what, result] : calls) EXPECT_EQ(result, SNDHR_BAD_ARGUMENT) << what;
  // Rates 8000 to 96000 and one or two channels are accepted; the first two pairs miss the range
  // by 1 Hz at either end.
  for (const auto& [rate, channels] :
       std::vector<std::pair<std::uint32_t, int>>{{7999, 2}, {96001, 2}, {44100, 0}, {44100, 3}, {0, 1}})
    EXPECT_EQ(sndhr_set_output(t.tune, rate, channels), SNDHR_BAD_OUTPUT) << rate << " " << channels;
  // Subtunes count from 1 to 8 here. Asking about 0 is refused, although sndhr_start takes 0 as
  // the default subtune. The null outputs are allowed and don't change the result.
  EXPECT_EQ(sndhr_get_subtune(t.tune, 0, nullptr, nullptr), SNDHR_NO_SUCH_SUBTUNE);
  EXPECT_EQ(sndhr_get_subtune(t.tune, 9, nullptr, nullptr), SNDHR_NO_SUCH_SUBTUNE);
  EXPECT_EQ(sndhr_start(t.tune, 9), SNDHR_NO_SUCH_SUBTUNE);
  EXPECT_EQ(sndhr_start(t.tune, -1), SNDHR_NO_SUCH_SUBTUNE);
  // Rendering before a start gives silence and says so.
  s16[0] = 7;
  EXPECT_EQ(sndhr_render_s16(t.tune, s16, 2), SNDHR_NOT_STARTED);
  EXPECT_EQ(s16[0], 0);
  // With no frames to write, a null buffer is no bad argument, so the call just reports the state
  // of the handle.
  EXPECT_EQ(sndhr_render_s16(t.tune, nullptr, 0), SNDHR_NOT_STARTED);
  // Relies on the result codes running without gaps from SNDHR_CRASHED, the lowest, up to
  // SNDHR_OK. A new code below it needs a new start for this loop.
  for (int r = SNDHR_CRASHED; r <= SNDHR_OK; ++r) EXPECT_STRNE(sndhr_result_text(r), "unknown result") << r;
  EXPECT_STREQ(sndhr_result_text(5), "unknown result");
}

TEST(SndhRender, TagsAndSubtunes) {
  Opened t(test_tune);
  const char* text = nullptr;
  ASSERT_EQ(sndhr_get_tag(t.tune, SNDHR_TAG_TITLE, &text), SNDHR_OK);
  EXPECT_STREQ(text, "Player test tones");
  ASSERT_EQ(sndhr_get_tag(t.tune, SNDHR_TAG_COMPOSER, &text), SNDHR_OK);
  EXPECT_STREQ(text, "Demo menu team");
  ASSERT_EQ(sndhr_get_tag(t.tune, SNDHR_TAG_YEAR, &text), SNDHR_OK);
  EXPECT_STREQ(text, "2024");
  ASSERT_EQ(sndhr_get_tag(t.tune, SNDHR_TAG_RIPPER, &text), SNDHR_OK);
  EXPECT_STREQ(text, "");
  int count = 0, first = 0, hz = 0;
  ASSERT_EQ(sndhr_get_subtunes(t.tune, &count, &first), SNDHR_OK);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(first, 2);
  ASSERT_EQ(sndhr_get_replay_rate(t.tune, &hz), SNDHR_OK);
  EXPECT_EQ(hz, 50);
  double seconds = -1;
  const char* name = nullptr;
  ASSERT_EQ(sndhr_get_subtune(t.tune, 1, &name, &seconds), SNDHR_OK);
  EXPECT_EQ(seconds, 2);
  EXPECT_STREQ(name, "");
  // A null name skips that output. The seconds still hold 2 from the call before, so reading 0
  // shows they were written.
  ASSERT_EQ(sndhr_get_subtune(t.tune, 5, nullptr, &seconds), SNDHR_OK);
  EXPECT_EQ(seconds, 0);
}

TEST(SndhRender, FloatAndShortFramesAreTheSameSound) {
  // Subtune 1: a steady tone on channel A. Mono and stereo, at two rates.
  for (const auto& [rate, channels] : std::vector<std::pair<std::uint32_t, int>>{{44100, 2}, {22050, 1}}) {
    // Rendering moves a tune on in time, so each sample type gets its own handle and both render
    // the same first tenth of a second.
    Opened a(test_tune), b(test_tune);
    const size_t frames = rate / 10;
    std::vector<std::int16_t> s16(frames * size_t(channels));
    std::vector<float> f(s16.size());
    for (sndhr_tune* t : {a.tune, b.tune}) {
      ASSERT_EQ(sndhr_set_output(t, rate, channels), SNDHR_OK);
      ASSERT_EQ(sndhr_start(t, 1), SNDHR_OK);
    }
    ASSERT_EQ(sndhr_render_s16(a.tune, s16.data(), frames), SNDHR_OK);
    ASSERT_EQ(sndhr_render_float(b.tune, f.data(), frames), SNDHR_OK);
    EXPECT_GT(rms(s16), 1000);
    // Exact equality holds because a float represents every 16-bit value and dividing by a power
    // of two loses nothing: 16384 gives 0.5, -32768 gives -1.
    for (size_t i = 0; i < s16.size(); ++i) ASSERT_EQ(f[i], float(s16[i]) / 32768.0f) << i;
    int level = 0;
    ASSERT_EQ(sndhr_get_level(a.tune, SNDHR_CHANNEL_A, &level), SNDHR_OK);
    EXPECT_EQ(level, 15);
    ASSERT_EQ(sndhr_get_level(a.tune, SNDHR_CHANNEL_B, &level), SNDHR_OK);
    EXPECT_EQ(level, 0);
  }
}

TEST(SndhRender, MuteSilencesTheChannelsNamed) {
  // Subtune 1 sounds on channel A alone. Muting A must leave pure zeros; 0xE mutes the three other
  // channels and must leave the tone. The mask is set before the start and has to survive it.
  for (const auto& [mask, silent] :
       std::vector<std::pair<std::uint32_t, bool>>{{1u << SNDHR_CHANNEL_A, true}, {0xEu, false}}) {
    Opened t(test_tune);
    ASSERT_EQ(sndhr_set_mute(t.tune, mask), SNDHR_OK);
    ASSERT_EQ(sndhr_start(t.tune, 1), SNDHR_OK);
    std::vector<std::int16_t> s(4410 * 2);
    ASSERT_EQ(sndhr_render_s16(t.tune, s.data(), 4410), SNDHR_OK);
    EXPECT_EQ(rms(s) == 0, silent) << mask;
  }
}

TEST(SndhRender, AFailingTuneIsAResultNeverAnAbort) {
  Opened t(test_tune);
  // Subtune 5's INIT never returns; subtune 7's PLAY runs an illegal instruction.
  EXPECT_EQ(sndhr_start(t.tune, 5), SNDHR_INIT_RUNAWAY);
  // Unlike SndhPlayer::start, which returns after a slice of INIT, sndhr_start itself reports the
  // runaway.
  EXPECT_NE(std::string(sndhr_problem_text(t.tune)).find("INIT did not return"), std::string::npos);
  std::int16_t s[2] = {1, 1};
  EXPECT_EQ(sndhr_render_s16(t.tune, s, 1), SNDHR_NOT_STARTED);
  // The start succeeds because the fault lies in PLAY, which is reached only in rendering. It also
  // clears the problem text of the failed start.
  ASSERT_EQ(sndhr_start(t.tune, 7), SNDHR_OK);
  EXPECT_STREQ(sndhr_problem_text(t.tune), "");
  std::vector<std::int16_t> out(44100 * 2, 1);
  EXPECT_EQ(sndhr_render_s16(t.tune, out.data(), 44100), SNDHR_CRASHED);
  EXPECT_NE(std::string(sndhr_problem_text(t.tune)).find("illegal instruction"), std::string::npos);
  EXPECT_EQ(out.back(), 0) << "silence after the crash";
  std::vector<float> more(64, 1.0f);
  // The crash stays in force: later renders, in either sample type, report it again and write
  // silence until a new start.
  EXPECT_EQ(sndhr_render_float(t.tune, more.data(), 32), SNDHR_CRASHED);
  EXPECT_EQ(more[0], 0.0f);
  // The handle is still good: another subtune plays.
  ASSERT_EQ(sndhr_start(t.tune, 1), SNDHR_OK);
  EXPECT_EQ(sndhr_render_s16(t.tune, out.data(), 4410), SNDHR_OK);
}

// The trace tune's PLAY call n writes n + r to each register r up to 12, and n to register 13
// when n is a multiple of 4.
TEST(SndhRender, TheRegisterTraceHasOneRecordPerPlayCall) {
  // Declared before the handle, so it outlives the tune that holds a pointer to it.
  std::vector<sndhr_registers> records;
  // Captures nothing, so it converts to a plain C function pointer; the vector comes in through
  // the user pointer instead.
  const sndhr_register_trace keep = [](void* user, const sndhr_registers* r) {
    static_cast<std::vector<sndhr_registers>*>(user)->push_back(*r);
  };
  EXPECT_EQ(sndhr_set_register_trace(nullptr, keep, &records), SNDHR_BAD_ARGUMENT);
  EXPECT_EQ(sndhr_flush_register_trace(nullptr), SNDHR_BAD_ARGUMENT);
  Opened t(trace_tune);
  ASSERT_EQ(sndhr_set_register_trace(t.tune, keep, &records), SNDHR_OK);
  EXPECT_EQ(sndhr_flush_register_trace(t.tune), SNDHR_NOT_STARTED);
  std::vector<std::int16_t> s(44100 * 2);
  for (int round = 0; round < 2; ++round) {  // a new start counts afresh
    records.clear();
    ASSERT_EQ(sndhr_start(t.tune, 1), SNDHR_OK);
    ASSERT_EQ(sndhr_render_s16(t.tune, s.data(), 44100), SNDHR_OK);
    // The 50th call has returned, but only the 51st would have taken its record.
    EXPECT_EQ(records.size(), 49u);
    ASSERT_EQ(sndhr_flush_register_trace(t.tune), SNDHR_OK);
    ASSERT_EQ(sndhr_flush_register_trace(t.tune), SNDHR_OK);  // nothing more to give
    ASSERT_EQ(records.size(), 50u);
    // Calls count from 1, so record n - 1 belongs to call n. Register 8 keeps five bits: call 30
    // writes 38 and reads back 6. The envelope flag tells whether register 13 was written during
    // that call: 1 for call 4, 0 for call 5.
    for (std::uint64_t n = 1; n <= records.size(); ++n) {
      const sndhr_registers& r = records[n - 1];
      EXPECT_EQ(r.call, n);
      EXPECT_EQ(r.value[0], n & 0xFF);
      EXPECT_EQ(r.value[8], (n + 8) & 0x1F);
      EXPECT_EQ(r.envelope_written, n % 4 == 0 ? 1 : 0) << n;
    }
  }
  // Once stopped, rendering records nothing.
  records.clear();
  ASSERT_EQ(sndhr_set_register_trace(t.tune, nullptr, nullptr), SNDHR_OK);
  ASSERT_EQ(sndhr_render_s16(t.tune, s.data(), 4410), SNDHR_OK);
  ASSERT_EQ(sndhr_flush_register_trace(t.tune), SNDHR_OK);
  EXPECT_TRUE(records.empty());
}

TEST(SndhRender, PackedTunesOpenLikeAnyOther) {
  Opened t(packed_tune);
  // Subtune 0 asks for the tune's default one.
  ASSERT_EQ(sndhr_start(t.tune, 0), SNDHR_OK);
  std::vector<std::int16_t> s(44100 * 2);
  ASSERT_EQ(sndhr_render_s16(t.tune, s.data(), 44100), SNDHR_OK);
  EXPECT_GT(rms(s), 100);
  EXPECT_STREQ(sndhr_version(), DEMO_VERSION);
}

}  // namespace
