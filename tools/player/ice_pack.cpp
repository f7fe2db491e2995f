// The encoder walks the input forwards and writes the stream in file order, which the unpacker
// reads backwards: the bits of every code go in reversed (a field least significant bit first,
// the fields of a code last to first), and each bit byte is flushed as soon as it is full.
#include "ice_pack.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "player/big_endian.h"
#include "player/ice.h"

namespace player {

namespace {

constexpr std::uint32_t max_literal_run = 33037;
constexpr std::uint32_t max_match = 1033;
constexpr std::uint32_t max_short_distance = 576;  // length-2 matches
constexpr std::uint32_t max_gap = 4382;            // longer matches: distance - length
constexpr int chain_steps = 256;
constexpr int hash_bits = 16;

struct Field {
  std::uint32_t value;
  int bits;
};

class Writer {
 public:
  Writer() : out_(12, 0) {}

  // A code given as its fields in the order the unpacker reads them.
  void code(std::initializer_list<Field> fields) {
    for (auto f = fields.end(); f != fields.begin();) {
      --f;
      for (int i = 0; i < f->bits; ++i) bit((f->value >> i) & 1);
    }
  }
  void literal(std::uint8_t b) { out_.push_back(b); }
  std::vector<std::uint8_t> finish() {
    out_.push_back(std::uint8_t(acc_ | (1u << (7 - count_))));
    return std::move(out_);
  }

 private:
  void bit(std::uint32_t b) {
    acc_ = (acc_ >> 1) | (b << 7);
    if (++count_ == 8) {
      out_.push_back(std::uint8_t(acc_));
      acc_ = 0;
      count_ = 0;
    }
  }

  std::vector<std::uint8_t> out_;
  std::uint32_t acc_ = 0;
  int count_ = 0;
};

void put_literal_run(Writer& w, std::uint32_t n) {
  if (n == 0) return w.code({{0, 1}});
  if (n == 1) return w.code({{1, 1}, {0, 1}});
  if (n < 5) return w.code({{3, 2}, {n - 2, 2}});
  if (n < 8) return w.code({{3, 2}, {3, 2}, {n - 5, 2}});
  if (n < 15) return w.code({{3, 2}, {3, 2}, {3, 2}, {n - 8, 3}});
  if (n < 270) return w.code({{3, 2}, {3, 2}, {3, 2}, {7, 3}, {n - 15, 8}});
  w.code({{3, 2}, {3, 2}, {3, 2}, {7, 3}, {255, 8}, {n - 270, 15}});
}

void put_length(Writer& w, std::uint32_t n) {
  if (n == 2) return w.code({{0, 1}});
  if (n == 3) return w.code({{2, 2}});
  if (n < 6) return w.code({{6, 3}, {n - 4, 1}});
  if (n < 10) return w.code({{14, 4}, {n - 6, 2}});
  w.code({{15, 4}, {n - 10, 10}});
}

void put_distance(Writer& w, std::uint32_t length, std::uint32_t d) {
  if (length == 2) {
    if (d <= 64) return w.code({{0, 1}, {d - 1, 6}});
    return w.code({{1, 1}, {d - 65, 9}});
  }
  if (d == 1) return w.code({{2, 2}, {0, 5}});
  const std::uint32_t o = d - length + 1;
  if (o < 32) return w.code({{2, 2}, {o, 5}});
  if (o < 288) return w.code({{0, 1}, {o - 32, 8}});
  w.code({{3, 2}, {o - 288, 12}});
}

struct Match {
  std::uint32_t length = 0;
  std::uint32_t distance = 0;
};

class MatchFinder {
 public:
  explicit MatchFinder(std::span<const std::uint8_t> data)
      : data_(data), next_(data.size(), none), next_pair_(data.size(), none) {
    std::vector<std::uint32_t> head(size_t(1) << hash_bits, none);
    std::vector<std::uint32_t> pair_head(size_t(1) << 16, none);
    for (size_t i = data.size(); i-- > 0;) {
      if (i + 2 > data.size()) continue;
      const std::uint32_t pair = std::uint32_t(data[i]) << 8 | data[i + 1];
      next_pair_[i] = pair_head[pair];
      pair_head[pair] = std::uint32_t(i);
      if (i + 3 > data.size()) continue;
      const std::uint32_t h = hash(i);
      next_[i] = head[h];
      head[h] = std::uint32_t(i);
    }
  }

