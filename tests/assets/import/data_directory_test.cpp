/*
 * Checks where the writable data directory is placed for different values of XDG_DATA_HOME and
 * HOME. Each test sets or unsets the variables first, then calls writable_runtime_directory, which
 * creates the folder it returns or throws when neither variable is set.
 */
#include "assets/import/data_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/scoped_environment.h"

namespace zorvane::assets {
namespace {

namespace fs = std::filesystem;

class DataDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps the tests' folders apart. The seed can be the same in two runs, so
    // anything left under that name is removed before use.
    root_ = fs::temp_directory_path() /
            ("zorvane-data-directory-" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  testing::ScopedEnvironment environment_;
};

TEST_F(DataDirectory, IsTheCreatedPreferencePath) {
  environment_.set("XDG_DATA_HOME", root_.string());
  const fs::path directory = writable_runtime_directory("/ignored/legacy/folder");
  // The empty last element stands for a trailing separator. Path comparison goes element by
  // element, so without it the two would differ.
  EXPECT_EQ(directory, root_ / "ZorvaneEnhanced" / "ZorvaneEnhanced" / "");
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(directory / "Zorvane-Assets.BIN",
            root_ / "ZorvaneEnhanced" / "ZorvaneEnhanced" / "Zorvane-Assets.BIN");
}

TEST_F(DataDirectory, FallsBackToHome) {
  // XDG_DATA_HOME has to be absent for HOME to be used.
  environment_.unset("XDG_DATA_HOME");
  environment_.set("HOME", root_.string());
  EXPECT_EQ(writable_runtime_directory({}),
            root_ / ".local" / "share" / "ZorvaneEnhanced" / "ZorvaneEnhanced" / "");
}

TEST_F(DataDirectory, FailsWithoutAnyPreferencePath) {
  environment_.unset("XDG_DATA_HOME");
  environment_.unset("HOME");
  try {
    writable_runtime_directory({});
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& error) {
    const std::string prefix = "unable to locate writable application data: ";
    const std::string message = error.what();
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    EXPECT_GT(message.size(), prefix.size()) << "SDL's error text is missing";
  }
}

}  // namespace
}  // namespace zorvane::assets
