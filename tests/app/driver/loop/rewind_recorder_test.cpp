// Rewind's recorder: F12 turns it on and off, a load starts it anew, and a frame the history
// cannot take (a wrong size, a GPU read-back that fails) turns rewind off with one warning line
// instead of ending the program.
#include "app/driver/loop/rewind_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;

std::vector<uint8_t> frame_of(uint32_t width, uint32_t height, uint8_t shade) {
  return std::vector<uint8_t>(size_t{width} * height * 4, shade);
}

TEST(RewindRecorder, TogglesAndStartsAnewAfterALoad) {
  RewindRecorder rewind;
  EXPECT_FALSE(rewind.on());
  EXPECT_EQ(rewind.history(), nullptr);
  const std::vector<uint8_t> frame = frame_of(4, 2, 9);
  EXPECT_TRUE(
      rewind.record(4, 2, [&] { return std::span<const uint8_t>(frame); }));  // off: nothing
  rewind.restart();
  EXPECT_FALSE(rewind.on());

  EXPECT_TRUE(rewind.toggle());
  for (int i = 0; i < 3; ++i) rewind.record(4, 2, [&] { return std::span<const uint8_t>(frame); });
  EXPECT_EQ(rewind.history()->frame_count(), 3u);
  rewind.restart();
  ASSERT_TRUE(rewind.on());
  EXPECT_EQ(rewind.history()->frame_count(), 0u);
  EXPECT_FALSE(rewind.toggle());
  EXPECT_EQ(rewind.history(), nullptr);
}

TEST(RewindRecorder, AFrameTheHistoryRefusesTurnsRewindOffWithOneWarning) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    bool read_back_fails;
    const char* warning;
  };
  const Case cases[] = {
      {"RGBA of another size", 4, 3, false,
       "warning: rewind disabled: presentation RGBA size does not match dimensions"},
      {"no size", 0, 2, false, "warning: rewind disabled: invalid presentation dimensions"},
      {"a failed read-back", 4, 2, true, "warning: rewind disabled: GPU frame readback failed"},
  };
  const std::vector<uint8_t> frame = frame_of(4, 2, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewindRecorder rewind;
    rewind.toggle();
    const auto pixels = [&]() -> std::span<const uint8_t> {
      if (c.read_back_fails) throw std::runtime_error("GPU frame readback failed");
      return frame;
    };
    diagnostics::ScopedCapture capture;
    EXPECT_TRUE(rewind.record(4, 2, [&] { return std::span<const uint8_t>(frame); }));
    EXPECT_FALSE(rewind.record(c.width, c.height, pixels));
    EXPECT_FALSE(rewind.on());
    // Later frames go by without a history and without more lines.
    EXPECT_TRUE(rewind.record(c.width, c.height, pixels));
    EXPECT_THAT(capture.lines(), ElementsAre(c.warning));
  }
}

}  // namespace
}  // namespace zorvane::app
