/*
 * Decides for each stream of a model draw whether its bytes are copied, already lie in the stream
 * buffer from the previous draw of a batch, or are supplied by a prepared packet. Packet matches
 * come first, then the plan turns them and the upload history into actions and offsets. The
 * history must be updated after the copies, because the next plan compares its bytes with that
 * shadow copy. Nothing here records GPU commands, and the history belongs to the caller.
 */
#include "render/gpu/geometry/model_stream_plan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zorvane::render {

namespace {

// Roles are settled one by one: a missing buffer or a differing size leaves the entry null, so
// that stream alone falls back to the draw's own upload.
template <size_t N>
void stream_plan_take_roles(const GpuPreparedModelSource& packet,
                            const std::array<PreparedStreamRole, N>& roles,
                            const ModelStreamArray<uint32_t>& sizes,
                            ModelStreamArray<SDL_GPUBuffer*>& buffers) {
  for (const PreparedStreamRole& role : roles) {
    const auto stream = static_cast<size_t>(role.stream);
    SDL_GPUBuffer* buffer = packet.buffer(role.packet);
    if (buffer != nullptr && packet.size(role.packet) == sizes[stream]) buffers[stream] = buffer;
  }
}

// Compares the padded form: a stream of size 4 with no bytes given matches only four zero bytes in
// the shadow.
bool stream_plan_equal(const ModelUploadDraw& draw, size_t stream, const uint8_t* shadow) {
  const uint32_t size = draw.sizes[stream];
  const uint32_t given = std::min(draw.lengths[stream], size);
  if (given != 0 && std::memcmp(draw.data[stream], shadow, given) != 0) return false;
  return std::all_of(shadow + given, shadow + size, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

ModelStreamArray<SDL_GPUBuffer*> prepared_stream_buffers(const GpuPreparedModelSource* packet,
                                                         SDL_GPUDevice* device,
                                                         const ModelUploadSources& sources,
                                                         const ModelStreamArray<uint32_t>& sizes) {
  ModelStreamArray<SDL_GPUBuffer*> buffers{};
  if (packet == nullptr || device == nullptr || packet->device != device ||
      packet->uploaded == nullptr || *packet->uploaded != 1) {
    return buffers;
  }
  // The named source, the one actually packed and the packet's must all be the same object.
  if (sources.projection_source != nullptr &&
      sources.projection_source == sources.packed_projection_source &&
      sources.projection_source == packet->projection_source) {
    stream_plan_take_roles(*packet, kPreparedProjectionRoles, sizes, buffers);
  }
  // A tree the draw packed itself may differ from the packet's, even when a source is named.
  if (sources.bsp_source != nullptr && !sources.local_bsp &&
      sources.bsp_source == packet->topology_source) {
    stream_plan_take_roles(*packet, kPreparedTopologyRoles, sizes, buffers);
  }
  if (sources.faces_source != nullptr && sources.faces_source == packet->faces_source) {
    stream_plan_take_roles(*packet, kPreparedFacesRoles, sizes, buffers);
  }
  return buffers;
}

uint64_t model_upload_total(const ModelStreamArray<uint32_t>& sizes) {
  uint64_t total = 0;
  // Summed in 64 bits, so eighteen 32-bit sizes cannot wrap past the budget test.
  for (uint32_t size : sizes) total += size;
  if (total > kModelUploadBudget) throw std::runtime_error("GPU model upload exceeds budget");
  return total;
}

ModelUploadPlan plan_model_upload(const ModelUploadDraw& draw,
                                  const ModelStreamArray<bool>& prepared,
                                  const ModelUploadHistory& history, bool batch) {
  ModelUploadPlan plan;
  plan.total = model_upload_total(draw.sizes);
  uint64_t offset = 0;
  for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
    // Prepared and empty streams count too, so offsets depend on sizes alone: sizes 12, 0 and 8
    // start at 0, 12 and 12.
    plan.offsets[stream] = offset;
    offset += draw.sizes[stream];
  }
  // Only a layout equal to the one in the shadow copy can be compared stream by stream.
  const bool compare = batch && plan.total <= kModelBatchReuseLimit && history.valid &&
                       history.sizes == draw.sizes && history.shadow.size() >= plan.total;
  uint32_t copies = 0;
  uint32_t reused = 0;
  uint32_t prepared_streams = 0;
  for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
    const uint32_t size = draw.sizes[stream];
    StreamAction& action = plan.actions[stream];
    if (prepared[stream]) {
      action = StreamAction::kPrepared;
      plan.info.prepared_bytes += size;
      if (size != 0) {
        ++prepared_streams;
        ++reused;
      }
      continue;
    }
    if (size == 0) continue;
    // A stream that was prepared last time is not present: its shadow bytes were not refreshed
    // then.
    if (compare && history.present[stream] &&
        stream_plan_equal(draw, stream, history.shadow.data() + plan.offsets[stream])) {
      action = StreamAction::kReused;
      ++reused;
      continue;
    }
    action = StreamAction::kCopy;
    plan.info.uploaded_bytes += size;
    ++copies;
  }
  plan.info.input_bytes = plan.total + draw.inline_pose_bytes;
  plan.info.set_copies(copies, reused);
  plan.info.prepared_streams = prepared_streams;
  if (draw.inline_poses) {
    plan.info.inline_pose_bytes = draw.inline_pose_bytes;
    plan.info.inline_uniform_bytes =
        draw.continuous ? kContinuousInlineUniformBytes : kNativeInlineUniformBytes;
    plan.info.inline_draws = 1;
  }
  return plan;
}

void remember_model_upload(const ModelUploadDraw& draw, const ModelUploadPlan& plan, bool batch,
                           ModelUploadHistory& history) {
  // The next batched draw then copies every stream that is neither empty nor prepared.
  if (!batch) {
    history.valid = false;
    return;
  }
  // Reused streams are not written again; equal sizes mean equal offsets, so their bytes are
  // already in place.
  history.shadow.resize(plan.total);
  for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
    if (plan.actions[stream] == StreamAction::kCopy) {
      copy_model_stream(draw, stream, history.shadow.data() + plan.offsets[stream]);
    }
    history.present[stream] =
        draw.sizes[stream] != 0 && plan.actions[stream] != StreamAction::kPrepared;
  }
  history.sizes = draw.sizes;
  history.valid = true;
}

void copy_model_stream(const ModelUploadDraw& draw, size_t stream, uint8_t* target) {
  const uint32_t size = draw.sizes[stream];
  const uint32_t given = std::min(draw.lengths[stream], size);
  // Skipped for zero bytes, when the data pointer may be null.
  if (given != 0) std::memcpy(target, draw.data[stream], given);
  std::memset(target + given, 0, size - given);
}

}  // namespace zorvane::render
