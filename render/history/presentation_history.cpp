/*
 * Keeps the presented frames as a chain of deltas around one whole frame, working_, which is
 * always the frame at cursor_. Callers hand frames to one encoder thread through a queue; mutex_
 * guards only the queue, its byte count and the busy_ and stop_ flags. The chain itself has no
 * lock: a caller may touch it only after wait_idle, and must not let another thread record
 * meanwhile.
 */
#include "render/history/presentation_history.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "diagnostics/trace.h"
#include "render/history/presentation_delta.h"

namespace zorvane::render {

void LostFrames::note(std::string_view what) {
  if (count_++ == 0) {
    diagnostics::warning("presentation history lost a frame it could not store (" +
                         std::string(what) + "); later losses are only counted");
  }
}

PresentationHistory::PresentationHistory(size_t budget, size_t maximum_frames)
    : budget_(budget), maximum_frames_(maximum_frames) {
  if (budget == 0) throw std::invalid_argument("presentation history budget cannot be zero");
  if (maximum_frames < 2) {
    throw std::invalid_argument("presentation history must retain at least two frames");
  }
  // Started last, so a rejected argument throws before there is a thread to join.
  encoder_ = std::thread([this] { worker_loop(); });
}

PresentationHistory::~PresentationHistory() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  encoder_.join();
}

void PresentationHistory::record(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  size_t size = 0;
  if (width == 0 || height == 0 || __builtin_mul_overflow(size_t{width}, size_t{height}, &size) ||
      __builtin_mul_overflow(size, size_t{4}, &size)) {
    throw std::invalid_argument("invalid presentation dimensions");
  }
  if (rgba.size() != size) {
    throw std::invalid_argument("presentation RGBA size does not match dimensions");
  }
  // Deltas link frames of equal size only. The encoder must be idle first, since it changes the
  // chain without the lock.
  if (width != recorded_width_ || height != recorded_height_) {
    wait_idle();
    reset_for_dimensions(width, height);
  }
  // Copied before locking, so the encoder can take its next frame during the copy.
  PresentationFrame frame{width, height, std::vector<uint8_t>(rgba.begin(), rgba.end())};

  std::unique_lock lock(mutex_);
  // A frame that alone exceeds the limit could never fit beside others: it waits for the queue
  // to empty instead, so the caller is never stuck.
  changed_.wait(lock,
                [&] { return stop_ || queued_bytes_ == 0 || queued_bytes_ + size <= kQueueLimit; });
  if (stop_) return;
  // A 3840 x 2160 frame is 33,177,600 bytes: two may wait together (66,355,200), a third blocks
  // until the encoder takes one.
  queued_bytes_ += size;
  queue_.push_back(std::move(frame));
  lock.unlock();
  changed_.notify_one();
}

void PresentationHistory::flush_pending() {
  wait_idle();
}

void PresentationHistory::wait_idle() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last frame may have been taken but not yet committed.
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void PresentationHistory::reset_for_dimensions(uint32_t width, uint32_t height) {
  deltas_.clear();
  retained_bytes_ = 0;
  working_ = {};
  has_frame_ = false;
  cursor_ = 0;
  recorded_width_ = width;
  recorded_height_ = height;
}

// Runs on the encoder thread. With five deltas and cursor_ 2, the last three go, the new delta
// becomes number 2 and cursor_ ends at 3, the newest frame.
void PresentationHistory::commit_frame(PresentationFrame frame) {
  if (!has_frame_) {
    working_ = std::move(frame);
    has_frame_ = true;
    return;
  }
  // Committing while browsing drops every frame after the one in view.
  while (deltas_.size() > cursor_) {
    retained_bytes_ -= deltas_.back().size();
    deltas_.pop_back();
  }
  // Encoded before working_ is replaced: if this throws, the next frame is compared with the last
  // one stored and the chain stays unbroken.
  deltas_.push_back(encode_delta(working_.rgba, frame.rgba));
  retained_bytes_ += deltas_.back().size();
  ++cursor_;
  working_ = std::move(frame);
  // Two frames always remain, even over the budget.
  while (deltas_.size() >= 2 &&
         (retained_bytes_ > budget_ || deltas_.size() + 1 > maximum_frames_)) {
    retained_bytes_ -= deltas_.front().size();
    deltas_.pop_front();
    // Removing the oldest delta renumbers the rest, so the cursor moves down with them.
    --cursor_;
  }
}

void PresentationHistory::worker_loop() {
  while (true) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopped, and everything queued before is committed
    PresentationFrame frame = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= frame.rgba.size();
    // Set under the same lock as the pop, so wait_idle cannot see an empty queue and an idle
    // encoder before the commit.
    busy_ = true;
    lock.unlock();
    changed_.notify_all();  // a recorder may be waiting for room

    // An exception leaving the thread would end the program, and busy_ would never be cleared.
    try {
      commit_frame(std::move(frame));
    } catch (const std::exception& failure) {
      lost_.note(failure.what());
    } catch (...) {
      lost_.note("unknown error");
    }

    lock.lock();
    busy_ = false;
    lock.unlock();
    changed_.notify_all();
  }
}

bool PresentationHistory::step_back() {
  wait_idle();
  if (!has_frame_ || cursor_ == 0) return false;
  // Delta cursor_ - 1 joins the frame in view to the one before: at cursor_ 3, undoing delta 2
  // gives frame 2.
  apply_delta(working_.rgba, deltas_[cursor_ - 1]);
  --cursor_;
  return true;
}

bool PresentationHistory::step_forward() {
  wait_idle();
  if (!has_frame_ || cursor_ >= deltas_.size()) return false;
  apply_delta(working_.rgba, deltas_[cursor_]);
  ++cursor_;
  return true;
}

void PresentationHistory::to_live() {
  while (step_forward()) {
  }
}

// An empty history counts as live.
bool PresentationHistory::at_live() {
  wait_idle();
  return !has_frame_ || cursor_ == deltas_.size();
}

const PresentationFrame* PresentationHistory::current() {
  wait_idle();
  return has_frame_ ? &working_ : nullptr;
}

size_t PresentationHistory::frame_count() {
  wait_idle();
  return has_frame_ ? deltas_.size() + 1 : 0;
}

size_t PresentationHistory::cursor() {
  wait_idle();
  return cursor_;
}

uint64_t PresentationHistory::lost_frames() {
  wait_idle();
  return lost_.count();
}

}  // namespace zorvane::render
