// Bounded little-endian reader over the vector file format; see m68k_vectors.h.
#include "m68k_vectors.h"

#include <cstdio>

namespace m68k::vectors {

namespace {

constexpr std::uint32_t file_magic = 0x1A3F5D71;
constexpr std::uint32_t vector_magic = 0xABC12367;
constexpr std::uint32_t name_magic = 0x89ABCDEF;
constexpr std::uint32_t state_magic = 0x01234567;
constexpr std::uint32_t transactions_magic = 0x456789AB;

// A cursor that never passes its end: a short read records the first failure and yields zeros.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  size_t left() const { return bytes_.size() - pos_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  void fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    pos_ = bytes_.size();
  }

  std::uint32_t u8() {
    if (left() < 1) return fail("unexpected end of data"), 0;
    return bytes_[pos_++];
  }
  std::uint32_t u16() {
    std::uint32_t lo = u8();
    return lo | u8() << 8;
  }
  std::uint32_t u32() {
    if (left() < 4) return fail("unexpected end of data"), 0;
    std::uint32_t v = std::uint32_t(bytes_[pos_]) | std::uint32_t(bytes_[pos_ + 1]) << 8 |
                      std::uint32_t(bytes_[pos_ + 2]) << 16 | std::uint32_t(bytes_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  std::span<const std::uint8_t> take(size_t n) {
    if (left() < n) return fail("unexpected end of data"), std::span<const std::uint8_t>{};
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void expect(std::uint32_t magic, const char* what) {
    if (u32() != magic) fail(std::string("bad magic in ") + what);
  }
  // Takes a block whose first u32 is its own size (that field included) as a reader of its own.
  Reader block(const char* what) {
    std::uint32_t size = u32();
    if (failed()) return Reader({});
    if (size < 4 || size - 4 > left()) {
      fail(std::string(what) + " size out of range");
      return Reader({});
    }
    return Reader(take(size - 4));
  }

 private:
  std::span<const std::uint8_t> bytes_;
  size_t pos_ = 0;
  std::string error_;
};

void read_state(Reader& r, State& s) {
  Reader b = r.block("state block");
  b.expect(state_magic, "state block");
  for (auto& reg : s.regs) reg = b.u32();
  for (auto& w : s.prefetch) w = std::uint16_t(b.u32());
  std::uint32_t n = b.u32();
  if (!b.failed() && n > b.left() / 6) b.fail("memory word count exceeds its block");
  if (!b.failed()) s.memory.reserve(n);
  for (std::uint32_t i = 0; i < n && !b.failed(); ++i) {
    std::uint32_t address = b.u32();
    std::uint32_t value = b.u16();
    if (address > 0xFFFFFF || (address & 1)) b.fail("memory word at a bad address");
    s.memory.push_back({address, std::uint16_t(value)});
  }
  if (b.failed()) r.fail(b.error());
}

void read_vector(Reader& r, Vector& v) {
  Reader rec = r.block("vector record");
  rec.expect(vector_magic, "vector record");

  Reader name = rec.block("name block");
  name.expect(name_magic, "name block");
  std::uint32_t len = name.u32();
  auto text = name.take(len);
  v.name.assign(text.begin(), text.end());
  if (name.failed()) rec.fail(name.error());

  read_state(rec, v.initial);
  read_state(rec, v.final);

  Reader tr = rec.block("transaction block");
  tr.expect(transactions_magic, "transaction block");
  v.cycles = tr.u32();
  std::uint32_t n = tr.u32();
  if (!tr.failed() && n > tr.left() / 5) tr.fail("transaction count exceeds its block");
  if (!tr.failed()) v.transactions.reserve(n);
  for (std::uint32_t i = 0; i < n && !tr.failed(); ++i) {
    Transaction t{};
    t.kind = std::uint8_t(tr.u8());
    t.cycles = tr.u32();
    if (t.kind > 5) tr.fail("unknown transaction kind");
    if (t.kind != 0) {
      t.function_code = tr.u32();
      t.address = tr.u32();
      t.data = tr.u32();
      t.uds = tr.u32();
      t.lds = tr.u32();
    }
    v.transactions.push_back(t);
  }
  if (tr.failed()) rec.fail(tr.error());
  if (rec.failed()) r.fail(rec.error());
}

}  // namespace

File parse(std::span<const std::uint8_t> bytes) {
  File f;
  Reader r(bytes);
  r.expect(file_magic, "file header");
  std::uint32_t count = r.u32();
  // Each record needs well over 16 bytes; a count beyond that cannot be honest.
  if (!r.failed() && count > r.left() / 16) r.fail("vector count exceeds the file");
  if (!r.failed()) f.vectors.reserve(count);
  for (std::uint32_t i = 0; i < count && !r.failed(); ++i) {
    Vector v;
    read_vector(r, v);
    if (!r.failed()) f.vectors.push_back(std::move(v));
  }
  if (!r.failed() && r.left() != 0) r.fail("trailing bytes after the last vector");
  if (r.failed()) {
    f.error = "vector " + std::to_string(f.vectors.size()) + ": " + r.error();
    f.vectors.clear();
  }
  return f;
}

File load(const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return File{{}, "cannot open " + path};
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  bool err = std::ferror(fp);
  std::fclose(fp);
  if (err) return File{{}, "cannot read " + path};
  File f = parse(bytes);
  if (!f.ok()) f.error = path + ": " + f.error;
  return f;
}

}  // namespace m68k::vectors
