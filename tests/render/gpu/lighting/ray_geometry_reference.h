// CPU references of the GPU ray geometry's two passes, written from their rules: the expansion
// of triangles into world-space vertices and the resolution of 64-byte material records. The
// parity tests compare the GPU's output with these, and check a few rows by hand as well.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/gpu/lighting/ray_geometry_records.h"
#include "render/shadows/ray_material.h"

namespace zorvane::render::testing {

// A projected point as the projection passes write it: camera words, then screen words.
struct RayPoint {
  std::array<uint32_t, 4> camera{};
  std::array<uint32_t, 4> screen{};
};
static_assert(sizeof(RayPoint) == 32);

using Words4 = std::array<uint32_t, 4>;
using Vertex = std::array<float, 4>;

// The 96-byte material command; the material pass reads colour, texture and flags.
struct MaterialCommand {
  std::array<int32_t, 4> bounds{};
  Words4 colour{};   // even, odd, dither
  Words4 texture{};  // first texel, u mask, v mask, colour base
  std::array<int32_t, 4> uv{};
  std::array<float, 4> surface{};
  Words4 flags{};  // y textured; z, w the texture scroll (signed)
};
static_assert(sizeof(MaterialCommand) == 96);

// Three vertices per triangle.
std::vector<Vertex> expand_ray_triangles(std::span<const RayPoint> points,
                                         std::span<const RayPoint> residuals,
                                         std::span<const Words4> triangles,
                                         const GpuRayGeometrySettings& settings);

struct RayMaterialInputs {
  std::vector<Words4> topology;
  std::vector<Words4> corners;
  std::vector<Words4> polygons;
  std::vector<MaterialCommand> commands;
  std::vector<uint32_t> lookup;  // empty: no lookup
  uint32_t texel_count = 0;
  uint32_t texel_base = 0;
  bool reject_all = false;
};

// One record per topology entry.
std::vector<RayMaterial> resolve_ray_materials(const RayMaterialInputs& inputs);

}  // namespace zorvane::render::testing
