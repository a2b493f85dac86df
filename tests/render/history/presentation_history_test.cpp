// Recording, eviction and browsing of the presentation history, its refusals, a frame larger
// than the queue's limit, and lost frames.
#include "render/history/presentation_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "diagnostics/trace.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A 4 x 2 frame whose every byte is `value`.
std::vector<uint8_t> flat(uint8_t value, uint32_t width = 4, uint32_t height = 2) {
  // Widened before multiplying, so the byte count is not computed in 32 bits.
  return std::vector<uint8_t>(size_t{width} * height * 4, value);
}

void record_flat(PresentationHistory& history, uint8_t value) {
  history.record(4, 2, flat(value));
}

// The first byte is enough because the frames are flat. 0 also means that there is no frame, so
// the tests that use this record values from 1 up.
uint8_t shown(PresentationHistory& history) {
  const PresentationFrame* frame = history.current();
  return frame == nullptr ? 0 : frame->rgba[0];
}

TEST(PresentationHistory, TheFirstFrameIsLiveAlone) {
  // A frame is 4 * 2 * 4 = 32 bytes, so neither the budget of 1 MiB nor the limit of ten frames
  // evicts anything here.
  PresentationHistory history(1 << 20, 10);
  EXPECT_EQ(history.current(), nullptr);
  EXPECT_TRUE(history.at_live());
  record_flat(history, 7);
  // Read straight after recording: the count has to include a frame that was only just queued.
  EXPECT_EQ(history.frame_count(), 1U);
  EXPECT_EQ(history.cursor(), 0U);
  EXPECT_TRUE(history.at_live());
  EXPECT_EQ(shown(history), 7);
}

TEST(PresentationHistory, StepsBackAndForwardThroughEveryFrame) {
  PresentationHistory history(1 << 20, 10);
  for (uint8_t v = 1; v <= 4; ++v) record_flat(history, v);
  EXPECT_EQ(history.frame_count(), 4U);
  // A refused step returns false and leaves the view where it was, as the next line checks.
  EXPECT_FALSE(history.step_forward()) << "at the live frame";
  EXPECT_EQ(shown(history), 4);
  for (uint8_t v = 3; v >= 1; --v) {
    ASSERT_TRUE(history.step_back());
    EXPECT_EQ(shown(history), v);
  }
  EXPECT_FALSE(history.step_back()) << "at the oldest frame";
  EXPECT_EQ(history.cursor(), 0U);
  EXPECT_FALSE(history.at_live());
  // Jumps from the oldest frame to the newest in one call, past the two in between.
  history.to_live();
  EXPECT_TRUE(history.at_live());
  EXPECT_EQ(shown(history), 4);
}

TEST(PresentationHistory, EvictsTheOldestFramesBeyondItsLimits) {
  // Maximum frames 3: the fourth commit drops the oldest, the view stays live.
  PresentationHistory counted(1 << 20, 3);
  for (uint8_t v = 1; v <= 4; ++v) record_flat(counted, v);
  EXPECT_EQ(counted.frame_count(), 3U);
  // The cursor is an index from the oldest kept frame, so the newest of three is 2, although four
  // were recorded.
  EXPECT_EQ(counted.cursor(), 2U);
  EXPECT_TRUE(counted.at_live());
  // Walks to the oldest frame that is left. Frame 1 is gone, so the walk ends at 2.
  while (counted.step_back()) {
  }
  EXPECT_EQ(shown(counted), 2);

  // A budget of one byte: two frames always remain, never more.
  PresentationHistory tiny(1, 100);
  for (uint8_t v = 1; v <= 5; ++v) {
    record_flat(tiny, v);
    // Checked after each record, so a count that rises above two for a while is caught as well.
    EXPECT_LE(tiny.frame_count(), 2U);
  }
  EXPECT_EQ(tiny.frame_count(), 2U);
  ASSERT_TRUE(tiny.step_back());
  // Frames 4 and 5 remain of the five; one step back from 5 shows 4.
  EXPECT_EQ(shown(tiny), 4);
}

TEST(PresentationHistory, RecordingWhileBrowsingDropsTheNewerFrames) {
  PresentationHistory history(1 << 20, 10);
  for (uint8_t v = 1; v <= 5; ++v) record_flat(history, v);
  ASSERT_TRUE(history.step_back());
  ASSERT_TRUE(history.step_back());
  // The view is at 3 after two steps back from 5. Recording 9 there drops 4 and 5 and leaves 1, 2,
  // 3, 9, with the view on 9.
  record_flat(history, 9);
  EXPECT_EQ(history.frame_count(), 5U - 2U + 1U);
  EXPECT_TRUE(history.at_live());
  EXPECT_EQ(shown(history), 9);
  ASSERT_TRUE(history.step_back());
  EXPECT_EQ(shown(history), 3);
}

