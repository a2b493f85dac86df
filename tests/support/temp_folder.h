/*
 * Ties a uniquely named directory to an object's lifetime: construction creates it empty, write
 * puts binary files into it and returns their paths, and destruction deletes the whole tree.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>

#include <gtest/gtest.h>

namespace zorvane::testing {

// A fresh folder under the system temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    // Null when no test is running; the name is then just the prefix and the random number.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "zorvane-test-";
    if (info != nullptr) {
      name += std::string(info->test_suite_name()) + "-" + info->name() + "-";
    }
    // Parameterised tests have slashes in their names, which would otherwise become nested
    // folders.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    name += std::to_string(std::random_device{}());
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path write(const std::string& name, std::span<const uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zorvane::testing
