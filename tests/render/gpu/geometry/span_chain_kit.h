// The model road's geometry stages chained for the span tests, before the model driver exists:
// a shape packed (tree, faces, materials), its points turned and projected on the CPU into the
// word clip's point formats (or, at a continuous pose, the continuous clip's points with their
// exact residual records), then on the GPU the painter order, the clip, the spans and the
// row-span rasteriser, on one command buffer. The CPU reference draws the GPU's clipped faces,
// in the GPU's order, with the software renderer's fills (render/software/span_fill.cpp,
// screen_clip.cpp:draw_line, model_sprites.cpp:draw_sprite_face) into a recorded list.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/geometry/gpu_clip.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/software/model_points.h"
#include "render/software/render_pose.h"
#include "tests/render/gpu/geometry/raster_kit.h"

namespace zorvane::render::testing {

// One model draw ready for the GPU stages: the clip's inputs, the materials and texels, the
// tree, and what the software draw needs (the faces in packing order and the turned points).
struct SpanScene {
  RenderPose pose;
  RenderSettings settings;
  assets::Shape shape;  // the faces' owner for the software draw
  PackedBsp bsp;
  PackedFaces faces;
  std::vector<std::array<int32_t, 4>> points;  // {x, y, depth, w}
  std::vector<ClipCameraPoint> cameras;
  std::vector<std::array<uint32_t, 4>> polygons;  // with the clip's flag bits
  std::vector<uint32_t> visibility;
  std::vector<Vec3> rotated;
  std::vector<ScreenPoint> projected;
  // The continuous road (`pose.continuous`): {camera, screen} float pairs, the residual records
  // carrying the camera doubles, and one projection {vanish x, vanish y, focal length, 0} per
  // polygon.
  bool continuous = false;
  std::vector<std::array<float, 8>> continuous_points;
  std::vector<std::array<uint32_t, 8>> residuals;
  std::vector<std::array<float, 4>> projections;
};

// `shape` at a word or continuous pose (its vanishing point one a float holds); false when the GPU
// packers refuse it or it has no faces.
bool span_scene(const assets::Shape& shape, const RenderPose& pose, SpanScene& scene);

// Appends a continuous point as the continuous projection hands it on: the camera and screen
// values rounded to float, and a residual record (code 3) holding the camera doubles.
void add_continuous_point(SpanScene& scene, const Vec3& camera, const ScreenPoint& screen);

// A raster of the chain: the clip size and the render scale; the spans are drawn at
// clip size x scale.
struct SpanRaster {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t scale = 1;
  uint32_t line_thickness = 1;
  uint32_t samples = 0;
};

// What the chain drew, and the stage outputs read back.
struct SpanChainResult {
  bool ok = false;
  std::string failure;
  Picture picture;
  std::vector<uint32_t> order;  // the painter order's faces
  std::vector<std::array<int32_t, 4>> clipped;
  std::vector<RasterCommand> commands;
  std::vector<uint8_t> masks;  // after the texel prefix
};

// Runs order, clip, spans and raster on `device` (the spans in the tree's painter order, with
// coverage masks whose prefix holds the scene's texels).
SpanChainResult run_span_chain(SDL_GPUDevice* device, const SpanScene& scene,
                               const SpanRaster& raster);

// The software fills of the chain's clipped faces, in its order, replayed into a picture.
Picture software_span_picture(const SpanScene& scene, const SpanRaster& raster,
                              const SpanChainResult& chain);

GpuClip& span_clip();

// Clip sizes whose scaled rasters are 224 (16-bit edges) or just wider, at scales 1-4.
const std::vector<SpanRaster>& span_rasters();
// "<raster width> wide at scale <s>", for traces.
std::string span_raster_name(const SpanRaster& raster);

// Runs the chain and expects the software fills' picture; the number of face slots that drew.
size_t expect_software_fills(SDL_GPUDevice* device, const SpanScene& scene,
                             const SpanRaster& raster);

}  // namespace zorvane::render::testing
