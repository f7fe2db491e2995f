// TOS calls on their own, against a recording stand-in for the rest of the machine: the calls the
// test tune does not make (port bits, interrupt channels, vectors, memory blocks, unknown
// functions) and Dosound's sound lists tick by tick.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "player/big_endian.h"
#include "player/mfp.h"
#include "player/tos.h"
#include "player/tos_rom_image.h"

namespace {

class FakeHost final : public player::TosHost {
 public:
  std::array<std::uint8_t, 16> psg{};
  std::array<std::uint8_t, player::Mfp::register_count> mfp{};
  std::vector<std::pair<int, std::uint8_t>> psg_writes;
  bool ended = false;

  std::uint8_t psg_read(int reg) override { return psg[size_t(reg)]; }
  void psg_write(int reg, std::uint8_t value) override {
    psg[size_t(reg)] = value;
    psg_writes.push_back({reg, value});
  }
  std::uint8_t mfp_read(int reg) override { return mfp[size_t(reg)]; }
  void mfp_write(int reg, std::uint8_t value) override { mfp[size_t(reg)] = value; }
  void end_program() override { ended = true; }
};

constexpr std::uint32_t args_at = 0x8000;
constexpr std::uint32_t heap_start = 0x10000;
constexpr std::uint32_t heap_end = 0x20000;

struct Fixture {
  std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x40000);
  player::Tos tos{ram};
  FakeHost host;
  Fixture() { tos.boot(heap_start, heap_end, 0x30000); }

  // A trap call with its function number and word/long arguments laid out as on the stack.
  struct Arg {
    std::uint32_t value;
    int bytes;
  };
  std::uint32_t call(int trap, int fn, std::initializer_list<Arg> args = {}) {
    player::put_be16(ram, args_at, std::uint16_t(fn));
    std::uint32_t at = args_at + 2;
    for (const Arg& a : args) {
      if (a.bytes == 2) player::put_be16(ram, at, std::uint16_t(a.value));
      if (a.bytes == 4) player::put_be32(ram, at, a.value);
      at += std::uint32_t(a.bytes);
    }
    return tos.call(trap, args_at, host);
  }
  static Arg w(std::uint32_t v) { return {v, 2}; }
  static Arg l(std::uint32_t v) { return {v, 4}; }
};

