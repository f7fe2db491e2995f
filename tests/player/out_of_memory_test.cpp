// A player that cannot get its memory: the library runs without exceptions, so a host short of
// memory must see player_out_of_memory and silence, never an abort. Its own program: it replaces
// the nothrow allocation for everything linked in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "player/sndh_player.h"

namespace {

// Nothrow allocations of at least this many bytes fail (0: none fail).
std::size_t refuse_from = 0;

std::vector<std::uint8_t> test_tune() {
  std::ifstream in(PLAYER_TEST_DATA "/test_tune.sndh", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Refusing {
  explicit Refusing(std::size_t from) { refuse_from = from; }
  ~Refusing() { refuse_from = 0; }
};

TEST(OutOfMemory, NoMachineRefusesEveryTuneAndRendersSilence) {
  const Refusing refusing(sizeof(player::Machine));
  player::SndhPlayer p;
  EXPECT_FALSE(p.has_machine());
  EXPECT_EQ(p.play(test_tune(), 1), player::player_out_of_memory);
  EXPECT_EQ(p.start(1), player::player_no_tune);
  EXPECT_EQ(p.state(), player::PlayerState::empty);
  std::vector<std::int16_t> out(512, 7);
  p.render(out);
  EXPECT_EQ(out, std::vector<std::int16_t>(512, 0));
  p.set_mute(1);
  p.set_reference(true);
  p.stop();
  EXPECT_EQ(p.channel_level(0), 0);
}

TEST(OutOfMemory, NoRoomForTheTuneRefusesItAndTheNextLoadPlays) {
  player::SndhPlayer p;
  ASSERT_TRUE(p.has_machine());
  const std::vector<std::uint8_t> tune = test_tune();
  {
    const Refusing refusing(tune.size());
    EXPECT_EQ(p.load(tune), player::player_out_of_memory);
    EXPECT_FALSE(p.error_text().empty());
    EXPECT_EQ(p.start(1), player::player_no_tune);
  }
  EXPECT_EQ(p.play(tune, 1), player::player_ok);
  EXPECT_EQ(p.state(), player::PlayerState::playing);
}

}  // namespace

// Replaces the nothrow forms only: they take from the ordinary allocation, so every delete still
// matches its new (the sanitizer checks that).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (refuse_from != 0 && n >= refuse_from) return nullptr;
  return ::operator new(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (refuse_from != 0 && n >= refuse_from) return nullptr;
  return ::operator new[](n);
}
