// SNDH tunes built in code for the tool tests: entry slots that return at once, then any tags.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tools_test {

// Builds a tune as a byte vector, one chained call after another, with 16- and 32-bit values
// stored high byte first. The constructor writes the entry slots and the SNDH mark, so tags follow
// in call order. words() and longs() pad to an even offset before their tag; text() and z() do
// not.
class TuneBuilder {
 public:
  TuneBuilder() {
    for (int slot = 0; slot < 3; ++slot) word(0x4E75).word(0x4E71);  // rts; nop
    text("SNDH");
  }
  TuneBuilder& text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  TuneBuilder& z(std::string_view s) {  // NUL-terminated
    text(s);
    bytes_.push_back(0);
    return *this;
  }
  TuneBuilder& word(std::uint16_t w) {
    bytes_.push_back(std::uint8_t(w >> 8));
    bytes_.push_back(std::uint8_t(w));
    return *this;
  }
  TuneBuilder& word32(std::uint32_t l) { return word(std::uint16_t(l >> 16)).word(std::uint16_t(l)); }
  TuneBuilder& even() {
    if (bytes_.size() & 1) bytes_.push_back(0);
    return *this;
  }
  TuneBuilder& words(std::string_view tag, std::initializer_list<std::uint16_t> ws) {
    even().text(tag);
    for (std::uint16_t w : ws) word(w);
    return *this;
  }
  TuneBuilder& longs(std::string_view tag, std::initializer_list<std::uint32_t> ls) {
    even().text(tag);
    for (std::uint32_t l : ls) word32(l);
    return *this;
  }
  std::vector<std::uint8_t> done() {
    // Appends to the builder's own bytes, so a second call would add a second HDNS.
    even().text("HDNS");
    word(0x4E75);
    return bytes_;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tools_test
