// The packed body is read backwards, from its last byte down to the end of the header, and the
// output is written backwards too. One read pointer serves both the bit units and the literal
// bytes. The first unit read holds a marker: its lowest set bit, with data bits above it; every
// later unit is loaded when the marker has been shifted out of the current one.
#include "ice.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "big_endian.h"
#include "io/byte_reader.h"

namespace player {

using io::ByteReader;

namespace {

constexpr size_t header_size = 12;
constexpr size_t trailer_size = 8;  // 1.x blocks: unpacked size, then the id
constexpr std::uint32_t picture_bytes = 32000;
// A match of 1033 bytes costs 22 bits at the least, so no stream expands more than 376 times.
constexpr std::uint64_t max_expansion = 376;

// The packer ids of the header (at the start) and of the 1.x trailer (at the end).
bool is_header_id(std::span<const std::uint8_t> id) {
  static constexpr std::array<std::string_view, 5> ids = {"ICE!", "Ice!", "TMM!", "TSM!", "SHE!"};
  for (const std::string_view known : ids)
    if (std::equal(known.begin(), known.end(), id.begin(), id.end())) return true;
  return false;
}
bool is_new_id(std::span<const std::uint8_t> id) { return std::ranges::equal(id, std::string_view("ICE!")); }

struct Header {
  bool found = false;
  std::span<const std::uint8_t> id;
  std::uint32_t packed = 0;
  std::uint32_t unpacked = 0;
};
Header read_header(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  Header h;
  h.id = in.bytes(4);
  h.packed = in.u32be();
  h.unpacked = in.u32be();
  h.found = in.ok() && is_header_id(h.id);
  return h;
}

// 1.x blocks: the unpacked size and "Ice!" close the block, after at least one byte of stream.
struct Trailer {
  bool found = false;
  std::uint32_t unpacked = 0;
};
Trailer read_trailer(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < trailer_size + 1) return {};
  ByteReader in(bytes);
  in.seek(bytes.size() - trailer_size);
  Trailer t;
  t.unpacked = in.u32be();
  t.found = in.tag("Ice!");
  return t;
}

// What differs between the packer generations.
struct Rules {
  int unit_bytes;      // 1: byte stream, 4: 32-bit big-endian words
  bool old_distances;  // no distance-1 escape, distances one larger
  bool old_literals;   // 1.x: literal runs up to 1038
  bool picture;        // a picture trailer follows the tokens
  // Byte streams: a picture trailer may carry a region size (2.34 on). It is read only when bits
  // are left after the picture bit, so the older trailers without it decode too.
  bool size_bit;
};

// Bit units and literal bytes from the top of the stream [floor, end) downwards.
class BackwardBits {
 public:
  BackwardBits(std::span<const std::uint8_t> in, size_t floor, size_t end, int unit_bytes)
      : in_(in.subspan(floor, end - floor)),
        pos_(end - floor),
        unit_(unit_bytes),
        top_(unit_bytes == 1 ? 0x80u : 0x80000000u) {
    if (!load(bits_) || bits_ == 0) failed_ = true;  // a unit of 0 has no marker
  }

  bool failed() const { return failed_; }

  std::uint32_t bit() {
    std::uint32_t carry = (bits_ & top_) ? 1 : 0;
    bits_ = shifted(bits_);
    if (bits_ == 0) {
      std::uint32_t next = 0;
      if (!load(next)) {
        failed_ = true;
        return 0;
      }
      bits_ = shifted(next) | carry;  // the marker moves into the new unit
      carry = (next & top_) ? 1 : 0;
    }
    return carry;
  }
  std::uint32_t field(int n) {
    std::uint32_t v = 0;
    while (n-- > 0) v = v << 1 | bit();
    return v;
  }
  std::uint8_t byte() {
    std::uint32_t v = 0;
    if (!step_down(1, v)) failed_ = true;
    return std::uint8_t(v);
  }
  // Data bits left: in the current unit above its marker, and in units not yet loaded.
  bool exhausted() const { return pos_ == 0 && bits_ == top_; }

