#include "app/driver/loop/ov_save_ram_keeper.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// A writer that fails the first `failures` writes, then succeeds, keeping what it wrote.
struct FlakyWriter {
  int failures = 0;
  int calls = 0;
  std::vector<uint8_t> file{};

  OvSaveRamKeeper::Writer writer() {
    return [this](const std::filesystem::path&, std::span<const uint8_t> ram) {
      ++calls;
      if (failures > 0) {
        --failures;
        return false;
      }
      file.assign(ram.begin(), ram.end());
      return true;
    };
  }
};

TEST(OvSaveRamKeeper, AFailedWriteStaysDirtyAndIsRetriedAtTheNextChangeAndAtTheEnd) {
  FlakyWriter disk{.failures = 1};
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> ram(65536, 0);
  ::testing::internal::CaptureStderr();
  {
    OvSaveRamKeeper keeper("/nowhere/zorvane-ov.srm", buffer, true, disk.writer());
    keeper.update(ram);  // fails
    EXPECT_TRUE(keeper.dirty());
    keeper.update(ram);  // unchanged: no new attempt every tick
    EXPECT_EQ(disk.calls, 1);
    ram[5] = 7;
    keeper.update(ram);  // the change retries and succeeds
    EXPECT_FALSE(keeper.dirty());
    EXPECT_EQ(disk.calls, 2);
    EXPECT_EQ(disk.file, ram);
  }
  {
    disk.failures = 2;
    OvSaveRamKeeper keeper("/nowhere/zorvane-ov.srm", buffer, true, disk.writer());
    ram[6] = 9;
    keeper.update(ram);  // fails
    keeper.flush();      // the run's end retries: fails again, still dirty
    EXPECT_TRUE(keeper.dirty());
    keeper.flush();  // succeeds
    EXPECT_FALSE(keeper.dirty());
    EXPECT_EQ(disk.file, ram);
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // One warning per run, naming the file.
  const std::string warning =
      "warning: could not save Zorvane OV cartridge RAM to \"/nowhere/zorvane-ov.srm\"\n";
  EXPECT_EQ(errors, warning + warning);
}

TEST(OvSaveRamKeeper, TestRunsKeepTheRamInMemoryOnly) {
  FlakyWriter disk;
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> ram(65536, 3);
  OvSaveRamKeeper keeper("x.srm", buffer, false, disk.writer());
  keeper.update(ram);
  keeper.flush();
  EXPECT_EQ(disk.calls, 0);
  EXPECT_EQ(buffer, ram);  // the next OV run of the process boots with it
}

}  // namespace
}  // namespace zorvane::app
