// What a model draw hands the frame's ray tracing: the points the draw has just projected, a
// triangle list over them and, when asked for, what the ray passes need to colour a hit (the
// inputs of the GPU material pass, or material records resolved on the CPU). The GPU scene
// appends it to the frame's ray geometry through GpuRayGeometry.
//
// Buffers and prepared lists are borrowed from the model driver, the prepared-source pool and
// the prepared sources: they stay valid until the driver's next draw on the same object or
// until their owners release them. The record owns its four vectors.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/geometry/ray_materials.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_faces.h"

namespace zorvane::render {

struct GpuModelRaySource {
  SDL_GPUBuffer* points = nullptr;     // 32-byte point records: camera words, screen words
  SDL_GPUBuffer* residuals = nullptr;  // of a continuous projection, or null
  uint32_t point_count = 0;
  uint32_t mode = 0;                   // 0 native, 1 continuous, 2 continuous with residuals
  std::vector<RayTriangle> triangles;  // point indices a, b, c; the polygon or face index
  bool want_materials = false;         // input
  bool cpu_materials = false;          // input: resolve the materials into `materials`
  bool materials_ready = false;
  bool reject_all = false;  // every triangle gets the no-material record
  RayMaterials materials;
  SDL_GPUBuffer* corners = nullptr;  // 16 bytes: point index, u, v, face key
  SDL_GPUBuffer* polygons = nullptr;
  SDL_GPUBuffer* material_commands = nullptr;  // 96 bytes per material index
  uint32_t corner_count = 0;
  uint32_t material_count = 0;
  SDL_GPUBuffer* face_lookup = nullptr;  // the ray warp's face-to-slot lookup, or null
  uint32_t lookup_count = 0;
  // Corner indices a, b, c; a material index or, with bit 31 set, a face number.
  std::vector<RayTriangle> topology;
  const RayTriangle* prepared_triangles = nullptr;  // used instead of `triangles` when counted
  uint64_t prepared_triangle_count = 0;
  const RayTriangle* prepared_topology = nullptr;  // used instead of `topology` when counted
  uint64_t prepared_topology_count = 0;
  SDL_GPUBuffer* prepared_triangle_buffer = nullptr;
  SDL_GPUBuffer* prepared_topology_buffer = nullptr;

  GpuModelRaySource() = default;
  GpuModelRaySource(const GpuModelRaySource&) = delete;
  GpuModelRaySource& operator=(const GpuModelRaySource&) = delete;
  GpuModelRaySource(GpuModelRaySource&&) = default;
  GpuModelRaySource& operator=(GpuModelRaySource&&) = default;

  // Back to the empty state of a draw's start: every pointer, count and list cleared and freed,
  // the two input flags kept.
  void clear();
};

// Marks the topology of a face: bit 31 of a topology entry's w.
inline constexpr uint32_t kRayFaceNumber = 0x80000000u;

// The fan triangles of every polygon of kind 1 with three or more corners, in polygon order:
// (point of corner f, point of corner f+k, point of corner f+k+1, p) for k = 1 .. n-2, into
// `triangles`, and the corner positions (f, f+k, f+k+1, p) into `corner_list` when given.
// A corner outside the corner list throws std::runtime_error.
void append_model_ray_triangles(const PackedFaces& faces, std::vector<RayTriangle>& triangles,
                                std::vector<RayTriangle>* corner_list);

// The axis road's triangles: the fans (p0, pk-1, pk, face index) for k = 2 .. n-1 of every face
// of the shape whose point flag is clear and which has three or more points, in face order.
void append_axis_ray_triangles(const assets::Shape& shape, std::vector<RayTriangle>& triangles);

// The corner list of a colour-warped draw, counted from each face's first expanded corner:
// each polygon's triangles become (0, k-1, k, p | kRayFaceNumber) for k = 2 .. n-1.
void rewrite_warp_ray_topology(std::vector<RayTriangle>& corner_list);

// The axis road with materials wanted: every triangle gets the no-material record.
void reject_all_ray_materials(GpuModelRaySource& source);

}  // namespace zorvane::render