 private:
  std::uint32_t shifted(std::uint32_t v) const { return unit_ == 1 ? (v << 1) & 0xFF : v << 1; }
  bool load(std::uint32_t& v) { return step_down(size_t(unit_), v); }
  // Reads the `n` bytes below the cursor (1, or a 4-byte big-endian word) and moves down past them.
  bool step_down(size_t n, std::uint32_t& v) {
    if (pos_ < n) return false;
    in_.seek(pos_ - n);
    v = n == 1 ? in_.u8() : in_.u32be();
    if (!in_.ok()) return false;
    pos_ -= n;
    return true;
  }

  ByteReader in_;  // the stream only: the header or trailer is never read
  size_t pos_;     // everything from here up has been read
  int unit_;
  std::uint32_t top_;
  std::uint32_t bits_ = 0;
  bool failed_ = false;
};

std::uint32_t literal_run(BackwardBits& in, const Rules& r) {
  if (!in.bit()) return 0;
  if (!in.bit()) return 1;
  static constexpr std::array<int, 5> current_widths = {2, 2, 3, 8, 15};
  static constexpr std::array<std::uint32_t, 5> bases = {2, 5, 8, 15, 270};
  static constexpr std::array<int, 4> old_widths = {2, 2, 3, 10};
  const std::span<const int> widths =
      r.old_literals ? std::span<const int>(old_widths) : std::span<const int>(current_widths);
  for (size_t i = 0; i < widths.size(); ++i) {
    const std::uint32_t all_ones = (1u << widths[i]) - 1;
    const std::uint32_t v = in.field(widths[i]);
    if (v != all_ones || i + 1 == widths.size()) return bases[i] + v;
  }
  return 0;  // not reached
}

std::uint32_t match_length(BackwardBits& in) {
  if (!in.bit()) return 2;
  if (!in.bit()) return 3;
  if (!in.bit()) return 4 + in.field(1);
  if (!in.bit()) return 6 + in.field(2);
  return 10 + in.field(10);
}

std::uint32_t distance(BackwardBits& in, std::uint32_t length, const Rules& r) {
  if (length == 2) {
    const std::uint32_t base = r.old_distances ? 1 : 0;
    return in.bit() ? in.field(9) + 65 + base : in.field(6) + 1 + base;
  }
  if (!in.bit()) return length + 31 + in.field(8) + (r.old_distances ? 1 : 0);
  if (in.bit()) return length + 287 + in.field(12) + (r.old_distances ? 1 : 0);
  const std::uint32_t v = in.field(5);
  if (r.old_distances) return length + v;
  return v == 0 ? 1 : length + v - 1;
}

io::Checked<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> in, size_t floor, size_t end,
                                              std::uint32_t unpacked, const Rules& r) {
  using Result = io::Checked<std::vector<std::uint8_t>>;
  BackwardBits bits(in, floor, end, r.unit_bytes);
  if (bits.failed()) return Result::fail("ice: no marker in the last unit");
  std::vector<std::uint8_t> out(unpacked);
  size_t pos = unpacked;  // everything from pos up is written
  for (;;) {
    const std::uint32_t literals = literal_run(bits, r);
    if (bits.failed()) return Result::fail("ice: stream ends inside a code");
    if (literals > pos) return Result::fail("ice: literal run past the start of the output");
    for (std::uint32_t i = 0; i < literals; ++i) out[--pos] = bits.byte();
    if (bits.failed()) return Result::fail("ice: literal bytes past the start of the stream");
    if (pos == 0) break;
    const std::uint32_t length = match_length(bits);
    const std::uint32_t d = distance(bits, length, r);
    if (bits.failed()) return Result::fail("ice: stream ends inside a code");
    if (length > pos) return Result::fail("ice: match past the start of the output");
    if (pos + d > unpacked) return Result::fail("ice: match source past the end of the output");
    for (std::uint32_t i = 0; i < length; ++i, --pos) out[pos - 1] = out[pos - 1 + d];
  }
  if (r.picture && bits.bit()) {
    std::uint32_t region = picture_bytes;
    if (r.size_bit && !bits.exhausted() && bits.bit()) region = (bits.field(16) + 1) * 8;
    if (bits.failed()) return Result::fail("ice: stream ends inside the picture trailer");
    if (region > unpacked) return Result::fail("ice: picture region larger than the output");
    ice_picture_filter(std::span<std::uint8_t>(out).subspan(unpacked - region));
  }
  if (bits.failed()) return Result::fail("ice: stream ends inside the picture trailer");
  if (!bits.exhausted()) return Result::fail("ice: bytes left over in the stream");
  return Result::ok(std::move(out));
}

}  // namespace

