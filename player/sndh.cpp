// Tag order is free and some files lack HDNS, so the scan stops at the first bytes that are no
// known tag. Tables (TIME, FRMS, names) need the subsong count, which may come after them: the
// scan assumes the count a search for the tag finds, and runs once more when the tag it reads
// says otherwise.
#include "sndh.h"

#include <algorithm>
#include <array>

#include "big_endian.h"

namespace player {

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

// Where the header must end at the latest: the block's end, or the lowest target of an entry
// that is a BRA.W (the code follows the tags directly in files without HDNS).
size_t scan_limit(std::span<const std::uint8_t> b) {
  size_t limit = b.size();
  for (size_t slot = 0; slot < 12; slot += 4) {
    if (be16(b, slot) != 0x6000) continue;
    const std::int64_t target = std::int64_t(slot) + 2 + std::int16_t(be16(b, slot + 2));
    if (target >= std::int64_t(tags_start) && size_t(target) < limit) limit = size_t(target);
  }
  return limit;
}

// The subsong count as the first "##" and two digits anywhere in the header say: the tables
// before the count tag need it to be stepped over.
int count_guess(std::span<const std::uint8_t> b, size_t limit) {
  for (size_t p = tags_start; p + 4 <= limit; ++p)
    if (b[p] == '#' && b[p + 1] == '#' && is_digit(b[p + 2]) && is_digit(b[p + 3]))
      return std::max(1, (b[p + 2] - '0') * 10 + (b[p + 3] - '0'));
  return 1;
}

class TagScanner {
 public:
  TagScanner(std::span<const std::uint8_t> b, size_t limit, int assumed_count)
      : b_(b), limit_(limit), count_(assumed_count) {}

  SndhInfo scan() {
    SndhInfo info;
    size_t p = tags_start;
    while (p < limit_) {
      if (b_[p] == 0) {  // padding between tags
        ++p;
        continue;
      }
      const size_t next = tag(info, p);
      if (next == 0) break;
      p = next;
    }
    info.header_end = std::uint32_t(std::min(p, limit_));
    if (info.subsong_count < 1) info.subsong_count = 1;
    if (info.default_subsong < 1 || info.default_subsong > info.subsong_count) info.default_subsong = 1;
    return info;
  }

 private:
  bool at(size_t p, const char (&name)[5]) const {
    return p + 4 <= limit_ && b_[p] == name[0] && b_[p + 1] == name[1] && b_[p + 2] == name[2] && b_[p + 3] == name[3];
  }
  bool at2(size_t p, char a, char b) const { return p + 2 <= limit_ && b_[p] == a && b_[p + 1] == b; }

  // A NUL-terminated text from p; sets `end` past its NUL (or to the limit when it has none).
  std::string text(size_t p, size_t& end) const {
    size_t q = p;
    while (q < limit_ && b_[q] != 0) ++q;
    end = q < limit_ ? q + 1 : limit_;
    return st_text(b_.subspan(p, q - p));
  }
  int two_digits(size_t p) const {
    if (p + 2 > limit_ || !is_digit(b_[p]) || !is_digit(b_[p + 1])) return -1;
    return (b_[p] - '0') * 10 + (b_[p + 1] - '0');
  }

