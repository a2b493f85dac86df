/*
 * Matches each model draw with the pose the same object had in the frame before. prepare() counts
 * how often each slot occurs among the new draws, then asks previous() for a stored pose; commit()
 * replaces the stored entries and their stamp. Within one frame, prepare() has to run before
 * commit(), which discards the older poses that prepare() looks up.
 */
#include "render/motion/model_motion_history.h"

#include <unordered_set>

namespace zorvane::render {
namespace {

const GpuModelDraw* model_with_identity(const GpuDrawRecord& record) {
  const auto* model = std::get_if<GpuModelDraw>(&record);
  return model != nullptr && model->identity ? model : nullptr;
}

// Poses compare as the same animation state: the point frame modulo the shape's frame count,
// the explosion count and the billboard flag.
bool same_animation(const assets::Shape& shape, const RenderPose& a, const RenderPose& b) {
  // With 8 frames, 3 and 11 are the same frame; the check for zero frames avoids a modulo by zero.
  const size_t frames = shape.frames.size();
  if (frames > 0 && a.frame % frames != b.frame % frames) return false;
  return a.explosion == b.explosion && a.sprite_model == b.sprite_model;
}

}  // namespace

// The slot finds the entry, but the whole identity and the shape must agree too, so another object
// in the same slot gets no pose. The pointer leads into entries_ and lasts until the next
// commit().
const RenderPose* ModelMotionHistory::previous(const GpuModelDraw& draw,
                                               const MotionFrame& stamp) const {
  if (!consecutive(valid_, stored_, stamp) || !draw.identity || draw.shape == nullptr) {
    return nullptr;
  }
  const auto found = entries_.find(draw.identity->slot);
  if (found == entries_.end()) return nullptr;
  const Entry& entry = found->second;
  if (!(entry.identity == *draw.identity) || entry.shape != draw.shape ||
      !same_animation(*draw.shape, entry.pose, draw.pose) ||
      entry.settings.scale != draw.settings.scale ||
      entry.settings.focal_length != draw.settings.focal_length) {
    return nullptr;
  }
  return &entry.pose;
}

std::vector<GpuDrawRecord> ModelMotionHistory::prepare(std::span<const GpuDrawRecord> draws,
                                                       const MotionFrame& stamp) const {
  std::unordered_map<uint16_t, unsigned> draws_per_handle;
  for (const GpuDrawRecord& record : draws) {
    if (const GpuModelDraw* model = model_with_identity(record)) {
      ++draws_per_handle[model->identity->slot];
    }
  }
  std::vector<GpuDrawRecord> prepared(draws.begin(), draws.end());
  for (GpuDrawRecord& record : prepared) {
    auto* model = std::get_if<GpuModelDraw>(&record);
    if (model == nullptr) continue;
    model->motion_vectors = true;
    model->previous_pose.reset();
    if (!model->identity || draws_per_handle[model->identity->slot] != 1) continue;
    // The pose is copied into the draw, so the result stays usable after commit() clears the
    // entries.
    if (const RenderPose* pose = previous(*model, stamp)) model->previous_pose = *pose;
  }
  return prepared;
}

void ModelMotionHistory::commit(std::span<const GpuDrawRecord> draws, const MotionFrame& stamp) {
  entries_.clear();
  valid_ = false;
  if (stamp.width == 0 || stamp.height == 0) return;
  std::unordered_set<uint16_t> duplicates;
  for (const GpuDrawRecord& record : draws) {
    const GpuModelDraw* model = model_with_identity(record);
    if (model == nullptr || model->shape == nullptr) continue;
    const uint16_t handle = model->identity->slot;
    // The set remembers ambiguous slots: of three equal ones the first is inserted, the second
    // erases it, and without this check the third would be inserted again.
    if (duplicates.contains(handle)) continue;
    const auto [where, inserted] = entries_.try_emplace(
        handle, Entry{*model->identity, model->shape, model->pose, model->settings});
    if (!inserted) {
      entries_.erase(where);
      duplicates.insert(handle);
    }
  }
  stored_ = stamp;
  valid_ = true;
}

}  // namespace zorvane::render
