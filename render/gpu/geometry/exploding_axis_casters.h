// The shadow casters of a model that explodes while drawn as an axis: the axis draw reduces the
// model to a line of two points, so its exploded faces are projected a second time for the ray
// source alone, each face moved along its normal as the software renderer moves it
// (render/software/model_points.cpp:explosion_offset, through render/software/
// shadow_casters.cpp:add_shadow_casters). Owned by the model driver, with its own projection and
// buffers, so the draw's own projection outputs stay untouched.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/device/device_binding.h"
#include "render/gpu/geometry/gpu_model_ray_source.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

// Each of the caster vertex and pose counts is 1 to this.
inline constexpr uint32_t kExplodingCasterLimit = 1'000'000;

// The native transform input of the exploded faces: one pose per face of `bsp` in order (the
// projection's base pose carrying the face's normal, the explosion phase and the explosion
// marker) and, for every point of the face, a fresh vertex under that pose; the face's corners
// in `faces` are re-pointed at those vertices. A point past the native vertices becomes a
// vertex (0, 0, 0) without a pose. Throws std::runtime_error when a face's corners run past
// the corner list.
struct NativeCasterInput {
  std::vector<NativeTransformVertex> vertices;
  std::vector<NativeTransformPose> poses;
};
NativeCasterInput pack_native_caster_fragments(const PackedProjection& projection,
                                               PackedFaces& faces, const PackedBsp& bsp,
                                               const RenderPose& pose);

class ExplodingAxisCasters {
 public:
  ExplodingAxisCasters();
  ~ExplodingAxisCasters();
  ExplodingAxisCasters(const ExplodingAxisCasters&) = delete;
  ExplodingAxisCasters& operator=(const ExplodingAxisCasters&) = delete;

  // Packs the faces of `shape` exploded at `pose` (its axis flag dropped), uploads their
  // vertices and poses in one copy pass on `command_buffer`, projects them with the casters'
  // own projection and fills `source`'s points, residuals, point count, mode and triangles
  // (the fans of every polygon of three or more corners, over the re-pointed corners).
  // Throws std::runtime_error: "Exploding axis caster storage limit exceeded", SDL's error
  // text, or the projection's status. Never submits or cancels the command buffer.
  void enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
               const assets::Shape& shape, RenderPose pose, const RenderSettings& settings,
               GpuModelRaySource& source);

  // Releases the projection's objects and the caster buffers and forgets the device.
  void release_device();

  // Capacities in elements (vertices, poses) and bytes (staging); they only grow.
  uint32_t vertex_capacity() const;
  uint32_t pose_capacity() const;
  uint32_t staging_capacity() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