  // The longest match at i whose source lies ahead of it and which the format can code.
  Match best(size_t i) const {
    const size_t n = data_.size();
    Match m;
    // A run of equal bytes, copied from its last byte (distance 1).
    size_t run = 0;
    while (i + run + 1 < n && run < max_match && data_[i + run + 1] == data_[i]) ++run;
    if (run >= 2) m = {std::uint32_t(run), 1};
    int steps = chain_steps;
    for (std::uint32_t j = i + 3 <= n ? next_[i] : none; j != none && steps-- > 0; j = next_[j]) {
      const size_t d = j - i;
      if (d > max_match + max_gap) break;
      size_t limit = std::min({size_t(max_match), n - j, d});  // sources never overlap the copy
      size_t len = 0;
      while (len < limit && data_[i + len] == data_[j + len]) ++len;
      if (len < 3 || d > len + max_gap) continue;
      if (len > m.length) m = {std::uint32_t(len), std::uint32_t(d)};
    }
    // A two-byte match: the nearest repeat of the pair ahead (distance 1 is a run, found above).
    if (m.length < 2 && i + 2 <= n && next_pair_[i] != none) {
      const size_t d = next_pair_[i] - i;
      if (d >= 2 && d <= max_short_distance) m = {2, std::uint32_t(d)};
    }
    return m;
  }

 private:
  static constexpr std::uint32_t none = 0xFFFFFFFF;
  std::uint32_t hash(size_t i) const {
    const std::uint32_t v = std::uint32_t(data_[i]) << 16 | std::uint32_t(data_[i + 1]) << 8 | data_[i + 2];
    return (v * 2654435761u) >> (32 - hash_bits);
  }

  std::span<const std::uint8_t> data_;
  std::vector<std::uint32_t> next_;       // next position ahead with the same three-byte hash
  std::vector<std::uint32_t> next_pair_;  // next position ahead with the same two bytes
};

}  // namespace

io::Checked<std::vector<std::uint8_t>> ice_pack(std::span<const std::uint8_t> input, IcePackOptions options) {
  using Result = io::Checked<std::vector<std::uint8_t>>;
  if (input.size() > ice_max_unpacked) return Result::fail("icepack: input too large");
  const std::uint32_t picture = options.picture_bytes;
  if (picture % 8 != 0 || picture > input.size() || (picture != 0 && picture / 8 - 1 > 0xFFFF))
    return Result::fail("icepack: picture region not a whole number of groups inside the input");

  std::vector<std::uint8_t> data(input.begin(), input.end());
  if (picture != 0) ice_picture_unfilter(std::span<std::uint8_t>(data).subspan(data.size() - picture));

  Writer w;
  if (picture == 0) {
    w.code({{0, 1}});
  } else if (picture == 32000) {
    w.code({{1, 1}, {0, 1}});
  } else {
    w.code({{1, 1}, {1, 1}, {picture / 8 - 1, 16}});
  }
  const MatchFinder finder(data);
  std::uint32_t pending = 0;
  for (size_t i = 0; i < data.size();) {
    const Match m = finder.best(i);
    if (m.length >= 2) {
      put_literal_run(w, pending);
      put_distance(w, m.length, m.distance);
      put_length(w, m.length);
      pending = 0;
      i += m.length;
      continue;
    }
    w.literal(data[i++]);
    if (++pending > max_literal_run) return Result::fail("icepack: data cannot be packed (literal run too long)");
  }
  put_literal_run(w, pending);
  std::vector<std::uint8_t> out = w.finish();
  static constexpr std::array<std::uint8_t, 4> id = {'I', 'C', 'E', '!'};
  std::copy(id.begin(), id.end(), out.begin());
  put_be32(out, 4, std::uint32_t(out.size()));
  put_be32(out, 8, std::uint32_t(data.size()));
  return Result::ok(std::move(out));
}

}  // namespace player
