// sndh2wav run as a user would: options, exit codes and messages, and the WAV files it writes.
// What only one system has is in sndh2wav_posix_test.cpp and sndh2wav_windows_test.cpp; FLAC and
// Ogg, read back with libsndfile, in sndh2wav_sndfile_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sndh2wav_fixture.h"
#include "tune_builder.h"

namespace {

using namespace tools_test;

TEST_F(Sndh2wav, HelpListsTheOptionsAndExitCodes) {
  const ToolRun r = run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  for (const char* want : {"--info", "--subsong", "--all", "--seconds", "--fade", "--rate", "--mute", "--mono",
                           "--ym-trace", "CALL R0 R1 ... R13 E", "Exit codes", "  4  the tune crashed"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want;
  EXPECT_EQ(r.err, "");
}

TEST_F(Sndh2wav, InfoPrintsTheTagsAndRendersNothing) {
  for (const std::string& tune : {plain_tune, packed_tune}) {
    const ToolRun r = run({"--info", tune});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Title:      "), std::string::npos);
    EXPECT_NE(r.out.find("Subtunes:   "), std::string::npos);
  }
  const ToolRun r = run({"-i", plain_tune});
  EXPECT_NE(r.out.find("Title:      Player test tones\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Subtunes:   8 (default 2)\n"), std::string::npos);
  EXPECT_NE(r.out.find("   5     --:--  TIME 0\n"), std::string::npos);
}

TEST_F(Sndh2wav, EachFailureHasItsExitCodeAndOneLine) {
  std::ofstream(path("text.txt")) << "not a tune at all, just some words\n";
  const std::string packed = slurp(packed_tune);
  std::ofstream(path("cut.ice"), std::ios::binary) << packed.substr(0, packed.size() / 2);
  const std::string silent = write("silent.sndh", TuneBuilder().z("TITLSilence").done());
  std::filesystem::create_directory(path("adir"));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{path("adir"), path("o.wav")}, 1, "is a directory"},
      {{path("missing.sndh"), path("o.wav")}, 1, "No such file"},
      {{plain_tune, path("no/such/dir/o.wav"), "-t", "0.1"}, 1, "cannot create"},
      {{plain_tune, path("o.wav"), "-t", "0.1", "--ym-trace", path("no/such/dir/t.txt")}, 1, "t.txt: cannot create"},
      {{path("text.txt"), path("o.wav")}, 3, "not a tune"},
      {{path("cut.ice"), path("o.wav")}, 3, "not a tune"},
      {{plain_tune, path("o.wav"), "--bogus"}, 2, "unknown option '--bogus'"},
      {{plain_tune, path("o.wav"), "--subsong", "abc"}, 2, "not 'abc'"},
      {{plain_tune, path("o.wav"), "--subsong", "9"}, 2, "has subtunes 1 to 8"},
      {{plain_tune}, 2, "two files"},
      {{plain_tune, path("o.wav"), "--subsong", "5"}, 4, "subtune 5: the tune's INIT did not return"},
      {{plain_tune, path("o.wav"), "--subsong", "6"}, 4, "PLAY did not return"},
      {{plain_tune, path("o.wav"), "--subsong", "7"},
       4,
       "the tune's code crashed: illegal instruction (vector 4): the instruction $4AFC at $"},
      {{silent, path("o.wav"), "-t", "0.5"}, 5, "never made a sound"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[0] << " " << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST_F(Sndh2wav, ACrashInPlayKeepsWhatPlayedBeforeAndNoMore) {
  // Subtune 6's PLAY loops: the player stops it after its budget of one emulated second.
  const ToolRun r = run({plain_tune, path("o.wav"), "--subsong", "6", "--seconds", "5"});
  EXPECT_EQ(r.exit_code, 4);
  const Wav w = wav("o.wav");
  ASSERT_TRUE(w.ok);
  EXPECT_LT(w.samples.size(), size_t(2 * 44100 * 2));
}

// The trace tune's PLAY call n writes n + r to each register r up to 12, and n to register 13
// when n is a multiple of 4: each record holds those values as the chip keeps them.
TEST_F(Sndh2wav, YmTraceHoldsTheRegistersEachPlayCallLeft) {
  const ToolRun r = run({trace_tune, path("o.wav"), "-t", "1", "--ym-trace", path("t.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream text(slurp(path("t.txt")));
  std::string line;
  ASSERT_TRUE(std::getline(text, line));
  EXPECT_EQ(line.rfind("# ", 0), 0u) << line;
  constexpr std::array<unsigned, 14> kept = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                             0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F};
  unsigned n = 0;
  unsigned envelope = 0;  // as TOS left it, until the first write
  while (std::getline(text, line)) {
    ++n;
    const bool written = n % 4 == 0;
    if (written) envelope = n & kept[13];
    char want[64];
    int at = std::snprintf(want, sizeof want, "%u", n);
    for (unsigned reg = 0; reg < 13; ++reg)
      at += std::snprintf(want + at, sizeof want - size_t(at), " %02X", (n + reg) & kept[reg]);
    std::snprintf(want + at, sizeof want - size_t(at), " %02X %c", envelope, written ? 'E' : '-');
    ASSERT_EQ(line, want);
  }
  // A second of calls at 50 Hz, each with its record: the last one's taken as the render ends.
  EXPECT_EQ(n, 50u);
}

TEST_F(Sndh2wav, LengthFromTheTagsUnlessAsked) {
  // Subtune 1 is tagged 2 s.
  ASSERT_EQ(run({plain_tune, path("tagged.wav"), "-s", "1"}).exit_code, 0);
  ASSERT_EQ(run({plain_tune, path("asked.wav"), "-s", "1", "--seconds", "0.25"}).exit_code, 0);
  const Wav tagged = wav("tagged.wav"), asked = wav("asked.wav");
  ASSERT_TRUE(tagged.ok && asked.ok);
  EXPECT_EQ(tagged.samples.size(), size_t(2 * 44100 * 2));
  EXPECT_EQ(asked.samples.size(), size_t(2 * 11025));
  EXPECT_TRUE(std::equal(asked.samples.begin(), asked.samples.end(), tagged.samples.begin()));
}

TEST_F(Sndh2wav, StereoByDefaultMonoOnRequestSameSound) {
  ASSERT_EQ(run({plain_tune, path("s.wav"), "-s", "1", "-t", "0.5"}).exit_code, 0);
  ASSERT_EQ(run({plain_tune, path("m.wav"), "-s", "1", "-t", "0.5", "--mono"}).exit_code, 0);
  const Wav s = wav("s.wav"), m = wav("m.wav");
  ASSERT_TRUE(s.ok && m.ok);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(m.channels, 1);
  ASSERT_EQ(s.samples.size(), 2 * m.samples.size());
  // The sound chip sits in the middle: both channels carry the mono signal.
  for (size_t i = 0; i < m.samples.size(); ++i) {
    ASSERT_EQ(s.samples[2 * i], m.samples[i]) << i;
    ASSERT_EQ(s.samples[2 * i + 1], m.samples[i]) << i;
  }
  EXPECT_GT(rms(m.samples, 0, m.samples.size()), 1000);
}

TEST_F(Sndh2wav, MuteSilencesExactlyTheSourcesNamed) {
  // Subtune 1 plays on sound chip channel A only, subtune 4 on DMA sound only.
  struct Case {
    std::string subsong, mute;
    bool silent;
  };
  const std::vector<Case> cases = {
      {"1", "A", true}, {"1", "b,c,dma", false}, {"4", "DMA", true}, {"4", "a,B,c", false}};
  for (const Case& c : cases) {
    ASSERT_EQ(run({plain_tune, path("open.wav"), "-s", c.subsong, "-t", "0.2"}).exit_code, 0);
    const ToolRun r = run({plain_tune, path("muted.wav"), "-s", c.subsong, "-t", "0.2", "--mute", c.mute});
    const Wav open = wav("open.wav"), muted = wav("muted.wav");
    ASSERT_TRUE(open.ok && muted.ok);
    EXPECT_EQ(r.exit_code, c.silent ? 5 : 0) << c.subsong << " " << c.mute;
    if (c.silent) {
      EXPECT_EQ(rms(muted.samples, 0, muted.samples.size()), 0) << c.subsong << " " << c.mute;
    } else {
      EXPECT_EQ(muted.samples, open.samples) << c.subsong << " " << c.mute;
    }
  }
}

// Rising crossings of the signal's mean, timed between the first and the last.
double frequency(const std::vector<std::int16_t>& s, std::uint32_t rate) {
  double mean = 0;
  for (std::int16_t v : s) mean += v;
  mean /= double(s.size());
  size_t first = 0, last = 0, count = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < mean && s[i] >= mean) {
      if (count++ == 0) first = i;
      last = i;
    }
  }
  return count < 2 ? 0 : double(count - 1) * rate / double(last - first);
}

TEST_F(Sndh2wav, RateSetsTheFileAndKeepsThePitch) {
  // Subtune 1: channel A at period 284, 441.31 Hz, for its first second.
  for (const std::uint32_t rate : {8000u, 22050u, 44100u, 96000u}) {
    ASSERT_EQ(
        run({plain_tune, path("r.wav"), "-s", "1", "-t", "0.5", "--mono", "--rate", std::to_string(rate)}).exit_code,
        0);
    const Wav w = wav("r.wav");
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, rate);
    EXPECT_EQ(w.byte_rate, rate * 2);
    EXPECT_EQ(w.samples.size(), rate / 2);
    EXPECT_NEAR(frequency(w.samples, rate), 441.31, 441.31 * 0.005) << rate;
  }
}

TEST_F(Sndh2wav, FadeIsALinearRampToSilenceOverTheLastSeconds) {
  // Subtune 1 holds one steady tone for its first second.
  ASSERT_EQ(run({plain_tune, path("plain.wav"), "-s", "1", "-t", "1", "--mono"}).exit_code, 0);
  ASSERT_EQ(run({plain_tune, path("faded.wav"), "-s", "1", "-t", "1", "--mono", "--fade", "0.5"}).exit_code, 0);
  const Wav plain = wav("plain.wav"), faded = wav("faded.wav");
  ASSERT_TRUE(plain.ok && faded.ok);
  ASSERT_EQ(plain.samples.size(), 44100u);
  ASSERT_EQ(faded.samples.size(), 44100u);
  EXPECT_TRUE(std::equal(plain.samples.begin(), plain.samples.begin() + 22050, faded.samples.begin()));
  // Each tenth of the fade keeps the share of the level its middle's gain says.
  for (int part = 0; part < 10; ++part) {
    const size_t from = 22050 + size_t(part) * 2205, to = from + 2205;
    const double gain = 1.0 - (part + 0.5) / 10;
    EXPECT_NEAR(rms(faded.samples, from, to) / rms(plain.samples, from, to), gain, 0.01) << part;
  }
  EXPECT_LE(std::abs(faded.samples.back()), 1);
}

TEST_F(Sndh2wav, AllWritesOneNumberedFilePerSubtune) {
  // Tagged one second each: a silent subtune is listened to over its own length, kept short.
  const std::vector<std::uint8_t> three = TuneBuilder().text("##03").words("TIME", {1, 1, 1}).done();
  const ToolRun r = run({"--all", write("three.sndh", three), path("set"), "-t", "0.1"});
  EXPECT_EQ(r.exit_code, 5) << "silent subtunes are reported: " << r.err;
  for (const char* name : {"set-01.wav", "set-02.wav", "set-03.wav"}) EXPECT_TRUE(wav(name).ok) << name;
  EXPECT_FALSE(std::filesystem::exists(path("set-04.wav")));

  // The test tune: a subtune that cannot start leaves no file, the others are written, and the
  // crash is what the exit code tells.
  const ToolRun t = run({plain_tune, path("tune.WAV"), "--all", "-t", "0.1"});
  EXPECT_EQ(t.exit_code, 4);
  for (int n = 1; n <= 8; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "tune-%02d.wav", n);
    EXPECT_EQ(std::filesystem::exists(path(name)), n != 5) << name;
  }
}

TEST_F(Sndh2wav, CutTunesEndWithOneLineOrPlay) {
  for (const std::string& tune : {plain_tune, packed_tune}) {
    const std::string whole = slurp(tune);
    for (int part = 1; part < 8; ++part) {
      const size_t keep = whole.size() * size_t(part) / 8;
      std::ofstream(path("cut"), std::ios::binary) << whole.substr(0, keep);
      const ToolRun r = run({path("cut"), path("o.wav"), "-t", "0.05", "-s", "1"});
      EXPECT_EQ(r.signal, 0) << tune << " cut at " << keep;
      EXPECT_TRUE(r.exit_code == 0 || (r.exit_code >= 2 && r.exit_code <= 5)) << r.exit_code << " " << r.err;
      if (r.exit_code != 0) {
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      }
    }
  }
}

TEST_F(Sndh2wav, PackedTuneRendersLikeAnyOther) {
  const ToolRun r = run({packed_tune, path("menu.wav"), "-t", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const Wav w = wav("menu.wav");
  ASSERT_TRUE(w.ok);
  EXPECT_GT(rms(w.samples, 0, w.samples.size()), 100);
}

// A tune whose PLAY stays silent for its first 60 calls (1.2 s), then starts a tone on channel A.
std::vector<std::uint8_t> late_tune() {
  // Tagged 3 s long: a silent render of it is listened to up to there, and no further.
  std::vector<std::uint8_t> t = TuneBuilder().z("TITLLate").words("TIME", {3}).done();
  const size_t code = t.size();
  // PLAY's slot branches to the code below: bra.w code
  t[8] = 0x60;
  t[9] = 0x00;
  t[10] = std::uint8_t((code - 10) >> 8);
  t[11] = std::uint8_t(code - 10);
  const std::vector<std::uint16_t> play = {
      0x41FA, 0x0024,                                  // lea counter(pc),a0
      0x5250,                                          // addq.w #1,(a0)
      0x0C50, 0x003C,                                  // cmpi.w #60,(a0)
      0x6518,                                          // bcs.s out
      0x11FC, 0x0007, 0x8800, 0x11FC, 0x00FE, 0x8802,  // mixer: tone A only
      0x11FC, 0x0008, 0x8800, 0x11FC, 0x000F, 0x8802,  // level A 15
      0x4E75,                                          // out: rts
      0x0000,                                          // counter
  };
  for (std::uint16_t w : play) {
    t.push_back(std::uint8_t(w >> 8));
    t.push_back(std::uint8_t(w));
  }
  return t;
}

TEST_F(Sndh2wav, SilentOnlyWhenNoChannelNotMutedEverMadeASound) {
  const std::string late = write("late.sndh", late_tune());
  const std::string silent = write("silent.sndh", TuneBuilder().z("TITLSilence").words("TIME", {2}).done());
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{late, path("o.wav"), "-t", "2"}, 0, ""},
      {{late, path("o.wav"), "-t", "1"}, 0, ""},  // a silent start is not silence
      {{"--all", late, path("o.wav"), "-t", "1"}, 0, ""},
      {{late, path("o.wav"), "-t", "1", "--mute", "b,c,dma"}, 0, ""},
      {{late, path("o.wav"), "-t", "3", "--mute", "A"}, 5, "never made a sound on the channels not muted"},
      {{silent, path("o.wav"), "-t", "0.5"}, 5, "subtune 1 never made a sound\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[2] << " " << c.args.back() << ": " << r.err;
    if (c.says.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
  }
  // What the file holds is what was asked for: one silent second.
  ASSERT_EQ(run({late, path("o.wav"), "-t", "1"}).exit_code, 0);
  const Wav w = wav("o.wav");
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.samples.size(), 2u * 44100);
  EXPECT_EQ(rms(w.samples, 0, w.samples.size()), 0);
}

TEST_F(Sndh2wav, DashReadsStandardInputAndWritesStandardOutput) {
  const std::string tune = slurp(plain_tune);
  ASSERT_EQ(run({plain_tune, path("file.wav"), "-s", "1", "-t", "0.5"}).exit_code, 0);
  const Wav file = wav("file.wav");
  ASSERT_TRUE(file.ok);
  const ToolRun r = run_tool(SNDH2WAV, {"-", "-", "-s", "1", "-t", "0.5"}, dir_, tune);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const Wav piped = parse_wav(r.out);
  ASSERT_TRUE(piped.ok);
  EXPECT_EQ(piped.samples, file.samples);
  // The one human line goes to standard error.
  EXPECT_EQ(r.err.find("standard output: Player test tones - Demo menu team, subtune 1 of 8"), 0u) << r.err;
  const ToolRun to_file = run_tool(SNDH2WAV, {"-", path("in.wav"), "-s", "1", "-t", "0.5"}, dir_, tune);
  EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
  EXPECT_EQ(wav("in.wav").samples, file.samples);
}

TEST_F(Sndh2wav, FailureOnStandardStreams) {
  // A crash on a stream that cannot seek back: silence fills the size the header announced.
  const ToolRun crash = run({plain_tune, "-", "-s", "6", "-t", "3"});
  EXPECT_EQ(crash.exit_code, 4);
  EXPECT_NE(crash.err.find("the file holds what played before, then silence\n"), std::string::npos) << crash.err;
  const Wav w = parse_wav(crash.out);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.samples.size(), size_t(3 * 44100 * 2));
  EXPECT_EQ(rms(w.samples, 2 * 44100 * 2, w.samples.size()), 0);

  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"-", path("o.wav")}, "some words, no tune", 3, "sndh2wav: standard input: not a tune"},
      {{"-", path("o.wav")}, "", 3, "sndh2wav: standard input: not a tune"},
      {{"--all", plain_tune, "-"}, "", 2, "cannot write to standard output"},
      {{"--info", "-"}, "", 3, "sndh2wav: standard input: not a tune"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run_tool(SNDH2WAV, c.args, dir_, c.input);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Sndh2wav, FormatFailures) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{plain_tune, path("o.opus"), "--rate", "44100"}, 2, "Opus takes 8000, 12000, 16000, 24000 or 48000 Hz"},
      {{plain_tune, path("o.wav"), "--format", "mp3"}, 2, "--format wants wav, flac, ogg or opus, not 'mp3'"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
}

// Arguments reach the tool as they were typed, and name files as they are spelt, whatever the
// system's code page (Windows hands a program its arguments in it unless it asks for UTF-16).
TEST_F(Sndh2wav, NamesBeyondAsciiAndWithSpacesNameTheFiles) {
  const std::string in = path("T\xc3\xb6ne \xe2\x99\xaa.sndh"), out = path("\xc3\xa9t\xc3\xa9 1.wav");
  const auto native = [](const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  };
  std::filesystem::copy_file(plain_tune, native(in));
  const ToolRun r = run({in, out, "-s", "1", "-t", "0.1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind(out + ": Player test tones", 0), 0u) << r.out;
  std::ifstream written(native(out), std::ios::binary);
  EXPECT_TRUE(parse_wav({std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()}).ok);
  EXPECT_EQ(names_in(dir_).size(), 2u);
}

}  // namespace
