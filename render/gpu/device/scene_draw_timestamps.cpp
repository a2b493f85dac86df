/*
 * Times the single draws of a batch by giving each draw ordinal its own recorder in a vector
 * indexed by ordinal. Starting a batch sets the frame number that its draws are stamped with;
 * beginning a draw makes the recorder if needed and stores the slot it answered, and marks and the
 * end act only while that slot is open. Fences and cancellation are passed on to the recorders,
 * and release prints the profile line before dropping them.
 */
#include "render/gpu/device/scene_draw_timestamps.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace zorvane::render {

SceneDrawTimestamps::SceneDrawTimestamps(std::ostream* sink)
    : sink_(sink != nullptr ? sink : &std::cerr) {}

SceneDrawTimestamps::~SceneDrawTimestamps() {
  release();
}

void SceneDrawTimestamps::begin_batch(uint64_t frame) {
  frame_ = frame;
  ++batches_;
}

int SceneDrawTimestamps::begin_draw(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                                    uint32_t ordinal, uint32_t work, uint32_t kind) {
  if (ordinal >= kTimedDraws) {
    ++oversized_;
    return -1;
  }
  // Setting a recorder up may only fail into a count: the draw then goes untimed.
  try {
    // The vector grows to the highest ordinal seen, so a first ordinal of 5 makes six records,
    // five of them without a recorder. Growing may move the records, so a Draw reference must not
    // be kept across another begin_draw.
    if (draws_.size() <= ordinal) draws_.resize(size_t{ordinal} + 1);
    Draw& draw = draws_[ordinal];
    if (draw.timestamps == nullptr) {
      draw.timestamps = std::make_unique<SceneGpuTimestamps>("ZORVANE_TRACE_SCENE_GPU_DRAWS",
                                                             "scene-draw", sink_);
    }
    draw.slot = draw.timestamps->begin(device, commands, work);
    draw.open = draw.slot >= 0;
    draw.written = draw.open ? 1 : 0;
    draw.frame = frame_;
    draw.kind = kind;
    return draw.slot;
  } catch (const std::exception&) {
    // A failed allocation shares this count with ordinals of 256 and up.
    ++oversized_;
    return -1;
  }
}

void SceneDrawTimestamps::end_draw(uint32_t ordinal, SDL_GPUCommandBuffer* commands) {
  if (ordinal >= draws_.size()) return;
  Draw& draw = draws_[ordinal];
  if (draw.timestamps == nullptr || !draw.open) return;
  draw.timestamps->end(draw.slot, commands);
  draw.open = false;
}

void SceneDrawTimestamps::mark(uint32_t ordinal, int slot, SDL_GPUCommandBuffer*) {
  Draw* draw = ordinal < draws_.size() ? &draws_[ordinal] : nullptr;
  // The slot must equal the one stored for this ordinal, so a mark carrying some other slot number
  // is counted and not applied.
  if (draw == nullptr || slot < 0 || draw->slot != slot || !draw->open ||
      draw->written >= kSlotTimestamps) {
    ++oversized_;
    return;
  }
  // Only a device with the timestamp bridge opens a slot, and it writes the stamp itself.
  ++draw->written;
}

void SceneDrawTimestamps::retired(SDL_GPUFence* fence) {
  for (Draw& draw : draws_) {
    if (draw.timestamps != nullptr) draw.timestamps->retired(fence);
  }
}

void SceneDrawTimestamps::cancel() {
  for (Draw& draw : draws_) {
    // The test is on slot, not open: end_draw closes a draw but leaves its slot, so draws already
    // ended are cancelled too. Setting the slot to -1 afterwards keeps a second cancel from
    // counting them again.
    if (draw.timestamps == nullptr || draw.slot < 0) continue;
    draw.timestamps->cancel(draw.slot);
    draw.slot = -1;
    draw.open = false;
  }
}

void SceneDrawTimestamps::release() {
  // This must come before draws_.clear(), or owners() would be 0. Once batches_ is zeroed, a
  // repeated release, such as the destructor's, prints no second profile line.
  if (batches_ > 0) {
    *sink_ << "scene-draw-profile: batches=" << batches_ << " owners=" << owners()
           << " oversized=" << oversized_ << '\n';
  }
  draws_.clear();  // each recorder prints its summary as it goes
  batches_ = 0;
  oversized_ = 0;
  frame_ = 0;
}

size_t SceneDrawTimestamps::owners() const {
  return static_cast<size_t>(std::count_if(
      draws_.begin(), draws_.end(), [](const Draw& draw) { return draw.timestamps != nullptr; }));
}

const SceneGpuTimestamps* SceneDrawTimestamps::recorder(uint32_t ordinal) const {
  return ordinal < draws_.size() ? draws_[ordinal].timestamps.get() : nullptr;
}

}  // namespace zorvane::render
