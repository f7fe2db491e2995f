// The vector file reader: a small file built here parses field by field; truncated files and
// files whose counts or sizes lie are refused with a reason, never read out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "m68k_vectors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as all numbers in this format are written: 0x4E71 goes out as 71 4E 00 00.
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// Drops whatever lies above bit 15.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
// GCC 12 at -O3 inlines these vector inserts and then warns about copies from or into regions it
// wrongly sizes as empty (stringop-overread/-overflow false positives); the code is plain.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
// Prefixes a block with its size (which counts the size field itself).
Bytes sized(const Bytes& body) {
  Bytes b;
  // An 11-byte body gets the size 15, so the size added to the offset of the size field gives the
  // start of the next block.
  put32(b, std::uint32_t(body.size() + 4));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Offsets of fields that the lying-file cases below overwrite.
struct Layout {
  // Offsets count from the start of the file. The record's size field has no entry, as it lies 4
  // bytes after vector_count.
  size_t vector_count, name_length, memory_count, memory_address, transaction_count, transaction_kind;
};

// Builds one state with a single memory word. base is the file offset of this block's own size
// field, which sized() puts in front only at the end; hence the 4 added to each noted offset. With
// a null layout nothing is noted and base goes unused.
Bytes state_block(std::uint32_t pc, std::uint32_t address, std::uint16_t word, Layout* layout, size_t base) {
  Bytes s;
  put32(s, 0x01234567);
  // Each of the 19 registers holds its own index, except the last, which holds pc.
  for (int i = 0; i < 19; ++i) put32(s, i == 18 ? pc : std::uint32_t(i));
  put32(s, 0x4E71);
  put32(s, 0x4E75);
  if (layout) layout->memory_count = base + 4 + s.size();
  put32(s, 1);
  if (layout) layout->memory_address = base + 4 + s.size();
  put32(s, address);
  put16(s, word);
  return sized(s);
}

// The file magic is at 0, the vector count at 4 and the record size at 8, so rec_base is 12. The
// name length then falls at 24, the memory count at 123, the memory address at 127, the
// transaction count at 247 and the first kind at 251; the whole file is 281 bytes.
Bytes sample_file(Layout& at) {
  Bytes file;
  put32(file, 0x1A3F5D71);
  at.vector_count = file.size();
  put32(file, 1);

  Bytes rec;  // offsets inside rec are relative to the record's first byte, after its size
  put32(rec, 0xABC12367);
  const size_t rec_base = file.size() + 4;
  Bytes name;
  put32(name, 0x89ABCDEF);
  // Taken before the length is written, while name.size() still is the field's position in the
  // body.
  at.name_length = rec_base + rec.size() + 4 + name.size();
  put32(name, 3);
  name.insert(name.end(), {'N', 'O', 'P'});
  append(rec, sized(name));
  // rec.size() is read before append() grows rec, so the sum is where this block will start: 12 +
  // 19 = 31.
  append(rec, state_block(0x1004, 0x1000, 0x4E71, &at, rec_base + rec.size()));
  // No layout here, or the offsets noted for the initial state would be overwritten.
  append(rec, state_block(0x1006, 0x1000, 0x4E71, nullptr, 0));
  Bytes tr;
  put32(tr, 0x456789AB);
  put32(tr, 4);
  at.transaction_count = rec_base + rec.size() + 4 + tr.size();
  put32(tr, 2);
  at.transaction_kind = rec_base + rec.size() + 4 + tr.size();
  tr.push_back(2);  // a read
  put32(tr, 4);
  // Only the read carries these five numbers, the second being its address; the idle entry ends
  // after its cycles. The entries therefore take 25 and 5 bytes.
  for (std::uint32_t v : {6u, 0x1004u, 0x4E75u, 1u, 1u}) put32(tr, v);
  tr.push_back(0);  // an idle cycle
  put32(tr, 2);
  append(rec, sized(tr));
  append(file, sized(rec));
  return file;
}

// Overwrites in place, so the file keeps its length and the other offsets stay valid. There is no
// bounds check: at + 4 must not exceed b.size().
void poke32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = std::uint8_t(v >> (8 * i));
}

