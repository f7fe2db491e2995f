// Reader for the 68000 single-step test vector files (one file per instruction group; the layout
// is described in FORMAT.md beside the data). Every length in the file is checked against the
// bytes that are really there: a malformed file gives an error message, never a wild read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace m68k::vectors {

struct MemoryWord {
  std::uint32_t address;  // even, 24-bit
  std::uint16_t value;    // high byte at address, low byte at address + 1
};

struct State {
  // d0-d7, a0-a6, usp, ssp, sr, pc (pc = address of the next prefetch)
  std::array<std::uint32_t, 19> regs{};
  std::array<std::uint16_t, 2> prefetch{};
  std::vector<MemoryWord> memory;
};

struct Transaction {
  std::uint8_t kind;  // 0 idle, 1 write, 2 read, 3 read-modify-write, 4/5 faulted read/write
  std::uint32_t cycles;
  std::uint32_t function_code, address, data, uds, lds;  // zero for idle cycles
};

struct Vector {
  std::string name;
  State initial;
  State final;
  std::uint32_t cycles = 0;
  std::vector<Transaction> transactions;
};

struct File {
  std::vector<Vector> vectors;
  std::string error;  // empty when the whole file was read
  bool ok() const { return error.empty(); }
};

File parse(std::span<const std::uint8_t> bytes);
File load(const std::string& path);

}  // namespace m68k::vectors