TEST(PresentationHistory, ANewSizeStartsANewHistory) {
  PresentationHistory history(1 << 20, 10);
  record_flat(history, 1);
  record_flat(history, 2);
  // 2 x 2 against the 4 x 2 before it. Both earlier frames go, so there is nothing left to step
  // back to.
  history.record(2, 2, flat(3, 2, 2));
  EXPECT_EQ(history.frame_count(), 1U);
  EXPECT_EQ(history.current()->width, 2U);
  EXPECT_FALSE(history.step_back());
}

TEST(PresentationHistory, RefusesBadSettingsAndFrames) {
  EXPECT_THAT(
      [] { PresentationHistory(0, 10); },
      ThrowsMessage<std::invalid_argument>(StrEq("presentation history budget cannot be zero")));
  EXPECT_THAT([] { PresentationHistory(10, 1); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("presentation history must retain at least two frames")));
  PresentationHistory history(1 << 20, 10);
  const auto huge = std::numeric_limits<uint32_t>::max();
  EXPECT_THAT([&] { history.record(0, 2, {}); },
              ThrowsMessage<std::invalid_argument>(StrEq("invalid presentation dimensions")));
  // The product of the two sides still fits in 64 bits, but four times it does not. The message
  // must name the dimensions, not a size mismatch found with a wrapped product.
  EXPECT_THAT([&] { history.record(huge, huge, {}); },
              ThrowsMessage<std::invalid_argument>(StrEq("invalid presentation dimensions")));
  // 16 bytes are passed where 4 x 2 needs 32.
  EXPECT_THAT([&] { history.record(4, 2, flat(1, 4, 1)); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("presentation RGBA size does not match dimensions")));
  // A refused frame must leave no trace: the count stays at zero after all three.
  EXPECT_EQ(history.frame_count(), 0U);
}

TEST(PresentationHistory, TheDestructorCommitsWhatIsQueued) {
  // Nothing to observe after destruction but that it ends: every queued frame is taken.
  for (int round = 0; round < 20; ++round) {
    PresentationHistory history(1 << 20, 4);
    // Twice as many frames as the history may keep, with no call in between that reads the
    // history, so the destructor at the end of each round can meet queued frames and evictions.
    for (uint8_t v = 0; v < 8; ++v) record_flat(history, v);
  }
}

// A frame larger than the queue's limit on its own used to wait forever for room that could
// never come; it now waits for an empty queue and goes alone.
TEST(PresentationHistory, AFrameLargerThanTheQueueLimitIsRecorded) {
  constexpr uint32_t kSide = 4097;  // 4097 x 4097 x 4 bytes > 64 MiB
  // 4097 * 4097 * 4 = 67,141,636 bytes against 67,108,864 in 64 MiB. The multiplication is done in
  // 64 bits so that it cannot wrap.
  static_assert(uint64_t{kSide} * kSide * 4 > PresentationHistory::kQueueLimit);
  PresentationHistory history(1 << 30, 3);
  std::vector<uint8_t> frame(size_t{kSide} * kSide * 4, 1);
  history.record(kSide, kSide, frame);
  // Changed after the first record has returned. The check for 1 at the end fails if the recorded
  // frame sees this write.
  frame[12345] = 2;
  history.record(kSide, kSide, frame);
  EXPECT_EQ(history.frame_count(), 2U);
  EXPECT_EQ(history.current()->rgba[12345], 2);
  ASSERT_TRUE(history.step_back());
  EXPECT_EQ(history.current()->rgba[12345], 1);
}

TEST(PresentationHistory, LostFramesAreCountedAndReportedOnce) {
  // Has to exist before the first loss, since it collects the lines written while it is alive.
  diagnostics::ScopedCapture capture;
  LostFrames lost;
  lost.note("out of memory");
  lost.note("out of memory");
  // Another reason is counted too but prints no second line: the one warning is for the first
  // loss, whatever follows.
  lost.note("something else");
  EXPECT_EQ(lost.count(), 3U);
  EXPECT_THAT(capture.lines(),
              ::testing::ElementsAre(StrEq("warning: presentation history lost a frame it could "
                                           "not store (out of memory); later losses are only "
                                           "counted")));
  // The losses noted above belong to their own counter; a new history starts from zero.
  PresentationHistory history(1 << 20, 4);
  EXPECT_EQ(history.lost_frames(), 0U);
}

}  // namespace
}  // namespace zorvane::render
