/*
 * Turns the exploded faces of a model into separate fragments and projects them into a point
 * buffer for the ray source. Packing on the CPU gives every face its own pose and its own vertices
 * and rewrites the face corners to index them. The two arrays then go through one staging buffer
 * into GPU buffers, which the private projection transforms on the same command buffer. The
 * triangles are built last, because they must refer to the rewritten corners. Continuous and
 * native projections differ in packing and transform call but share the upload, as their elements
 * have equal sizes.
 */
#include "render/gpu/geometry/exploding_axis_casters.h"

#include <cstring>
#include <stdexcept>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/packing/derived_sources.h"

namespace zorvane::render {

namespace {

[[noreturn]] void caster_limit_exceeded() {
  throw std::runtime_error("Exploding axis caster storage limit exceeded");
}

// Applied to vertices and poses alike before any GPU work. At the limit of 1,000,000 each, the
// upload needs 16,000,000 + 80,000,000 bytes, so the 32-bit sizes in upload() cannot wrap, and
// zero is refused so no empty buffer is requested.
void check_caster_count(size_t count) {
  if (count < 1 || count > kExplodingCasterLimit) caster_limit_exceeded();
}

// A staging buffer of exactly `size` bytes unless the current one holds them; the new one is
// made before the old one goes, so a failed creation keeps the old.
void grow_caster_staging(SDL_GPUDevice* device, SDL_GPUTransferBuffer*& buffer, uint32_t& capacity,
                         uint32_t size) {
  if (buffer != nullptr && capacity >= size) return;
  const SDL_GPUTransferBufferCreateInfo info{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size, 0};
  SDL_GPUTransferBuffer* grown = SDL_CreateGPUTransferBuffer(device, &info);
  require(grown != nullptr);
  if (buffer != nullptr) SDL_ReleaseGPUTransferBuffer(device, buffer);
  buffer = grown;
  capacity = size;
}

// The transform input of one draw, in the element layout of its projection.
struct CasterInput {
  // Borrowed pointers into the packed vectors, which have to stay alive and unresized until
  // upload() has copied them. They are untyped because either projection's element layout may
  // stand behind them.
  const void* vertices = nullptr;
  size_t vertex_count = 0;
  const void* poses = nullptr;
  size_t pose_count = 0;
};

}  // namespace

// Points shared between faces are duplicated, since each copy needs a different pose: a cube of 6
// quads over 8 points becomes 24 vertices and 6 poses. `faces` is changed in place, so its corners
// no longer index the projection's own vertices afterwards.
NativeCasterInput pack_native_caster_fragments(const PackedProjection& projection,
                                               PackedFaces& faces, const PackedBsp& bsp,
                                               const RenderPose& pose) {
  const std::span<const NativeTransformVertex> source = projection.native_input();
  if (faces.polygons.size() != bsp.faces.size()) {
    throw std::runtime_error("Exploding axis casters need one polygon per face");
  }
  NativeCasterInput input;
  const int32_t phase = native_explosion_phase(pose);
  input.poses.reserve(bsp.faces.size());
  for (size_t part = 0; part < bsp.faces.size(); ++part) {
    const assets::Face& face = bsp.faces[part];
    const auto pose_index = static_cast<int32_t>(part);
    input.poses.push_back(native_explosion_pose(projection.native_pose, face, phase));

    // Held in 64 bits so that adding the face's size cannot wrap before the comparison with the
    // corner list.
    const uint64_t first = faces.polygons[part].first_corner;
    if (first + face.vertices.size() > faces.corners.size()) {
      throw std::runtime_error("Exploding axis caster face exceeds its corner list");
    }
    for (size_t k = 0; k < face.vertices.size(); ++k) {
      const uint32_t point = face.vertices[k];
      // The default stands in for a point outside the native vertices. It is still appended, so
      // that every corner has a vertex and the later indices stay in step.
      NativeTransformVertex vertex{0, 0, 0, static_cast<int32_t>(kPackedNone)};
      if (point < source.size()) {
        vertex = source[point];
        vertex.pose = pose_index;
      }
      // Taken before the push, so it is the index the new vertex is about to receive.
      faces.corners[first + k].vertex = static_cast<uint32_t>(input.vertices.size());
      input.vertices.push_back(vertex);
    }
  }
  return input;
}

struct ExplodingAxisCasters::Impl {
  GpuProjection projection;
  GpuBufferView vertices;
  GpuBufferView poses;
  SDL_GPUTransferBuffer* staging = nullptr;
  uint32_t staging_bytes = 0;

  void release_buffers(SDL_GPUDevice* device) {
    if (device == nullptr) return;
    release_buffer(device, vertices);
    release_buffer(device, poses);
    release_transfer(device, staging, staging_bytes);
  }

