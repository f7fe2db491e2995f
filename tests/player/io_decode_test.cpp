// The I/O area ($FF8000-$FFFFFF) as code sees it: which device and register each address is,
// what a read gives at the ends of each device's range, on both byte lanes and where nothing
// answers, and that no access there stops the processor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "player/big_endian.h"
#include "player/io_decode.h"
#include "player/machine.h"

namespace {

using player::decode_io;
using player::IoDevice;
using player::IoRegister;
using player::Machine;
using player::Mfp;

constexpr std::uint32_t io_first = 0xFF8000;
constexpr std::uint32_t io_end = 0x1000000;

std::string hex(std::uint32_t a) {
  char s[16];
  std::snprintf(s, sizeof s, "$%06X", unsigned(a));
  return s;
}

// Each device's addresses, first and last.
struct Span {
  IoDevice device;
  std::uint32_t first, last;
};
constexpr Span device_spans[] = {
    {IoDevice::memory_config, 0xFF8001, 0xFF8001}, {IoDevice::video, 0xFF8200, 0xFF82FF},
    {IoDevice::psg, 0xFF8800, 0xFF88FF},           {IoDevice::dma_sound, 0xFF8900, 0xFF8921},
    {IoDevice::microwire, 0xFF8922, 0xFF8925},     {IoDevice::blitter, 0xFF8A00, 0xFF8A3F},
    {IoDevice::mfp, 0xFFFA00, 0xFFFA3F},           {IoDevice::acia, 0xFFFC00, 0xFFFC07},
};

// Every address of the area belongs to the device whose span holds it, and to none outside
// them: each device's addresses are one unbroken run.
TEST(IoDecode, EachDeviceHoldsOneRunOfAddresses) {
  struct Seen {
    std::uint32_t first = 0, last = 0, count = 0;
  };
  std::map<IoDevice, Seen> seen;
  for (std::uint32_t a = io_first; a < io_end; ++a) {
    const IoDevice d = decode_io(a).device;
    if (d == IoDevice::none) continue;
    Seen& s = seen[d];
    if (s.count++ == 0) s.first = a;
    s.last = a;
  }
  EXPECT_EQ(seen.size(), std::size(device_spans));
  for (const Span& span : device_spans) {
    const Seen& s = seen[span.device];
    EXPECT_EQ(hex(s.first), hex(span.first)) << int(span.device);
    EXPECT_EQ(hex(s.last), hex(span.last)) << int(span.device);
    EXPECT_EQ(s.count, span.last - span.first + 1) << int(span.device);
  }
  // Below the area, RAM and the ROM are no device's.
  for (std::uint32_t a : {0x000000u, 0x3FFFFFu, 0xE00000u, 0xFF7FFFu})
    EXPECT_EQ(decode_io(a).device, IoDevice::none) << hex(a);
}

// The register each address names, at the ends of the ranges and on both byte lanes.
TEST(IoDecode, RegistersAtTheEdgesAndOnBothLanes) {
  constexpr int none = IoRegister::no_register;
  struct Case {
    std::uint32_t address;
    IoRegister expected;
  };
  const Case cases[] = {
      {0xFF8000, {IoDevice::none, none}},
      {0xFF8001, {IoDevice::memory_config, 0}},
      {0xFF8002, {IoDevice::none, none}},
      {0xFF8200, {IoDevice::video, 0}},
      {0xFF820A, {IoDevice::video, 0x0A}},
      {0xFF82FF, {IoDevice::video, 0xFF}},
      // The port's two registers, mirrored through the page on either lane.
      {0xFF8800, {IoDevice::psg, IoRegister::psg_select}},
      {0xFF8801, {IoDevice::psg, IoRegister::psg_select}},
      {0xFF8802, {IoDevice::psg, IoRegister::psg_data}},
      {0xFF8803, {IoDevice::psg, IoRegister::psg_data}},
      {0xFF88FC, {IoDevice::psg, IoRegister::psg_select}},
      {0xFF88FF, {IoDevice::psg, IoRegister::psg_data}},
      {0xFF8900, {IoDevice::dma_sound, 0x00}},
      {0xFF8921, {IoDevice::dma_sound, 0x21}},
      {0xFF8922, {IoDevice::microwire, IoRegister::microwire_data}},
      {0xFF8923, {IoDevice::microwire, IoRegister::microwire_data}},
      {0xFF8924, {IoDevice::microwire, IoRegister::microwire_mask}},
      {0xFF8925, {IoDevice::microwire, IoRegister::microwire_mask}},
      {0xFF8926, {IoDevice::none, none}},
      {0xFF8A00, {IoDevice::blitter, 0x00}},
      {0xFF8A3F, {IoDevice::blitter, 0x3F}},
      {0xFF8A40, {IoDevice::none, none}},
      // The MFP's registers on the odd bytes only, and none past the last (udr, at $FFFA2F).
      {0xFFF9FF, {IoDevice::none, none}},
      {0xFFFA00, {IoDevice::mfp, none}},
      {0xFFFA01, {IoDevice::mfp, Mfp::gpip}},
      {0xFFFA07, {IoDevice::mfp, Mfp::iera}},
      {0xFFFA0E, {IoDevice::mfp, none}},
      {0xFFFA0F, {IoDevice::mfp, Mfp::isra}},
      {0xFFFA2F, {IoDevice::mfp, Mfp::udr}},
      {0xFFFA31, {IoDevice::mfp, none}},
      {0xFFFA3F, {IoDevice::mfp, none}},
      {0xFFFA40, {IoDevice::none, none}},
      {0xFFFC00, {IoDevice::acia, 0}},
      {0xFFFC07, {IoDevice::acia, 7}},
      {0xFFFC08, {IoDevice::none, none}},
      {0xFFFFFF, {IoDevice::none, none}},
  };
  for (const Case& c : cases) {
    const IoRegister r = decode_io(c.address);
    EXPECT_EQ(r.device, c.expected.device) << hex(c.address);
    EXPECT_EQ(r.reg, c.expected.reg) << hex(c.address);
  }
}

std::unique_ptr<Machine> booted() {
  auto m = Machine::create();
  EXPECT_TRUE(m->boot({}));
  return m;
}

// Only addresses no device answers on read as $FF and count as unknown accesses: a device's
// unused bytes (the MFP's even ones, say) read as it gives them without counting.
TEST(IoDecode, OnlyAddressesOfNoDeviceCountAsUnknown) {
  auto m = booted();
  for (std::uint32_t a = io_first; a < io_end; ++a) {
    const std::uint64_t before = m->unknown_accesses();
    const std::uint8_t v = m->read8(a);
    const bool unknown = decode_io(a).device == IoDevice::none;
    ASSERT_EQ(m->unknown_accesses() - before, unknown ? 1u : 0u) << hex(a);
    if (unknown) {
      ASSERT_EQ(v, 0xFF) << hex(a);
    }
  }
}

// What reads give after boot and a few writes, at the ends of each range and on both lanes.
TEST(IoDecode, WhatReadsGive) {
  auto m = booted();
  m->write8(0xFF8800, 8);  // the sound chip: R8 = $0D
  m->write8(0xFF8802, 0x0D);
  m->write8(0xFF8903, 0x01);     // the DMA sound's start address, high byte
  m->write16(0xFF8924, 0x07F0);  // the microwire's mask
  m->write8(0xFF8A00, 0x5A);     // the blitter's first and last bytes
  m->write8(0xFF8A3F, 0xA5);
  m->write8(0xFF82FF, 0x33);  // the video shifter's last byte
  const std::uint64_t unknown_before = m->unknown_accesses();
  struct Case {
    std::uint32_t address;
    std::uint8_t value;
  };
  const Case cases[] = {
      {0xFF8000, 0xFF},
      {0xFF8001, 0x0A},  // the memory configuration TOS sets
      {0xFF8201, 0x3F},
      {0xFF8203, 0x80},  // the screen at $3F8000
      {0xFF820A, 0x02},  // 50 Hz
      {0xFF82FF, 0x33},
      {0xFF8300, 0xFF},
      // The chip reads on the even lane only, the selected register through every mirror.
      {0xFF8800, 0x0D},
      {0xFF8801, 0xFF},
      {0xFF8802, 0x0D},
      {0xFF88FE, 0x0D},
      {0xFF88FF, 0xFF},
      {0xFF8900, 0x00},
      {0xFF8901, 0x00},
      {0xFF8903, 0x01},
      {0xFF8909, 0x01},  // the counter shows the start while stopped
      {0xFF8921, 0x00},
      {0xFF8922, 0x00},
      {0xFF8923, 0x00},
      {0xFF8924, 0x07},
      {0xFF8925, 0xF0},
      {0xFF8926, 0xFF},
      {0xFF8A00, 0x5A},
      {0xFF8A3F, 0xA5},
      {0xFF8A40, 0xFF},
      // The MFP as TOS leaves it; its even bytes and the bytes past its last register give $FF.
      {0xFFFA00, 0xFF},
      {0xFFFA07, 0x1E},
      {0xFFFA09, 0x64},
      {0xFFFA13, 0x1E},
      {0xFFFA17, 0x48},
      {0xFFFA31, 0xFF},
      {0xFFFA3F, 0xFF},
      {0xFFFA40, 0xFF},
      // The ACIAs' status (ready to send) and data registers.
      {0xFFFC00, 0x02},
      {0xFFFC01, 0x02},
      {0xFFFC02, 0x00},
      {0xFFFC04, 0x02},
      {0xFFFC07, 0x00},
      {0xFFFC08, 0xFF},
      {0xFFFFFF, 0xFF},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(m->read8(c.address)), hex(c.value)) << hex(c.address);
  // Of those, $FF8000, $FF8300, $FF8926, $FF8A40, $FFFA40, $FFFC08 and $FFFFFF.
  EXPECT_EQ(m->unknown_accesses() - unknown_before, 7u);

  // Words: the microwire's registers read whole; elsewhere a word is its two bytes.
  EXPECT_EQ(m->read16(0xFF8924), 0x07F0);
  EXPECT_EQ(m->read16(0xFF8925), 0x07F0);  // the lowest address bit is not on the bus
  EXPECT_EQ(m->read16(0xFFFA06), 0xFF1E);
  EXPECT_EQ(m->read16(0xFF8802), 0x0DFF);
}

// Writes: ignored and counted where nothing answers; a device's unused bytes take them silently.
TEST(IoDecode, WritesWhereNothingAnswers) {
  struct Case {
    std::uint32_t address;
    bool word;
    std::uint64_t unknown;  // accesses counted
  };
  const Case cases[] = {
      {0xFF8000, false, 1}, {0xFF8000, true, 1},  // the word's second byte is the memory configuration
      {0xFF8926, true, 2},  {0xFF8A40, false, 1}, {0xFFFA00, false, 0}, {0xFFFA30, true, 0},
      {0xFFFC00, true, 0},  {0xFFFC08, false, 1}, {0xFFFFFE, true, 2},
  };
  for (const Case& c : cases) {
    auto m = booted();
    c.word ? m->write16(c.address, 0) : m->write8(c.address, 0);
    EXPECT_EQ(m->unknown_accesses(), c.unknown) << hex(c.address) << (c.word ? " word" : " byte");
  }
}

// The bus never refuses: code that reads every word of the area runs on to its return.
TEST(IoDecode, ReadingTheWholeAreaRaisesNoException) {
  auto m = booted();
  const std::uint16_t code[] = {0x41F9, 0x00FF, 0x8000,  // lea $ff8000,a0
                                0x303C, 0x3FFF,          // move.w #$3fff,d0
                                0x4A58,                  // loop: tst.w (a0)+
                                0x51C8, 0xFFFC,          // dbra d0,loop
                                0x4E75};                 // rts
  std::uint32_t a = 0x2000;
  for (std::uint16_t w : code) player::put_be16(m->ram(), std::exchange(a, a + 2), w);
  m->start_call(0x2000, 0);
  const std::uint64_t give_up = m->now() + player::cpu_hz;
  while (!m->at_rest() && m->fault() == player::Fault::none && m->now() < give_up) m->run_until(m->now() + 1000);
  EXPECT_EQ(m->fault(), player::Fault::none);
  EXPECT_TRUE(m->at_rest());
  EXPECT_GT(m->unknown_accesses(), 0u);
}

}  // namespace
