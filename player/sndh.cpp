// Tag order is free and some files lack HDNS, so the scan stops at the first bytes that are no
// known tag. Tables (TIME, FRMS, names) need the subsong count, which may come after them: the
// scan assumes the count a search for the tag finds, and runs once more when the tag it reads
// says otherwise.
#include "sndh.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "io/byte_reader.h"

namespace player {

using io::ByteReader;

namespace {

constexpr size_t tags_start = 16;
constexpr int max_replay_hz = 1000;

// Unicode for the ST's characters 0x80..0xFF; 0 where a character is left out (Hebrew, box).
constexpr std::array<char16_t, 128> st_high = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',  //
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'ß', u'ƒ',  //
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',  //
    u'ã', u'õ', u'Ø', u'ø', u'œ', u'Œ', u'À', u'Ã', u'Õ', u'¨', u'´', u'†', u'¶', u'©', u'®', u'™',  //
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     //
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    u'§', u'∧', u'∞',  //
    u'α', u'β', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∮', u'φ', u'∈', u'∩',  //
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'•', u'·', u'√', u'ⁿ', u'²', u'³', u'¯'};

void append_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

std::string st_text(std::span<const std::uint8_t> raw) {
  std::string s;
  for (std::uint8_t c : raw) {
    if (c < 0x20 || c == 0x7F) {
      s += ' ';
    } else if (c < 0x80) {
      s += char(c);
    } else {
      const char16_t u = st_high[size_t(c - 0x80)];
      append_utf8(s, u ? u : u'?');
    }
  }
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// True when the next byte is a digit; never fails.
bool digit_next(const ByteReader& in) {
  const auto next = in.peek(1);
  return !next.empty() && is_digit(next[0]);
}

// Where the header must end at the latest: the block's end, or the lowest target of an entry
// that is a BRA.W (the code follows the tags directly in files without HDNS).
size_t scan_limit(std::span<const std::uint8_t> b) {
  size_t limit = b.size();
  ByteReader in(b);
  for (size_t slot = 0; slot < 12; slot += 4) {
    const std::uint16_t op = in.u16be();
    const auto offset = std::int16_t(in.u16be());
    if (!in.ok() || op != 0x6000) continue;
    const std::int64_t target = std::int64_t(slot) + 2 + offset;
    if (target >= std::int64_t(tags_start) && size_t(target) < limit) limit = size_t(target);
  }
  return limit;
}

// The subsong count as the first "##" and two digits anywhere in the header say: the tables
// before the count tag need it to be stepped over.
int count_guess(std::span<const std::uint8_t> header) {
  ByteReader in(header);
  in.seek(tags_start);
  for (; in.ok() && in.remaining() >= 4; in.skip(1)) {
    const auto b = in.peek(4);
    if (b[0] == '#' && b[1] == '#' && is_digit(b[2]) && is_digit(b[3]))
      return std::max(1, (b[2] - '0') * 10 + (b[3] - '0'));
  }
  return 1;
}

// Each tag is read on a copy of the cursor: a tag that fails leaves the scan where it began.
class TagScanner {
 public:
  TagScanner(std::span<const std::uint8_t> header, int assumed_count) : header_(header), count_(assumed_count) {}

  SndhInfo scan() {
    SndhInfo info;
    ByteReader in(header_);
    in.seek(tags_start);
    while (in.ok() && in.remaining() > 0) {
      if (in.peek(1)[0] == 0) {  // padding between tags
        in.skip(1);
        continue;
      }
      ByteReader attempt = in;
      if (!tag(info, attempt) || !attempt.ok()) break;
      in = attempt;
    }
    info.header_end = std::uint32_t(std::min(in.position(), header_.size()));
    if (info.subsong_count < 1) info.subsong_count = 1;
    if (info.default_subsong < 1 || info.default_subsong > info.subsong_count) info.default_subsong = 1;
    return info;
  }

 private:
  // A NUL-terminated text, stepped over with its NUL (a text without one runs to the header's end).
  static std::string text(ByteReader& in) {
    std::vector<std::uint8_t> raw;
    while (in.remaining() > 0) {
      const std::uint8_t c = in.u8();
      if (c == 0) break;
      raw.push_back(c);
    }
    return st_text(raw);
  }
  static int two_digits(ByteReader& in) {
    const std::uint8_t tens = in.u8();
    const std::uint8_t ones = in.u8();
    if (!in.ok() || !is_digit(tens) || !is_digit(ones)) return -1;
    return (tens - '0') * 10 + (ones - '0');
  }

  // Reads the tag at the cursor into info; false to stop the scan there.
  bool tag(SndhInfo& info, ByteReader& in) const {
    if (in.tag("HDNS")) {
      info.has_end_tag = true;
      return false;
    }
    auto string_tag = [&](std::string& field) {
      field = text(in);
      return true;
    };
    if (in.tag("TITL")) return string_tag(info.title);
    if (in.tag("COMM")) return string_tag(info.composer);
    if (in.tag("RIPP")) return string_tag(info.ripper);
    if (in.tag("CONV")) return string_tag(info.converter);
    if (in.tag("YEAR")) return string_tag(info.year);
    if (in.tag("FLAG")) return string_tag(info.flags);
    if (in.tag("TIME")) return words(in, info.seconds);
    if (in.tag("FRMS")) return longs(in, info.frames);
    if (in.tag("!#SN") || in.tag("#!SN")) return names(in, info.subsong_names);
    if (in.tag("##")) {
      const int n = two_digits(in);
      if (n < 0) return false;
      info.subsong_count = n;
      return true;
    }
    if (in.tag("!#") || in.tag("#!")) {
      const int n = two_digits(in);
      if (n < 0) return false;
      info.default_subsong = n;
      return true;
    }
    // The timer letter, then the rate in Hz.
    using T = ReplayTimer;
    static constexpr std::array<std::pair<std::string_view, T>, 5> timers = {
        {{"TA", T::a}, {"TB", T::b}, {"TC", T::c}, {"TD", T::d}, {"!V", T::vbl}}};
    for (const auto& [name, timer] : timers)
      if (in.tag(name)) return rate(in, timer, info);
    return false;
  }

  static bool rate(ByteReader& in, ReplayTimer timer, SndhInfo& info) {
    if (!digit_next(in)) return false;
    int hz = 0;
    while (digit_next(in) && hz <= max_replay_hz) hz = hz * 10 + (in.u8() - '0');
    info.timer = timer;
    info.replay_hz = hz >= 1 && hz <= max_replay_hz ? hz : 50;
    while (digit_next(in)) in.skip(1);
    return true;
  }

  // Tables of one entry per subsong start at an even offset (assemblers align them). A table cut
  // off by the header's end keeps the entries read before it.
  bool words(ByteReader& in, std::vector<std::uint16_t>& out) const {
    out.assign(size_t(count_), 0);
    in.skip(in.position() & 1);
    for (auto& entry : out) entry = in.u16be();
    return in.ok();
  }
  bool longs(ByteReader& in, std::vector<std::uint32_t>& out) const {
    out.assign(size_t(count_), 0);
    in.skip(in.position() & 1);
    for (auto& entry : out) entry = in.u32be();
    return in.ok();
  }
  // The offset table is skipped: the names follow it as consecutive texts.
  bool names(ByteReader& in, std::vector<std::string>& out) const {
    out.clear();
    in.skip((in.position() & 1) + 2 * size_t(count_));
    for (int i = 0; i < count_; ++i) {
      if (!in.ok() || in.remaining() == 0) return false;
      out.push_back(text(in));
    }
    return true;
  }

  std::span<const std::uint8_t> header_;
  int count_;
};

}  // namespace

double SndhInfo::duration(int subsong) const {
  const size_t i = size_t(subsong - 1);
  if (subsong < 1) return 0;
  if (i < frames.size() && frames[i] != 0) return double(frames[i]) / replay_hz;
  if (i < seconds.size()) return seconds[i];
  return 0;
}

bool is_sndh(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  in.skip(12);  // the three entries
  return in.tag("SNDH");
}

io::Checked<SndhInfo> read_sndh_header(std::span<const std::uint8_t> bytes) {
  if (!is_sndh(bytes)) return io::Checked<SndhInfo>::fail("sndh: no SNDH id at offset 12");
  const auto header = bytes.first(scan_limit(bytes));
  const int guess = count_guess(header);
  SndhInfo info = TagScanner(header, guess).scan();
  if (info.subsong_count != guess) info = TagScanner(header, info.subsong_count).scan();
  // Tables hold one entry per subsong, whatever the scans met.
  const size_t n = size_t(info.subsong_count);
  if (info.seconds.size() > n) info.seconds.resize(n);
  if (info.frames.size() > n) info.frames.resize(n);
  if (info.subsong_names.size() > n) info.subsong_names.resize(n);
  return io::Checked<SndhInfo>::ok(std::move(info));
}

}  // namespace player