  // Reads the tag at p into info; returns where the next one may start, or 0 to stop.
  size_t tag(SndhInfo& info, size_t p) {
    if (at(p, "HDNS")) {
      info.has_end_tag = true;
      return 0;
    }
    auto string_tag = [&](std::string& field) {
      size_t end = 0;
      field = text(p + 4, end);
      return end;
    };
    if (at(p, "TITL")) return string_tag(info.title);
    if (at(p, "COMM")) return string_tag(info.composer);
    if (at(p, "RIPP")) return string_tag(info.ripper);
    if (at(p, "CONV")) return string_tag(info.converter);
    if (at(p, "YEAR")) return string_tag(info.year);
    if (at(p, "FLAG")) return string_tag(info.flags);
    if (at(p, "TIME")) return words(p + 4, info.seconds);
    if (at(p, "FRMS")) return longs(p + 4, info.frames);
    if (at(p, "!#SN") || at(p, "#!SN")) return names(p + 4, info.subsong_names);
    if (at2(p, '#', '#')) {
      const int n = two_digits(p + 2);
      if (n < 0) return 0;
      info.subsong_count = n;
      return p + 4;
    }
    if (at2(p, '!', '#') || at2(p, '#', '!')) {
      const int n = two_digits(p + 2);
      if (n < 0) return 0;
      info.default_subsong = n;
      return p + 4;
    }
    static constexpr std::array<std::pair<char, ReplayTimer>, 4> timers = {
        {{'A', ReplayTimer::a}, {'B', ReplayTimer::b}, {'C', ReplayTimer::c}, {'D', ReplayTimer::d}}};
    for (const auto& [letter, timer] : timers)
      if (at2(p, 'T', letter)) return rate(p + 2, timer, info);
    if (at2(p, '!', 'V')) return rate(p + 2, ReplayTimer::vbl, info);
    return 0;
  }

  size_t rate(size_t p, ReplayTimer timer, SndhInfo& info) const {
    size_t q = p;
    int hz = 0;
    while (q < limit_ && is_digit(b_[q]) && hz <= max_replay_hz) hz = hz * 10 + (b_[q++] - '0');
    if (q == p) return 0;
    info.timer = timer;
    info.replay_hz = hz >= 1 && hz <= max_replay_hz ? hz : 50;
    while (q < limit_ && is_digit(b_[q])) ++q;
    return q;
  }

  // Tables of one entry per subsong start at an even offset (assemblers align them).
  size_t words(size_t p, std::vector<std::uint16_t>& out) const {
    p += p & 1;
    out.assign(size_t(count_), 0);
    for (size_t i = 0; i < out.size(); ++i, p += 2) {
      if (p + 2 > limit_) return 0;
      out[i] = be16(b_, p);
    }
    return p;
  }
  size_t longs(size_t p, std::vector<std::uint32_t>& out) const {
    p += p & 1;
    out.assign(size_t(count_), 0);
    for (size_t i = 0; i < out.size(); ++i, p += 4) {
      if (p + 4 > limit_) return 0;
      out[i] = be32(b_, p);
    }
    return p;
  }
  // The offset table is skipped: the names follow it as consecutive texts.
  size_t names(size_t p, std::vector<std::string>& out) const {
    p += (p & 1) + 2 * size_t(count_);
    out.clear();
    for (int i = 0; i < count_; ++i) {
      if (p >= limit_) return 0;
      size_t end = 0;
      out.push_back(text(p, end));
      p = end;
    }
    return p;
  }

  std::span<const std::uint8_t> b_;
  size_t limit_;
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
  return bytes.size() >= tags_start && bytes[12] == 'S' && bytes[13] == 'N' && bytes[14] == 'D' && bytes[15] == 'H';
}

Parsed<SndhInfo> read_sndh_header(std::span<const std::uint8_t> bytes) {
  if (!is_sndh(bytes)) return Parsed<SndhInfo>::fail("sndh: no SNDH id at offset 12");
  const size_t limit = scan_limit(bytes);
  const int guess = count_guess(bytes, limit);
  SndhInfo info = TagScanner(bytes, limit, guess).scan();
  if (info.subsong_count != guess) info = TagScanner(bytes, limit, info.subsong_count).scan();
  // Tables hold one entry per subsong, whatever the scans met.
  const size_t n = size_t(info.subsong_count);
  if (info.seconds.size() > n) info.seconds.resize(n);
  if (info.frames.size() > n) info.frames.resize(n);
  if (info.subsong_names.size() > n) info.subsong_names.resize(n);
  return Parsed<SndhInfo>::ok(std::move(info));
}

}  // namespace player
