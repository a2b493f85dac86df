// The last stage of a packed model draw that carries rays: the model driver hands over what the
// draw produced and the ray source receives the projected points, the triangles over them and,
// when asked for, the material inputs of the ray passes (render/gpu/lighting/
// gpu_ray_geometry.h), resolved on the CPU or left to the GPU material pass. The triangles are
// the software renderer's caster fans (render/software/shadow_casters.cpp:add_shadow_casters).
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

#include "assets/shape.h"
#include "render/gpu/geometry/exploding_axis_casters.h"
#include "render/gpu/geometry/gpu_model_ray_source.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

// The outputs of the second colour warp, run with the reflection flag for the ray source.
struct ModelRayWarp {
  SDL_GPUBuffer* corners = nullptr;    // expanded corners, 32 per slot
  SDL_GPUBuffer* polygons = nullptr;   // expanded polygons
  SDL_GPUBuffer* materials = nullptr;  // expanded material commands
  SDL_GPUBuffer* face_lookup = nullptr;
  uint32_t slot_count = 0;  // the draw's output slots
};

// What one successful packed-geometry draw produced, as the ray source reads it. Everything is
// borrowed from the draw and must outlive the fill.
struct ModelRayDraw {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUCommandBuffer* command_buffer = nullptr;
  const assets::Shape* shape = nullptr;
  const RenderPose* pose = nullptr;  // as drawn (jitter included)
  const RenderSettings* settings = nullptr;

  // The draw's projection before any axis reduction: the continuous points (of the separate or
  // the fused small-model pass) or, native, the transform's camera-point buffer.
  SDL_GPUBuffer* points = nullptr;
  SDL_GPUBuffer* residuals = nullptr;  // continuous only, may be null
  uint32_t point_count = 0;
  bool continuous = false;

  bool axis_road = false;  // the axis road was taken
  bool explodes = false;   // the pose's explosion phase is non-zero

  // The packed faces the draw rasterised, before the colour warp: local or prepared, their
  // corners re-pointed by the explosion, with the warp textures' texels when warped.
  const PackedFaces* faces = nullptr;
  const PreparedFacesSource* faces_source = nullptr;  // when the faces are prepared
  // Their streams: corners (6), polygons (7) and the material commands in use (the surface
  // pass's output when it ran, else stream 8).
  SDL_GPUBuffer* corner_stream = nullptr;
  SDL_GPUBuffer* polygon_stream = nullptr;
  SDL_GPUBuffer* material_stream = nullptr;

  // A prepared ray topology of the faces source (checked by the driver) and the draw's
  // prepared packet, whose resident copies of its lists are used when they match.
  const PreparedRayTopology* ray_topology = nullptr;
  const GpuPreparedModelSource* prepared_packet = nullptr;

  bool colour_warp = false;  // the colour warp was drawn
  ModelRayWarp ray_warp;     // filled when the ray warp ran
};

// Fills `source` (emptied by the driver at the draw's start; its two input flags read) from
// `draw`; an exploding model on the axis road is projected again by `casters`. Throws
// std::runtime_error (the casters' failures, a polygon past its corners); the driver then
// empties the source and fails the draw. A failed CPU material packing is no failure: the
// source keeps its triangles without materials.
void fill_model_ray_source(const ModelRayDraw& draw, ExplodingAxisCasters& casters,
                           GpuModelRaySource& source);

}  // namespace zorvane::render