  // Uploads the input into the caster buffers in one copy pass.
  void upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
              const CasterInput& input) {
    // Both layouts use 16 bytes per vertex and 80 per pose; vertex_capacity() and pose_capacity()
    // divide by the same numbers. A changed element size has to be changed in all of these places.
    const auto vertex_bytes = static_cast<uint32_t>(input.vertex_count * 16);
    const auto pose_bytes = static_cast<uint32_t>(input.pose_count * 80);
    grow_buffer(device, vertices, vertex_bytes, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
    grow_buffer(device, poses, pose_bytes, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
    grow_caster_staging(device, staging, staging_bytes, vertex_bytes + pose_bytes);

    // Cycling gives the map fresh storage when an earlier upload is still in flight, so its data
    // is not overwritten. The poses follow the vertices directly, which is why vertex_bytes is
    // also their source offset below.
    auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, staging, true));
    require(mapped != nullptr);
    std::memcpy(mapped, input.vertices, vertex_bytes);
    std::memcpy(mapped + vertex_bytes, input.poses, pose_bytes);
    SDL_UnmapGPUTransferBuffer(device, staging);

    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
    require(copy != nullptr);
    scene_counters::upload_buffer(copy, {staging, 0}, {vertices.buffer, 0, vertex_bytes}, true);
    scene_counters::upload_buffer(copy, {staging, vertex_bytes}, {poses.buffer, 0, pose_bytes},
                                  true);
    SDL_EndGPUCopyPass(copy);
  }
};

// The callback uses impl_, which the class declares before binding_; members are destroyed in
// reverse order, so impl_ outlives the binding that may call it.
ExplodingAxisCasters::ExplodingAxisCasters()
    : impl_(std::make_unique<Impl>()),
      binding_([this](SDL_GPUDevice* device) { impl_->release_buffers(device); }) {}

ExplodingAxisCasters::~ExplodingAxisCasters() {
  release_device();
}

void ExplodingAxisCasters::release_device() {
  binding_.release();
  impl_->projection.release_device();
}

uint32_t ExplodingAxisCasters::vertex_capacity() const {
  return impl_->vertices.bytes / 16;
}

uint32_t ExplodingAxisCasters::pose_capacity() const {
  return impl_->poses.bytes / 80;
}

uint32_t ExplodingAxisCasters::staging_capacity() const {
  return impl_->staging_bytes;
}

void ExplodingAxisCasters::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                   const assets::Shape& shape, RenderPose pose,
                                   const RenderSettings& settings, GpuModelRaySource& source) {
  // `pose` is a by-value copy, so the caller's pose keeps its flag. It is cleared before any
  // packing so that all the packers below see a full model.
  pose.line_model = false;
  PackedProjection projection = pack_projection(shape, pose, settings, nullptr);
  const PackedBsp bsp = pack_bsp(shape, true);
  const bool warp = pose.colour_warp && !pose.force;
  PackedFaces faces =
      warp ? pack_warp_faces(shape, bsp, pose, settings) : pack_faces(shape, bsp, pose, settings);

  const bool continuous = projection.continuous != 0;
  // Declared outside the branches because `input` keeps pointers into whichever of the two is
  // filled.
  std::vector<ContinuousTransformPose> continuous_poses;
  NativeCasterInput native;
  CasterInput input;
  if (continuous) {
    continuous_poses = pack_continuous_fragments(projection, faces, bsp, pose, settings, warp);
    input = {projection.continuous_vertices.data(), projection.continuous_vertices.size(),
             continuous_poses.data(), continuous_poses.size()};
  } else {
    native = pack_native_caster_fragments(projection, faces, bsp, pose);
    input = {native.vertices.data(), native.vertices.size(), native.poses.data(),
             native.poses.size()};
  }
  check_caster_count(input.vertex_count);
  check_caster_count(input.pose_count);

  binding_.bind(device);
  impl_->upload(device, command_buffer, input);

  GpuProjection& caster_projection = impl_->projection;
  const auto vertex_count = static_cast<uint32_t>(input.vertex_count);
  const auto pose_count = static_cast<uint32_t>(input.pose_count);
  SDL_GPUBuffer* residuals = nullptr;
  SDL_GPUBuffer* points = nullptr;
  if (continuous) {
    points = caster_projection.enqueue_continuous(device, command_buffer, impl_->vertices.buffer,
                                                  vertex_count, impl_->poses.buffer, pose_count,
                                                  &residuals, false);
  } else {
    // The rays read the native transform's camera points, not the screen points.
    SDL_GPUBuffer* projected = caster_projection.enqueue_transformed(
        device, command_buffer, impl_->vertices.buffer, vertex_count, impl_->poses.buffer,
        pose_count, &points);
    // The native points arrive through an out-parameter, so a failed call is folded into a null
    // here and one check covers both projections.
    if (projected == nullptr) points = nullptr;
  }
  if (points == nullptr) throw std::runtime_error(caster_projection.status());

  // `source` is touched only once the projection has succeeded. Its mode is 0 for native points, 1
  // for continuous points without residuals and 2 with them.
  source.points = points;
  source.residuals = residuals;
  source.point_count = vertex_count;
  source.mode = continuous ? (residuals != nullptr ? 2 : 1) : 0;
  source.triangles.clear();
  append_model_ray_triangles(faces, source.triangles, nullptr);
}

}  // namespace zorvane::render
