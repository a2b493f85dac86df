// The recently presented frames, for pausing and stepping backwards and forwards through them
// (frame-debug and rewind browsing). Recording costs the caller one copy: a private encoder
// thread turns each frame into a 32-bit-word XOR delta against the one before, so only the frame
// in view is held whole and every other is reached by undoing deltas one at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace zorvane::render {

struct PresentationFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4 bytes, R, G, B, A
};

// Frames the encoder failed to commit. Each is lost and counted; the first one says so on
// standard error, later ones only count.
class LostFrames {
 public:
  void note(std::string_view what);
  uint64_t count() const { return count_; }

 private:
  uint64_t count_ = 0;
};

class PresentationHistory {
 public:
  // The most bytes of frames that may wait for the encoder before `record` blocks.
  static constexpr size_t kQueueLimit = 67'108'864;

  // `budget`: the most bytes of deltas kept (not 0); `maximum_frames`: the most frames kept (at
  // least 2). Throws std::invalid_argument otherwise. Starts the encoder thread.
  PresentationHistory(size_t budget, size_t maximum_frames);
  // Commits every frame still queued, then ends the encoder.
  ~PresentationHistory();
  PresentationHistory(const PresentationHistory&) = delete;
  PresentationHistory& operator=(const PresentationHistory&) = delete;

  // Queues a copy of the frame. A new size starts a new, empty history. Blocks while more than
  // kQueueLimit bytes wait for the encoder; a frame larger than that on its own waits only for
  // an empty queue and then goes alone, rather than waiting forever. Throws
  // std::invalid_argument for a zero or unrepresentable size or a span of the wrong length,
  // queuing nothing.
  void record(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);
  // Waits until every queued frame is committed.
  void flush_pending();

  // Browsing and queries first wait for the encoder, like flush_pending.
  bool step_back();
  bool step_forward();
  void to_live();
  bool at_live();
  // The frame in view, or null when nothing is held; valid until the history next changes.
  const PresentationFrame* current();
  size_t frame_count();
  size_t cursor();
  // Frames lost because the encoder failed to commit them.
  uint64_t lost_frames();

 private:
  void wait_idle();
  void reset_for_dimensions(uint32_t width, uint32_t height);
  void commit_frame(PresentationFrame frame);
  void worker_loop();

  size_t budget_;
  size_t maximum_frames_;
  size_t retained_bytes_ = 0;
  std::deque<std::vector<uint8_t>> deltas_;  // delta i links frame i and frame i + 1
  PresentationFrame working_;
  bool has_frame_ = false;
  size_t cursor_ = 0;
  uint32_t recorded_width_ = 0;
  uint32_t recorded_height_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PresentationFrame> queue_;
  size_t queued_bytes_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  LostFrames lost_;
  std::thread encoder_;
};

}  // namespace zorvane::render
