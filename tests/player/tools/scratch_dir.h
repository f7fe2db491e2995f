// A fresh folder in the system's temporary folder for each test of a fixture, removed with all
// it holds afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace tools_test {

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made, not just looked for: a name another run holds already is passed over.
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      const std::filesystem::path candidate = temp / ("tools_test_" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) dir_ = candidate.string();
    }
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

}  // namespace tools_test