TEST(VectorReader, ReadsEveryField) {
  Layout at{};
  auto f = m68k::vectors::parse(sample_file(at));
  ASSERT_TRUE(f.ok()) << f.error;
  ASSERT_EQ(f.vectors.size(), 1u);
  const auto& v = f.vectors[0];
  EXPECT_EQ(v.name, "NOP");
  EXPECT_EQ(v.initial.regs[18], 0x1004u);
  EXPECT_EQ(v.final.regs[18], 0x1006u);
  EXPECT_EQ(v.initial.prefetch[0], 0x4E71);
  EXPECT_EQ(v.initial.prefetch[1], 0x4E75);
  ASSERT_EQ(v.initial.memory.size(), 1u);
  EXPECT_EQ(v.initial.memory[0].address, 0x1000u);
  EXPECT_EQ(v.initial.memory[0].value, 0x4E71);
  EXPECT_EQ(v.cycles, 4u);
  ASSERT_EQ(v.transactions.size(), 2u);
  EXPECT_EQ(v.transactions[0].kind, 2);
  EXPECT_EQ(v.transactions[0].address, 0x1004u);
  EXPECT_EQ(v.transactions[1].kind, 0);
  EXPECT_EQ(v.transactions[1].cycles, 2u);
}

TEST(VectorReader, RefusesEveryTruncation) {
  Layout at{};
  Bytes whole = sample_file(at);
  // Stops one byte short of the whole file, so cuts inside every field and on every block boundary
  // are tried.
  for (size_t n = 0; n < whole.size(); ++n) {
    Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    cut.shrink_to_fit();  // so ASan sees any read past the end
    auto f = m68k::vectors::parse(cut);
    EXPECT_FALSE(f.ok()) << "accepted a file cut to " << n << " bytes";
    EXPECT_TRUE(f.vectors.empty());
  }
}

TEST(VectorReader, RefusesLyingFields) {
  struct Case {
    const char* what;
    std::function<void(Bytes&, const Layout&)> spoil;
  };
  // Each case spoils one thing, so that one check has to catch it: 0x1001 is odd but within 24
  // bits, while 0x1000000 is even and the first address past them.
  const Case cases[] = {
      {"bad file magic", [](Bytes& b, const Layout&) { b[0] ^= 1; }},
      {"vector count beyond the file", [](Bytes& b, const Layout& at) { poke32(b, at.vector_count, 1000); }},
      {"vector count at its maximum", [](Bytes& b, const Layout& at) { poke32(b, at.vector_count, 0xFFFFFFFF); }},
      {"record size beyond the file", [](Bytes& b, const Layout& at) { poke32(b, at.vector_count + 4, 0x7FFFFFFF); }},
      {"record size below its own field", [](Bytes& b, const Layout& at) { poke32(b, at.vector_count + 4, 2); }},
      {"name longer than its block", [](Bytes& b, const Layout& at) { poke32(b, at.name_length, 0xFFFFFFF0); }},
      {"memory count beyond its block", [](Bytes& b, const Layout& at) { poke32(b, at.memory_count, 0x40000000); }},
      {"memory word at an odd address", [](Bytes& b, const Layout& at) { poke32(b, at.memory_address, 0x1001); }},
      {"memory word past 24 bits", [](Bytes& b, const Layout& at) { poke32(b, at.memory_address, 0x1000000); }},
      {"transaction count beyond its block",
       [](Bytes& b, const Layout& at) { poke32(b, at.transaction_count, 0x10000000); }},
      {"unknown transaction kind", [](Bytes& b, const Layout& at) { b[at.transaction_kind] = 9; }},
      {"trailing bytes", [](Bytes& b, const Layout&) { b.push_back(0); }},
  };
  for (const auto& c : cases) {
    Layout at{};
    // A fresh file for each case, so damage does not add up.
    Bytes b = sample_file(at);
    c.spoil(b, at);
    auto f = m68k::vectors::parse(b);
    EXPECT_FALSE(f.ok()) << c.what;
    EXPECT_FALSE(f.error.empty()) << c.what;
  }
}

TEST(VectorReader, MissingFileIsAnError) {
  auto f = m68k::vectors::load("/nonexistent/ADD.b.json.bin");
  EXPECT_FALSE(f.ok());
}

}  // namespace
