#include "render/gpu/scene/stereo_model_source_recording.h"

#include <optional>

#include "diagnostics/environment.h"
#include "render/gpu/geometry/billboard_square.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/face_colour.h"

namespace zorvane::render {
namespace {

// Test switches, read on every frame: only their presence counts.
bool source_recording_switch(const char* name) {
  return diagnostics::environment_value(name) != nullptr;
}

// The texture a sprite record is drawn with as a billboard, or null when the model driver would
// not draw it as one (no texture, no size, or too near).
const assets::TextureImage* source_recording_billboard(const GpuModelDraw& draw) {
  if (draw.shape == nullptr || !draw.pose.sprite_model || draw.pose.sprite_size <= 0 ||
      !(draw.pose.z >= kBillboardNearest)) {
    return nullptr;
  }
  return texture_for_colour(*draw.shape, draw.pose.sprite_colour, draw.pose.colour_frame);
}

// The request of a sprite pair: the billboard texture, when both eyes draw the same one.
std::optional<GpuModelSourceRequest> source_recording_sprite(const GpuModelDraw& left,
                                                             const GpuModelDraw& right) {
  const assets::TextureImage* texture = source_recording_billboard(left);
  if (texture == nullptr || texture != source_recording_billboard(right)) return std::nullopt;
  return GpuModelSourceRequest{.billboard_texture = texture};
}

// The request of a model pair: the sources its eyes share that the pool can serve.
std::optional<GpuModelSourceRequest> source_recording_model(const GpuModelDraw& left,
                                                            const GpuModelDraw& right,
                                                            bool duplicate_rays) {
  const PreparedProjectionSource* projection = left.projection_source;
  const PreparedBspSource* topology = left.bsp_source;
  if (topology != nullptr && topology->bsp().face_indices.empty()) return std::nullopt;
  if (topology == nullptr && projection == nullptr) return std::nullopt;
  if (projection != nullptr && projection->native_vertices().empty() &&
      projection->continuous_vertices().empty()) {
    return std::nullopt;
  }
  // An exploding model moves its faces apart: only the flat tree is shared.
  if (left.pose.explosion != 0) {
    if (topology == nullptr) return std::nullopt;
    projection = nullptr;
  }
  const bool shared_faces = left.faces_source != nullptr && right.faces_source == left.faces_source;
  const PreparedFacesSource* faces = shared_faces ? left.faces_source : nullptr;
  const bool shared_rays = shared_faces && right.ray_topology == left.ray_topology;
  const PreparedRayTopology* rays = shared_rays && !duplicate_rays ? left.ray_topology : nullptr;
  return GpuModelSourceRequest{projection, topology, nullptr, faces, rays};
}

void source_recording_unhook(std::span<GpuDrawRecord> list) {
  for (GpuDrawRecord& record : list) {
    if (auto* model = std::get_if<GpuModelDraw>(&record)) model->prepared_source = nullptr;
  }
}

}  // namespace

StereoModelSourceRecording::StereoModelSourceRecording(std::unique_ptr<GpuModelSourcePool>& owner,
                                                       void* device, std::span<GpuDrawRecord> left,
                                                       std::span<GpuDrawRecord> right) {
  source_recording_unhook(left);
  source_recording_unhook(right);
  auto* gpu = static_cast<SDL_GPUDevice*>(device);
  // Drops the previous frame's packets; with no requests it prepares nothing.
  if (owner != nullptr) owner->prepare(gpu, {}, kStereoSourcePoolBudget);
  if (source_recording_switch("ZORVANE_TEST_DUPLICATE_STEREO_SOURCE_UPLOADS")) return;
  const bool duplicate_rays = source_recording_switch("ZORVANE_TEST_DUPLICATE_STEREO_RAY_UPLOADS");

  std::vector<GpuModelSourceRequest> requests;
  for (size_t index = 0; index < left.size(); ++index) {
    auto* l = std::get_if<GpuModelDraw>(&left[index]);
    if (l == nullptr || l->shape == nullptr || l->pose.line_model) continue;
    // The lists pair up record by record (the shared sources were checked so); a record without
    // a model partner gets no packet, since there would be no second record to point at it.
    auto* r = index < right.size() ? std::get_if<GpuModelDraw>(&right[index]) : nullptr;
    if (r == nullptr) continue;
    const std::optional<GpuModelSourceRequest> request =
        l->pose.sprite_model ? source_recording_sprite(*l, *r)
                             : source_recording_model(*l, *r, duplicate_rays);
    if (!request) continue;
    requests.push_back(*request);
    draws_.push_back(l);
    draws_.push_back(r);
  }
  if (requests.empty()) return;

  if (owner == nullptr) owner = std::make_unique<GpuModelSourcePool>();
  if (!owner->prepare(gpu, requests, kStereoSourcePoolBudget)) {
    // Not an error: the pool keeps its status and each eye prepares its own sources.
    draws_.clear();
    return;
  }
  pool_ = owner.get();
  const std::span<const GpuPreparedModelSource> packets = pool_->packets();
  for (size_t request = 0; request < requests.size(); ++request) {
    draws_[2 * request]->prepared_source = &packets[request];
    draws_[2 * request + 1]->prepared_source = &packets[request];
  }
}

StereoModelSourceRecording::~StereoModelSourceRecording() {
  for (GpuModelDraw* draw : draws_) draw->prepared_source = nullptr;
  if (pool_ != nullptr) pool_->end_recording();
}

}  // namespace zorvane::render
