// sndh2wav's FLAC and Ogg files, read back with libsndfile as other programs would.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "sndh2wav_fixture.h"
#include "tune_builder.h"

namespace {

using namespace tools_test;

// What libsndfile reports of one file. ok stays false when the file cannot be opened or gives
// fewer frames than its header promises.
struct SoundFile {
  bool ok = false;
  int format = 0;
  int rate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;
  std::string title, artist, date, track, comment;
};

SoundFile read_sound_file(const std::string& path) {
  SoundFile f;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return f;
  f.format = info.format;
  f.rate = info.samplerate;
  f.channels = info.channels;
  f.samples.resize(size_t(info.frames) * size_t(info.channels));
  // sf_readf_short counts in frames, one sample per channel, while the buffer is sized in samples:
  // 0.5 s of stereo at 44100 Hz is 22050 frames and 44100 samples.
  f.ok = sf_readf_short(file, f.samples.data(), info.frames) == info.frames;
  auto text = [&](int id) {
    // A tag the file lacks comes back as null, which std::string must not be built from. The text
    // is copied because libsndfile's strings go with the file at sf_close.
    const char* s = sf_get_string(file, id);
    return std::string(s ? s : "");
  };
  f.title = text(SF_STR_TITLE);
  f.artist = text(SF_STR_ARTIST);
  f.date = text(SF_STR_DATE);
  f.track = text(SF_STR_TRACKNUMBER);
  f.comment = text(SF_STR_COMMENT);
  sf_close(file);
  return f;
}

TEST_F(Sndh2wav, FlacAndOggByExtensionOrFormatWithTags) {
  ASSERT_EQ(run({plain_tune, path("ref.wav"), "-s", "1", "-t", "0.5"}).exit_code, 0);
  const Wav ref = wav("ref.wav");
  struct Case {
    std::vector<std::string> args;
    std::string file;
    int format;
    int rate;
  };
  // args[0] is the output's name, put into the scratch folder below; the rest are options added
  // after the common ones. The cases include an extension in capitals and a --format that
  // overrules the name's .wav.
  const std::vector<Case> cases = {
      {{"o.flac"}, "o.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
      {{"o.OGG"}, "o.OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
      {{"o.opus"}, "o.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},  // Opus's own rate
      {{"o.wav", "--format", "flac"}, "o.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
      {{"o.sound", "--format", "opus", "--rate", "24000", "--mono"}, "o.sound", SF_FORMAT_OGG | SF_FORMAT_OPUS, 24000},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {plain_tune, path(c.args[0]), "-s", "1", "-t", "0.5"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const ToolRun r = run(args);
    ASSERT_EQ(r.exit_code, 0) << c.file << ": " << r.err;
    const SoundFile f = read_sound_file(path(c.file));
    ASSERT_TRUE(f.ok) << c.file;
    EXPECT_EQ(f.format, c.format) << c.file;
    EXPECT_EQ(f.rate, c.rate) << c.file;
    // Samples over channels gives frames, and half a second is rate / 2 of them. The margin of
    // rate / 100 is 10 ms: 12000 give or take 240 at 24000 Hz.
    EXPECT_NEAR(double(f.samples.size()) / f.channels, c.rate / 2.0, c.rate / 100.0) << c.file;
    EXPECT_EQ(f.title, "Player test tones") << c.file;
    EXPECT_EQ(f.artist, "Demo menu team") << c.file;
    EXPECT_EQ(f.date, "2024") << c.file;
    EXPECT_EQ(f.comment, "subtune 1 of 8") << c.file;
    if (c.format == (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)) {
      EXPECT_EQ(f.samples, ref.samples) << "FLAC is lossless";
      EXPECT_EQ(f.track, "1");
    }
  }
  // --all numbers files in the format's own extension.
  ASSERT_EQ(run({"--all", write("three.sndh", TuneBuilder().text("##03").words("TIME", {1, 1, 1}).done()),
                 path("set.flac"), "-t", "0.1"})
                .exit_code,
            5);
  // The exit code 5 reports silent subtunes, yet each file is still written and can be read in
  // full.
  for (const char* name : {"set-01.flac", "set-02.flac", "set-03.flac"})
    EXPECT_TRUE(read_sound_file(path(name)).ok) << name;
}

TEST_F(Sndh2wav, FlacFailureOnAFullDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The device's name has no extension, so --format has to choose FLAC.
  const ToolRun r = run({plain_tune, "/dev/full", "--format", "flac", "-t", "1"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("/dev/full: cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
}

}  // namespace