bool is_ice(std::span<const std::uint8_t> bytes) { return read_header(bytes).found || read_trailer(bytes).found; }

io::Checked<std::vector<std::uint8_t>> ice_unpack(std::span<const std::uint8_t> bytes, std::uint32_t max_unpacked) {
  using Result = io::Checked<std::vector<std::uint8_t>>;
  if (const Header h = read_header(bytes); h.found) {
    if (h.packed <= header_size) return Result::fail("ice: packed size smaller than the header");
    if (h.packed > bytes.size()) return Result::fail("ice: packed size past the end of the block");
    if (h.unpacked > max_unpacked) return Result::fail("ice: unpacked size too large");
    if (h.unpacked > std::uint64_t(h.packed - header_size) * max_expansion)
      return Result::fail("ice: unpacked size impossible for the packed size");
    const Rules bytes_rules{1, false, false, true, true};
    Result r = decode(bytes, header_size, h.packed, h.unpacked, bytes_rules);
    if (r || is_new_id(h.id)) return r;
    // An "Ice!" block may come from the packers that read 32-bit words.
    Result words = decode(bytes, header_size, h.packed, h.unpacked, Rules{4, true, false, true, false});
    return words ? words : r;
  }
  if (const Trailer t = read_trailer(bytes); t.found) {
    const size_t end = bytes.size() - trailer_size;
    if (t.unpacked > max_unpacked) return Result::fail("ice: unpacked size too large");
    if (t.unpacked > std::uint64_t(end) * max_expansion)
      return Result::fail("ice: unpacked size impossible for the packed size");
    return decode(bytes, 0, end, t.unpacked, Rules{4, true, true, false, false});
  }
  return Result::fail("ice: no packer id");
}

void ice_picture_filter(std::span<std::uint8_t> region) {
  for (size_t g = 0; g + 8 <= region.size(); g += 8) {
    std::array<std::uint16_t, 4> acc{};
    int k = 0;
    for (int w = 3; w >= 0; --w) {
      const std::uint16_t word = be16(region, g + size_t(w) * 2);
      for (int b = 15; b >= 0; --b, ++k)
        acc[size_t(k & 3)] = std::uint16_t(acc[size_t(k & 3)] << 1 | ((word >> b) & 1));
    }
    for (size_t w = 0; w < 4; ++w) put_be16(region, g + w * 2, acc[w]);
  }
}

void ice_picture_unfilter(std::span<std::uint8_t> region) {
  for (size_t g = 0; g + 8 <= region.size(); g += 8) {
    std::array<std::uint16_t, 4> acc{};
    for (size_t w = 0; w < 4; ++w) acc[w] = be16(region, g + w * 2);
    std::array<std::uint16_t, 4> words{};
    for (int k = 0; k < 64; ++k) {
      const int bit = (acc[size_t(k & 3)] >> (15 - (k >> 2))) & 1;
      const size_t w = size_t(3 - (k >> 4));
      words[w] = std::uint16_t(words[w] | bit << (15 - (k & 15)));
    }
    for (size_t w = 0; w < 4; ++w) put_be16(region, g + w * 2, words[w]);
  }
}

}  // namespace player
