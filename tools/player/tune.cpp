#include "tune.h"

#include <vector>

#include "player/ice.h"
#include "tune_file.h"

namespace tools {

int Tune::load(std::span<const std::uint8_t> bytes) {
  handle_.reset();
  error_.clear();
  std::vector<std::uint8_t> unpacked;
  std::span<const std::uint8_t> plain = bytes;
  if (player::is_ice(bytes)) {
    auto r = player::ice_unpack(bytes, max_tune_file);
    if (!r) {
      error_ = r.error;
      return SNDHR_BAD_PACKING;
    }
    unpacked = std::move(*r.value);
    plain = unpacked;
  }
  auto header = player::read_sndh_header(plain);
  if (!header) {
    error_ = header.error;
    return SNDHR_NOT_A_TUNE;
  }
  info_ = std::move(*header.value);
  sndhr_tune* handle = nullptr;
  const int r = sndhr_open(bytes.data(), bytes.size(), &handle);
  handle_.reset(handle);
  if (r != SNDHR_OK) error_ = sndhr_result_text(r);
  return r;
}

int Tune::set_output(std::uint32_t rate, int channels) {
  const int r = sndhr_set_output(handle_.get(), rate, channels);
  if (r == SNDHR_OK) channels_ = channels;
  return r;
}

int Tune::set_mute(std::uint32_t mask) { return sndhr_set_mute(handle_.get(), mask); }

int Tune::start(int n) {
  subsong_ = n == 0 ? info_.default_subsong : n;
  crashed_ = false;
  start_result_ = sndhr_start(handle_.get(), n);
  return start_result_;
}

bool Tune::render(std::span<std::int16_t> samples) {
  const int r = sndhr_render_s16(handle_.get(), samples.data(), samples.size() / size_t(channels_));
  crashed_ = crashed_ || r == SNDHR_CRASHED;
  return !crashed_;
}

int Tune::channel_level(int channel) const {
  int level = 0;
  return sndhr_get_level(handle_.get(), channel, &level) == SNDHR_OK ? level : 0;
}

std::string Tune::problem_line() const {
  std::string s = sndhr_problem_text(handle_.get());
  if (s.empty()) return "the tune could not be started";
  const bool in_init = !crashed_ && start_result_ != SNDHR_OK;
  if (in_init && start_result_ != SNDHR_INIT_RUNAWAY) s += " in INIT";
  return s;
}

}  // namespace tools