TEST(Tos, BootLeavesTheSystemVariablesAndCookiesTunesLookAt) {
  Fixture f;
  EXPECT_EQ(player::be32(f.ram, 0x4F2), player::tos_rom::start);  // _sysbase
  EXPECT_EQ(player::be32(f.ram, 0x44E), 0x30000u);                // the screen
  EXPECT_EQ(player::be32(f.ram, 0x114),
            player::be32(player::tos_rom::image, player::tos_rom::vectors - player::tos_rom::start + 0x114));
  std::uint32_t jar = player::be32(f.ram, 0x5A0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cookies;
  for (; player::be32(f.ram, jar) != 0; jar += 8)
    cookies.push_back({player::be32(f.ram, jar), player::be32(f.ram, jar + 4)});
  EXPECT_EQ(cookies.size(), 4u);
  EXPECT_EQ(cookies[2], (std::pair<std::uint32_t, std::uint32_t>{0x5F4D4348, 0x00010000}));  // _MCH: an STE
}

// Pointers a tune hands over may lie anywhere, the top of the address space too: what they
// point past memory is left alone (the sanitizer tree sees any access outside it).
TEST(Tos, PointersPastMemoryAreLeftAlone) {
  for (const std::uint32_t p : {0xFFFFFFFBu, 0xFFFFFFFCu, 0xFFFFFFFFu, 0x3FFFBu}) {
    Fixture f;
    f.call(13, 0, {Fixture::l(p)});  // Getmpb: fills in the block at p
  }
  Fixture f;
  f.call(14, 32, {Fixture::l(0x3FFFE)});  // Dosound: a list whose first command runs past the end
  for (int tick = 0; tick < 16; ++tick) f.tos.tick(f.host);
  EXPECT_TRUE(f.host.psg_writes.empty());
}

TEST(Tos, PortABits) {
  Fixture f;
  f.host.psg[14] = 0x0F;
  f.call(14, 30, {Fixture::w(0x80)});  // Ongibit
  EXPECT_EQ(f.host.psg[14], 0x8F);
  f.call(14, 29, {Fixture::w(0xFE)});  // Offgibit: AND with the mask
  EXPECT_EQ(f.host.psg[14], 0x8E);
}

TEST(Tos, InterruptChannelsAndVectors) {
  Fixture f;
  f.call(14, 27, {Fixture::w(13)});  // Jenabint(timer A)
  EXPECT_EQ(f.host.mfp[player::Mfp::iera], 0x20);
  EXPECT_EQ(f.host.mfp[player::Mfp::imra], 0x20);
  f.call(14, 27, {Fixture::w(4)});  // Jenabint(timer D)
  EXPECT_EQ(f.host.mfp[player::Mfp::ierb], 0x10);
  f.call(14, 26, {Fixture::w(13)});  // Jdisint
  EXPECT_EQ(f.host.mfp[player::Mfp::iera], 0x00);
  f.call(14, 13, {Fixture::w(4), Fixture::l(0x12340)});  // Mfpint(timer D, routine)
  EXPECT_EQ(player::be32(f.ram, 0x110), 0x12340u);
  EXPECT_EQ(f.host.mfp[player::Mfp::ierb], 0x00) << "Mfpint leaves the channel disabled";
  // Setexc: read, then set; TOS's own vectors from 0x100 (0x400 on).
  const std::uint32_t old = f.call(13, 5, {Fixture::w(0x100), Fixture::l(0x2468)});
  EXPECT_EQ(old, player::tos_rom::rts);
  EXPECT_EQ(player::be32(f.ram, 0x400), 0x2468u);
  EXPECT_EQ(f.call(13, 5, {Fixture::w(0x100), Fixture::l(0xFFFFFFFF)}), 0x2468u);
  EXPECT_EQ(f.call(13, 5, {Fixture::w(0x200), Fixture::l(0x1234)}), 0u) << "no such vector";
  // Xbtimer on timer D keeps timer C's half of the shared control register.
  f.host.mfp[player::Mfp::tcdcr] = 0x50;
  f.call(14, 31, {Fixture::w(3), Fixture::w(1), Fixture::w(7), Fixture::l(0x3000)});
  EXPECT_EQ(f.host.mfp[player::Mfp::tcdcr], 0x51);
  EXPECT_EQ(f.host.mfp[player::Mfp::tddr], 7);
  EXPECT_EQ(player::be32(f.ram, 0x110), 0x3000u);
  EXPECT_EQ(f.host.mfp[player::Mfp::ierb], 0x10);
  f.call(14, 31, {Fixture::w(0), Fixture::w(1), Fixture::w(7), Fixture::l(0x3001)});  // an odd routine
  EXPECT_NE(player::be32(f.ram, 0x134), 0x3001u);
}

TEST(Tos, MemoryBlocks) {
  Fixture f;
  const std::uint32_t a = f.call(1, 0x48, {Fixture::l(10)});
  EXPECT_EQ(a, heap_start);
  const std::uint32_t b = f.call(1, 0x48, {Fixture::l(100)});
  EXPECT_EQ(b, heap_start + 12) << "blocks are rounded to 4 bytes";
  EXPECT_EQ(f.call(1, 0x48, {Fixture::l(0xFFFFFFFF)}), heap_end - heap_start - 112);
  EXPECT_EQ(f.call(1, 0x48, {Fixture::l(heap_end)}), 0u) << "too large";
  EXPECT_EQ(f.call(1, 0x48, {Fixture::l(0)}), 0u);
  EXPECT_EQ(f.call(1, 0x49, {Fixture::l(b)}), 0u);
  EXPECT_EQ(f.call(1, 0x48, {Fixture::l(4)}), b) << "the newest block came back";
}

TEST(Tos, UnknownCallsAndTheEndOfAProgram) {
  Fixture f;
  EXPECT_EQ(std::int32_t(f.call(1, 0x99)), player::Tos::invalid_function);
  EXPECT_EQ(std::int32_t(f.call(13, 99)), player::Tos::invalid_function);
  EXPECT_EQ(std::int32_t(f.call(14, 999)), player::Tos::invalid_function);
  EXPECT_EQ(std::int32_t(f.call(1, 0x3D, {Fixture::l(0), Fixture::w(0)})), player::Tos::file_not_found);
  EXPECT_EQ(f.call(14, 129), 0u);  // Unlocksnd
  EXPECT_FALSE(f.host.ended);
  f.call(1, 0x4C, {Fixture::w(0)});
  EXPECT_TRUE(f.host.ended);
}

TEST(Tos, DosoundRunsItsListOnTheFiftyHertzTick) {
  Fixture f;
  constexpr std::uint32_t list_at = 0x9000;
  // R0 = 1; wait 2 ticks; sweep R8 from 10 by +2 until 16; R1 = 5; end.
  const std::vector<std::uint8_t> list = {0x00, 0x01, 0x82, 0x02, 0x80, 10, 0x81, 8, 2, 16, 0x01, 0x05, 0xFF, 0x00};
  std::copy(list.begin(), list.end(), f.ram.begin() + list_at);
  f.call(14, 32, {Fixture::l(list_at)});
  EXPECT_EQ(f.call(14, 32, {Fixture::l(0xFFFFFFFF)}), list_at) << "asking does not restart it";
  std::vector<std::vector<std::pair<int, std::uint8_t>>> per_tick;
  for (int tick = 0; tick < 8; ++tick) {
    f.host.psg_writes.clear();
    for (int i = 0; i < 4; ++i) f.tos.tick(f.host);  // four system ticks make one sound tick
    per_tick.push_back(f.host.psg_writes);
  }
  using W = std::vector<std::pair<int, std::uint8_t>>;
  EXPECT_EQ(per_tick[0], (W{{0, 1}}));
  EXPECT_EQ(per_tick[1], W{});
  EXPECT_EQ(per_tick[2], (W{{8, 10}}));
  EXPECT_EQ(per_tick[3], (W{{8, 12}}));
  EXPECT_EQ(per_tick[4], (W{{8, 14}}));
  EXPECT_EQ(per_tick[5], (W{{1, 5}}));
  EXPECT_EQ(per_tick[6], W{});
  EXPECT_EQ(f.call(14, 32, {Fixture::l(0xFFFFFFFF)}), 0u) << "the list has ended";
}

}  // namespace
