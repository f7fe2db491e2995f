// The tools' shared parts: sndh2wav's command line, header text, lengths, files, WAV streaming.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"
#include "player/sndh.h"
#include "run_tool.h"
#include "scratch_dir.h"
#include "sndh2wav_options.h"
#include "tune_builder.h"
#include "tune_file.h"
#include "tune_info_text.h"
#include "tune_length.h"
#include "wav_reader.h"
#include "wav_stream.h"

namespace {

using namespace tools;
using tools_test::TuneBuilder;

// Tests the code the command-line tools share, from arguments to finished WAV bytes. Option tests
// go through parse(), which puts a program name in front and passes pointers into its own copy of
// the strings. Tests of header text and lengths build a tune with TuneBuilder and read it through
// header(), while file and stream tests work in the fixture's dir_ and read back what was written.
// The parser, file reader and streams report failure as text, with an empty string for success.
Sndh2wavCommand parse(std::vector<std::string> args) {
  args.insert(args.begin(), "sndh2wav");
  std::vector<char*> argv;
  // Pointers are taken only after the insert above, which moves the strings and would leave
  // earlier pointers dangling.
  for (std::string& a : args) argv.push_back(a.data());
  return parse_sndh2wav_options(argv);
}

TEST(Sndh2wavOptions, EveryOptionLongAndShortBeforeOrAfterTheFiles) {
  const Sndh2wavCommand c = parse({"in.sndh", "--subsong", "3", "out.wav", "-t", "12.5", "--fade=2", "-r", "22050",
                                   "--mute", "a,DMA", "-m", "b", "--mono", "--ym-trace", "t.txt"});
  ASSERT_EQ(c.error, "");
  const Sndh2wavOptions& o = c.options;
  EXPECT_EQ(o.in, "in.sndh");
  EXPECT_EQ(o.out, "out.wav");
  EXPECT_EQ(o.subsong, 3);
  EXPECT_DOUBLE_EQ(o.seconds, 12.5);
  EXPECT_DOUBLE_EQ(o.fade, 2);
  EXPECT_EQ(o.rate, 22050u);
  // Repeated mute options add up: a and DMA come from the first, b from the second.
  EXPECT_EQ(o.mute, mute_a | mute_b | mute_dma);
  EXPECT_TRUE(o.mono);
  EXPECT_EQ(o.ym_trace, "t.txt");
  EXPECT_FALSE(o.all);

  // With just the two files given, subsong and seconds stay 0, and tune_length() treats 0 seconds
  // as no request.
  const Sndh2wavOptions d = parse({"a", "b"}).options;
  EXPECT_EQ(d.subsong, 0);
  EXPECT_EQ(d.seconds, 0);
  EXPECT_EQ(d.rate, 44100u);
  EXPECT_FALSE(d.mono);
  EXPECT_EQ(d.mute, 0u);
  EXPECT_EQ(d.ym_trace, "");

  EXPECT_TRUE(parse({"--help"}).options.help);
  // Asking for help does not hide a bad option that follows it.
  EXPECT_TRUE(parse({"-h", "--bogus-after-help-is-still-bad"}).error.size() > 0);
  const Sndh2wavCommand info = parse({"-i", "x.sndh"});
  EXPECT_EQ(info.error, "");
  EXPECT_TRUE(info.options.info);
  EXPECT_TRUE(parse({"--all", "x", "y"}).options.all);
}

TEST(Sndh2wavOptions, ValuesAtTheirLimitsAndJustPast) {
  struct Case {
    std::vector<std::string> args;
    bool good;
  };
  // Accepted ranges, ends included: subsong 0 to 99, rate 8000 to 96000. Seconds must be above 0
  // and at most 3600, while a fade of 0 is fine. Numbers must be used up whole, so 3x fails.
  const std::vector<Case> cases = {
      {{"-s", "1"}, true},      {{"-s", "99"}, true},       {{"-s", "0"}, true},         {{"-s", "100"}, false},
      {{"-s", "abc"}, false},   {{"-s", "3x"}, false},      {{"-s", ""}, false},         {{"-s", "-1"}, false},
      {{"-t", "3600"}, true},   {{"-t", "3600.01"}, false}, {{"-t", "0"}, false},        {{"-t", "0.001"}, true},
      {{"-t", "nan"}, false},   {{"-t", "inf"}, false},     {{"-f", "0"}, true},         {{"-f", "-1"}, false},
      {{"-f", "3601"}, false},  {{"-r", "8000"}, true},     {{"-r", "7999"}, false},     {{"-r", "96000"}, true},
      {{"-r", "96001"}, false}, {{"-r", "44100.5"}, false}, {{"-m", "a,b,c,dma"}, true}, {{"-m", "d"}, false},
      {{"-m", "a,"}, false},    {{"-m", ""}, false},        {{"--mute=ym"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Both file names are supplied, so an error can only come from the option under test.
    args.insert(args.end(), {"in", "out"});
    const Sndh2wavCommand r = parse(args);
    // The --mute=ym row has a single argument, hence the size check before args[1] is printed.
    EXPECT_EQ(r.error.empty(), c.good) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << r.error;
  }
}

TEST(Sndh2wavOptions, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Values quoted in a message are made printable and short: control characters turn into question
  // marks and a very long value is cut and ended with dots. In the --in row the option itself
  // passes and the empty file name is refused.
  const std::vector<Case> cases = {
      {{"in", "out", "--bogus"}, "unknown option '--bogus'"},
      {{"in", "out", "-x"}, "unknown option '-x'"},
      {{"in", "out", "--seconds"}, "option '--seconds' needs a value"},
      {{"in"}, "two files"},
      {{"in", "out", "more"}, "two files"},
      {{}, "two files"},
      {{"--info"}, "exactly one file"},
      {{"--info", "a", "b"}, "exactly one file"},
      {{"--all", "--subsong", "2", "in", "out"}, "exclude each other"},
      {{"--all", "--ym-trace", "t", "in", "out"}, "not with --all or --info"},
      {{"--info", "--ym-trace", "t", "in"}, "not with --all or --info"},
      {{"--ym-trace=", "in", "out"}, "--ym-trace wants a file name"},
      {{"--subsong", "abc", "in", "out"}, "not 'abc'"},
      {{"--rate", "4\n4\r100", "in", "out"}, "not '4?4?100'"},
      {{"--fade", std::string(100, '9'), "in", "out"}, "not '9999999999999999999999999999999999999999...'"},
      {{"in", "out", "--\n"}, "unknown option '--?'"},
      {{"--in", ""}, "must not be empty"},
      {{"", "out"}, "must not be empty"},
  };
  for (const Case& c : cases) {
    const Sndh2wavCommand r = parse(c.args);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
  }
}

TEST(Sndh2wavOptions, ParsesTheSameTwiceInARow) {
  // getopt keeps global state between calls; each parse starts over.
  for (int i = 0; i < 2; ++i) {
    // The failing parse goes first so that the good one must not inherit its scanning position;
    // the second round also covers starting after a success.
    const Sndh2wavCommand c = parse({"--bogus"});
    EXPECT_NE(c.error, "");
    const Sndh2wavCommand good = parse({"-s", "2", "a", "b"});
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.options.subsong, 2);
  }
}

TEST(MuteList, NamesInAnyCase) {
  EXPECT_EQ(parse_mute_list("A"), mute_a);
  EXPECT_EQ(parse_mute_list("c,B"), mute_b | mute_c);
  EXPECT_EQ(parse_mute_list("DmA"), mute_dma);
  // Naming a channel twice sets the same bit again and is no error.
  EXPECT_EQ(parse_mute_list("a,a"), mute_a);
  // Only a comma separates names, and an empty name makes the whole list fail.
  EXPECT_FALSE(parse_mute_list("a b"));
  EXPECT_FALSE(parse_mute_list(",a"));
}

// A header that cannot be read fails the test but still yields an empty SndhInfo, so the caller
// runs on to its own checks.
player::SndhInfo header(const std::vector<std::uint8_t>& bytes) {
  auto r = player::read_sndh_header(bytes);
  EXPECT_TRUE(r) << r.error;
  return r.value.value_or(player::SndhInfo{});
}

TEST(TuneInfoText, EveryTagOfAFullHeader) {
  // Subtune 1 has no frame count, so TIME 90 gives 1:30. Subtune 2 has 300 frames, which at the
  // 150 Hz of TA150 last 2 seconds. The !#SN words are all 0, yet the names are expected in the
  // order they are stored, and the empty third name leaves nothing after TIME 5.
  const std::vector<std::uint8_t> tune = TuneBuilder()
                                             .z("TITL"
                                                "Caf\x82 Tune")  // the ST's e acute
                                             .z("COMMSomeone")
                                             .z("RIPPA Ripper")
                                             .z("CONVA Converter")
                                             .z("YEAR1989")
                                             .text("##03")
                                             .text("!#02")
                                             .z("TA150")
                                             .z("FLAG~abeyq")
                                             .words("TIME", {90, 0, 5})
                                             .longs("FRMS", {0, 300, 0})
                                             .words("!#SN", {0, 0, 0})
                                             .z("Intro")
                                             .z("Main")
                                             .z("")
                                             .done();
  const std::string text = tune_info_text(header(tune));
  for (const char* want : {"Title:      Caf\xc3\xa9 Tune\n", "Composer:   Someone\n", "Ripper:     A Ripper\n",
                           "Converter:  A Converter\n", "Year:       1989\n", "Replay:     timer A, 150 Hz\n",
                           "Flags:      ~abeyq (MFP timer A, MFP timer B, STE DMA sound, YM2149, unknown 'q')\n",
                           "Subtunes:   3 (default 2)\n", "   1      1:30  FRMS 0  TIME 90  Intro\n",
                           "   2      0:02  FRMS 300  TIME 0  Main\n", "   3      0:05  FRMS 0  TIME 5\n"})
    EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\nin:\n" << text;
}

TEST(TuneInfoText, EmptyHeaderSaysNoneAndTheDefaults) {
  const std::string text = tune_info_text(header(TuneBuilder().done()));
  EXPECT_NE(text.find("Title:      (none)\n"), std::string::npos);
  EXPECT_NE(text.find("Replay:     timer C, 50 Hz\n"), std::string::npos);
  EXPECT_NE(text.find("Subtunes:   1 (default 1)\n   1     --:--\n"), std::string::npos) << text;
}

TEST(ClockText, MinutesHoursAndUnknown) {
  EXPECT_EQ(clock_text(0), "--:--");
  EXPECT_EQ(clock_text(-3), "--:--");
  // Fractions of a second are dropped, not rounded.
  EXPECT_EQ(clock_text(59.9), "0:59");
  EXPECT_EQ(clock_text(61), "1:01");
  EXPECT_EQ(clock_text(3600), "1:00:00");
  // The largest 32-bit frame count at 50 Hz is 85899345.9 seconds: 23860 hours and 3345 seconds,
  // which is 55:45.
  EXPECT_EQ(clock_text(4294967295.0 / 50), "23860:55:45");
}

TEST(TuneLength, AskedThenTaggedThenFallbackAndHostileTagsCapped) {
  const player::SndhInfo endless_frames = header(TuneBuilder().longs("FRMS", {0xFFFFFFFF}).done());
  const player::SndhInfo long_time = header(TuneBuilder().words("TIME", {65535}).done());
  const player::SndhInfo tagged = header(TuneBuilder().words("TIME", {42}).done());
  const player::SndhInfo untagged = header(TuneBuilder().done());

  // Both tags ask for more than max_seconds, one in frames and one in seconds, so each must come
  // back cut to it and marked as capped.
  for (const player::SndhInfo* info : {&endless_frames, &long_time}) {
    const TuneLength l = tune_length(*info, 1, 0, 60);
    EXPECT_EQ(l.seconds, max_seconds);
    EXPECT_TRUE(l.capped);
  }
  // A requested length wins over the tag, and as 7 seconds is within the limit nothing counts as
  // capped.
  EXPECT_EQ(tune_length(long_time, 1, 7, 60).seconds, 7);
  EXPECT_FALSE(tune_length(long_time, 1, 7, 60).capped);
  EXPECT_EQ(tune_length(tagged, 1, 0, 60).seconds, 42);
  EXPECT_TRUE(tune_length(tagged, 1, 0, 60).tagged);
  EXPECT_EQ(tune_length(untagged, 1, 0, 60).seconds, 60);
  // With no request, tag or fallback the length stays 0.
  EXPECT_EQ(tune_length(untagged, 1, 0, 0).seconds, 0);
  EXPECT_FALSE(tune_length(untagged, 1, 0, 60).tagged);
}

using TuneFileTest = tools_test::ScratchDirTest;

TEST_F(TuneFileTest, ReadsAFileAndRefusesWhatIsNoFile) {
  const std::string path = dir_ + "/tune.sndh";
  // The temporary stream closes at the end of this statement, so all 12 bytes are on disk before
  // the read.
  std::ofstream(path, std::ios::binary) << "0123456789ab";
  const TuneFile good = read_tune_file(path);
  EXPECT_EQ(good.error, "");
  EXPECT_EQ(good.bytes.size(), 12u);

  EXPECT_EQ(read_tune_file(dir_).error, "is a directory");
  EXPECT_NE(read_tune_file(dir_ + "/missing").error, "");
  EXPECT_FALSE(read_tune_file(dir_ + "/missing").too_large);

  // The cap and one byte past it (a sparse file: nothing is really written).
  const std::string big = dir_ + "/big";
  // Creates the empty file that resize_file() needs. With parentheses instead of braces this would
  // declare a new variable named big.
  std::ofstream{big};
  for (const size_t size : {max_tune_file, max_tune_file + 1}) {
    std::filesystem::resize_file(big, size);
    const TuneFile f = read_tune_file(big);
    EXPECT_EQ(f.too_large, size > max_tune_file);
    EXPECT_EQ(f.error.empty(), size <= max_tune_file) << f.error;
    // A file over the cap yields no bytes at all, not a truncated tune.
    EXPECT_EQ(f.bytes.size(), size <= max_tune_file ? size : 0);
  }
}

using WavStreamTest = tools_test::ScratchDirTest;

// Deleter for the owning pointers below; unique_ptr does not call it for null, so a failed fopen
// never reaches fclose.
struct ClosedFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

TEST_F(WavStreamTest, SizesAreRightWhetherTheStreamSeeksOrNot) {
  // 1008 frames written; the header announced `expected` frames up front.
  struct Case {
    bool seekable;
    std::uint64_t expected;
    std::uint32_t data_frames;  // what the finished file must hold
    bool open_ended;
  };
  // A seekable stream ends with the true count whatever was announced. Otherwise the header has
  // already gone out, so 2000 announced frames need 992 silent ones after the 1008 written, and 0
  // announced leaves the sizes open.
  const std::vector<Case> cases = {
      {true, 1008, 1008, false},  {true, 2000, 1008, false},  {true, 0, 1008, false},
      {false, 1008, 1008, false}, {false, 2000, 2000, false},  // padded with silence
      {false, 0, 1008, true},
  };
  for (const int channels : {1, 2}) {
    for (const Case& c : cases) {
      const std::string path = dir_ + "/out.wav";
      std::unique_ptr<std::FILE, ClosedFile> file(std::fopen(path.c_str(), "wb"));
      WavStream wav(file.get(), c.seekable, 22050, channels, c.expected);
      ASSERT_EQ(wav.error(), "");
      std::vector<std::int16_t> all;
      std::int16_t next = -300;
      // The chunks add up to 1008 frames, and the empty first one must do no harm.
      for (const size_t chunk : {size_t(0), size_t(2), size_t(1000), size_t(6)}) {
        std::vector<std::int16_t> part(chunk * size_t(channels));
        // Samples count up from -300, so a lost, repeated or swapped one shows, as does a wrong
        // sign.
        for (std::int16_t& s : part) s = next++;
        all.insert(all.end(), part.begin(), part.end());
        wav.write(part);
      }
      EXPECT_EQ(wav.frames(), 1008u);
      ASSERT_TRUE(wav.finish()) << wav.error();
      // Closing flushes the file before it is read back, and must come after finish(), which still
      // needs it open.
      file.reset();
      std::string bytes = tools_test::slurp(path);
      if (c.open_ended) {
        EXPECT_EQ(tools_test::le(bytes, 4, 4), 0xFFFFFFFFu);
        EXPECT_EQ(tools_test::le(bytes, 40, 4), 0xFFFFFFFFu);
        // The reader's check wants real sizes: put them in to read the rest.
        const std::uint32_t data = std::uint32_t(bytes.size() - 44);
        for (int i = 0; i < 4; ++i) {
          // The RIFF size leaves out its own first 8 bytes, so it is the data plus 44 - 8 = 36:
          // 2016 data bytes in mono give 2052. Both sizes are stored low byte first.
          bytes[size_t(4 + i)] = char((data + 36) >> (8 * i));
          bytes[size_t(40 + i)] = char(data >> (8 * i));
        }
      }
      const tools_test::Wav w = tools_test::parse_wav(bytes);
      ASSERT_TRUE(w.ok) << c.seekable << " " << c.expected;
      EXPECT_EQ(w.format, 1);
      EXPECT_EQ(w.channels, channels);
      EXPECT_EQ(w.rate, 22050u);
      EXPECT_EQ(w.block, 2 * channels);
      EXPECT_EQ(w.byte_rate, 22050u * 2 * std::uint32_t(channels));
      EXPECT_EQ(w.bits, 16);
      // parse_wav() checks only the data size against the file, so the RIFF size is checked here.
      EXPECT_EQ(w.riff_size, w.file_size - 8);
      // Adds the expected silence in the padded case; in the others the length is already right.
      all.resize(size_t(c.data_frames) * size_t(channels), 0);
      EXPECT_EQ(w.samples, all) << c.seekable << " " << c.expected;
    }
  }
}

TEST_F(WavStreamTest, AMissingFolderIsAnError) {
  // The constructor does not create missing folders; the failure shows up in error().
  const OutputFile in_missing_dir(dir_ + "/no/such/dir.wav");
  EXPECT_NE(in_missing_dir.error().find("No such file"), std::string::npos) << in_missing_dir.error();
}

TEST(WavStream, AFullDeviceFailsTheStream) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // This device opens normally, but writing to it fails as if the disk were full.
  std::unique_ptr<std::FILE, ClosedFile> device(std::fopen("/dev/full", "wb"));
  ASSERT_TRUE(device);
  WavStream full(device.get(), false, 44100, 2, 1 << 16);
  // These are 32768 stereo frames, half of the 65536 announced.
  std::vector<std::int16_t> lots(1 << 16);
  full.write(lots);
  // Buffering can hide a failed write for a while, so the result is asked for only after finish().
  EXPECT_FALSE(full.finish());
  EXPECT_NE(full.error(), "");
}

}  // namespace
