// Rewind's share of a presented frame: a read-back of the presented frame that fails (a GPU
// frame the window cannot bring back) turns rewind off with one warning and the title's notice,
// and the run goes on; a frame that reads back is recorded.
#include "app/driver/loop/frame_road.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/driver/process_state.h"
#include "diagnostics/trace.h"
#include "tests/app/driver/loop/loop_window.h"

namespace zorvane::app {
namespace {

class RewindFrameTest : public LoopWindowTest {
 protected:
  RewindFrameTest() {
    process_.window = window_.get();
    process_.rewind.toggle();
  }
  ProcessState process_;
};

TEST_F(RewindFrameTest, AFailedReadBackTurnsRewindOffAndTheRunGoesOn) {
  const std::vector<uint8_t> frame(8 * 4 * 4, 0x40);
  record_rewind_frame(process_, 0, 8, 4, [&] { return std::span<const uint8_t>(frame); });
  ASSERT_TRUE(process_.rewind.on());
  EXPECT_EQ(process_.rewind.history()->frame_count(), 1u);

  diagnostics::ScopedCapture capture;
  EXPECT_NO_THROW(record_rewind_frame(process_, 1, 8, 4, []() -> std::span<const uint8_t> {
    throw std::runtime_error("GPU frame readback failed");
  }));
  EXPECT_FALSE(process_.rewind.on());
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"warning: rewind disabled: GPU frame readback failed"});
  EXPECT_NE(std::string(SDL_GetWindowTitle(window_->sdl_window())).find("REWIND DISABLED"),
            std::string::npos);

  // Rewind stays off: later frames are not read back at all.
  bool read = false;
  record_rewind_frame(process_, 2, 8, 4, [&] {
    read = true;
    return std::span<const uint8_t>(frame);
  });
  EXPECT_FALSE(read);
}

TEST_F(RewindFrameTest, ATestRunWithoutHistoryReadsNothingBack) {
  process_.test.test_run = true;
  process_.test.disable_history = true;
  bool read = false;
  record_rewind_frame(process_, 0, 8, 4, [&]() -> std::span<const uint8_t> {
    read = true;
    throw std::runtime_error("GPU frame readback failed");
  });
  EXPECT_FALSE(read);
  EXPECT_TRUE(process_.rewind.on());
}

}  // namespace
}  // namespace zorvane::app
