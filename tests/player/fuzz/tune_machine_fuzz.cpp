// libFuzzer entry for the machine: any bytes after an SNDH header run as a tune's code, in
// whatever way they go (faults, runaway loops, hardware pokes, TOS calls with wild arguments).
// The host must survive every one, and the player must end each run in a clean state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/sndh_player.h"

namespace {

// One player for the whole run: building its tables for every input would be most of the work.
player::SndhPlayer& shared_player() {
  static player::SndhPlayer* p =
      new player::SndhPlayer({.init_cycles = player::cpu_hz / 20, .play_cycles = player::cpu_hz / 20});
  return *p;
}

int run(const std::vector<std::uint8_t>& tune, int subsong) {
  player::SndhPlayer& p = shared_player();
  if (p.play(tune, subsong) != player::player_ok) return 0;
  std::int16_t samples[2048];
  p.render(samples);
  p.stop();
  for (int c = 0; c < player::SndhPlayer::chip_channels; ++c)
    if (p.channel_level(c) != 0) std::abort();  // nothing plays after a stop
  if (p.starting()) std::abort();               // stop() ends an unfinished INIT too
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An input that is an SNDH file (the seeds are our fixture tunes) runs as it is, with its own
  // header and entries and the subsong its last byte picks.
  if (size >= 16 && std::memcmp(data + 12, "SNDH", 4) == 0)
    return run(std::vector<std::uint8_t>(data, data + size), 1 + data[size - 1] % 8);
  // Otherwise INIT, EXIT and PLAY jump into the fuzzed code at three places chosen by its first bytes.
  std::vector<std::uint8_t> tune = {0x60, 0x00, 0x00, 0x1E, 0x60, 0x00, 0x00, 0x1A, 0x60, 0x00, 0x00, 0x16,
                                    'S',  'N',  'D',  'H',  '#',  '#',  '0',  '2',  'H',  'D',  'N',  'S'};
  tune.resize(32, 0x4E);
  tune.insert(tune.end(), data, data + size);
  if (size >= 2) tune[7] = std::uint8_t(0x1A + (data[0] & 0x3E));
  if (size >= 2) tune[11] = std::uint8_t(0x16 + (data[1] & 0x3E));
  return run(tune, 1 + int(size & 1));
}
