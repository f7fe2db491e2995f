// SNDH tunes built in code for the tool tests: entry slots that return at once, then any tags.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tools_test {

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
  TuneBuilder& word(uint16_t w) {
    bytes_.push_back(uint8_t(w >> 8));
    bytes_.push_back(uint8_t(w));
    return *this;
  }
  TuneBuilder& word32(uint32_t l) { return word(uint16_t(l >> 16)).word(uint16_t(l)); }
  TuneBuilder& even() {
    if (bytes_.size() & 1) bytes_.push_back(0);
    return *this;
  }
  TuneBuilder& words(std::string_view tag, std::initializer_list<uint16_t> ws) {
    even().text(tag);
    for (uint16_t w : ws) word(w);
    return *this;
  }
  TuneBuilder& longs(std::string_view tag, std::initializer_list<uint32_t> ls) {
    even().text(tag);
    for (uint32_t l : ls) word32(l);
    return *this;
  }
  std::vector<uint8_t> done() {
    even().text("HDNS");
    word(0x4E75);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace tools_test
