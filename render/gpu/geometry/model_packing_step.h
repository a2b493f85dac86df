// The CPU half of a packed model draw: the projection input, the tree, the faces and the
// colour-warp tables packed (or borrowed from prepared sources), rewritten for the axis road and
// for explosions, counted, and laid out as the eighteen upload streams. No GPU here: the stages
// (model_stage_sequence.h) read what this leaves.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/gpu/geometry/gpu_bsp.h"
#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/geometry/model_stream_plan.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"

namespace zorvane::render {

// Indices of one axis group each may hold.
inline constexpr uint32_t kAxisGroupIndexLimit = 65536;
// The fused passes' bounds.
inline constexpr uint32_t kFusedSmallModelLimit = 128;
inline constexpr uint32_t kFusedVisibilityLimit = 4096;
// Continuous poses that still travel inline.
inline constexpr uint32_t kInlineContinuousPoseLimit = 6;

struct ModelPacking {
  RenderPose pose;  // after jitter
  bool continuous = false;
  bool explodes = false;
  bool warp = false;
  bool axis = false;
  PackedProjection projection;
  PackedBsp local_bsp;
  const PackedBsp* bsp = nullptr;  // the local tree or the prepared one
  bool local_bsp_used = false;
  PackedFaces local_faces;
  const PackedFaces* faces = nullptr;  // the local faces or the prepared ones
  PackedWarpTextures warp_textures;
  PackedWarpShading shading;
  std::vector<uint32_t> axis_indices;     // both groups back to back
  std::array<uint32_t, 4> axis_ranges{};  // {first, count} of each group
  // The projection input the draw uploads (rewritten by a native explosion) and its poses.
  std::vector<NativeTransformVertex> native_vertices;
  std::vector<NativeTransformPose> native_poses;
  std::vector<ContinuousTransformPose> continuous_poses;
  std::vector<VisibilityFace> visibility;
  bool own_vertices = false;        // native_vertices / visibility replace the projection's input
  uint32_t input_vertex_count = 0;  // before explosion copies: the warp seed's count
  uint32_t vertex_count = 0;
  uint32_t visibility_count = 0;
  uint32_t polygon_count = 0;
  uint32_t slot_count = 0;
  uint32_t node_count = 0;
  std::vector<Float4> projection_parameters;
  std::vector<PackedFaceNormal> normals;
  GpuBspTree tree;
  bool fused_small = false;
  bool inline_poses = false;
  uint32_t largest_corner_count = 0;

  uint32_t pose_count() const {
    return static_cast<uint32_t>(continuous ? continuous_poses.size() : native_poses.size());
  }
  bool empty() const { return vertex_count == 0 || polygon_count == 0; }
};

// Steps 8-16 of a draw: throws std::runtime_error with the packers' or the driver's message.
void pack_model_draw(const GpuModelRequest& draw, const RenderPose& pose, ModelPacking& packing);

// The eighteen streams of `packing`, pointing into it.
ModelUploadDraw model_upload_draw(const ModelPacking& packing, const RenderPose& pose);

// The sources `packing` shares with a prepared packet.
ModelUploadSources model_upload_sources(const GpuModelRequest& draw, const ModelPacking& packing);

}  // namespace zorvane::render
