// GpuModel's implementation object: the owned passes, the upload and surface state, the test
// counters, and the steps of a draw, each in a file of its own (model_packing_step.cpp,
// model_stage_sequence.cpp, model_release.cpp, gpu_model.cpp).
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <string>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/geometry/exploding_axis_casters.h"
#include "render/gpu/geometry/gpu_billboard_pass.h"
#include "render/gpu/geometry/gpu_bsp.h"
#include "render/gpu/geometry/gpu_clip.h"
#include "render/gpu/geometry/gpu_colour_warp.h"
#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/geometry/gpu_msaa.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/geometry/gpu_raster.h"
#include "render/gpu/geometry/gpu_surface.h"
#include "render/gpu/geometry/model_draw_checks.h"
#include "render/gpu/geometry/model_packing_step.h"
#include "render/gpu/geometry/model_stream_upload.h"

namespace zorvane::render {

class ModelHostCostProbe;

// Draws counted with ZORVANE_TEST_MODEL_PATH_RESULT.
enum class ModelPath : uint8_t { kSpans = 0, kBillboard = 1, kEmpty = 2 };
inline constexpr uint32_t kModelStyleCount = 4;

// What the stages hand on to motion, diagnostics and the ray source.
struct ModelStageResult {
  GpuRasterOutput output;
  SDL_GPUBuffer* points = nullptr;  // the projection's points (before an axis reduction)
  SDL_GPUBuffer* residuals = nullptr;
  SDL_GPUBuffer* reduced_points = nullptr;  // the points clipped (the axis ends on that road)
  SDL_GPUBuffer* clipped = nullptr;
  SDL_GPUBuffer* materials = nullptr;       // the material commands in use
  SDL_GPUBuffer* face_materials = nullptr;  // ... before the colour warp
  GpuWarpOutput ray_warp;
  bool geometry_planes = false;
  uint32_t point_count = 0;
  uint32_t slot_count = 0;
  uint32_t clip_polygon_count = 0;
};

struct GpuModel::Impl {
  std::string status = "GPU model rendering unavailable";
  GpuUploadInfo info;
  GpuProjection model_projection;
  GpuBsp bsp;
  GpuClip clip;
  GpuRaster raster;
  GpuColourWarp model_warp;
  GpuColourWarp ray_warp;
  GpuMsaa msaa;
  ExplodingAxisCasters casters;  // with the caster projection
  SDL_GPUDevice* device = nullptr;
  ModelStreamUpload upload;
  GpuSurface surface;
  bool small_line_shown = false;
  bool visibility_line_shown = false;
  uint32_t style_lines_shown = 0;
  std::array<uint64_t, kModelStyleCount> style_counts{};
  std::array<uint64_t, 3> path_counts{};
  GpuBillboardPass billboard_pass;  // the billboard pipeline and span buffer
  GpuBufferView billboard_plane;
  SDL_GPUTransferBuffer* billboard_transfer = nullptr;
  uint32_t billboard_transfer_capacity = 0;

  // The draw without the failure rule: throws on any failure.
  GpuRasterOutput run_draw(const GpuModelRequest& draw);
  // Binds `device`, releasing everything held for another one first.
  void bind(SDL_GPUDevice* device);
  void count_path(ModelPath path);
  // The billboard road.
  GpuRasterOutput draw_billboard(const GpuModelRequest& draw, const ModelDrawFrame& frame);
  void release_billboard();
  // The ray source of a packed draw.
  void fill_ray_source(const GpuModelRequest& draw, const ModelPacking& packing,
                       const ModelStageResult& result);
  // The empty road: the background through the rasteriser.
  GpuRasterOutput draw_empty(const GpuModelRequest& draw, const ModelDrawFrame& frame);
  // Upload, stages, motion and diagnostics of a packed draw.
  GpuRasterOutput draw_packed(const GpuModelRequest& draw, const ModelDrawFrame& frame,
                              ModelPacking& packing, ModelHostCostProbe& probe);
  ModelStageResult run_stages(const GpuModelRequest& draw, const ModelDrawFrame& frame,
                              const ModelPacking& packing);
  void generate_motion(const GpuModelRequest& draw, const ModelDrawFrame& frame,
                       const ModelPacking& packing, ModelStageResult& result);
  // The test counters' lines, then every GPU object released and the device forgotten.
  void release();
};

}  // namespace zorvane::render
