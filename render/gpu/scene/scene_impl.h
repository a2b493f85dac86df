// The private state of GpuScene, kept between batches: the components that draw the records,
// the device they are bound to, the submissions, timestamps, MSAA palette and ray buffers, and
// the outputs of the last batch. Shared by the scene's files; tests reach it through
// GpuScene::impl().
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "render/gpu/device/gpu_status.h"
#include "render/gpu/device/scene_draw_timestamps.h"
#include "render/gpu/device/scene_gpu_timestamps.h"
#include "render/gpu/geometry/gpu_background.h"
#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/geometry/gpu_msaa.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/geometry/gpu_raster.h"
#include "render/gpu/geometry/gpu_upload_info.h"
#include "render/gpu/lighting/gpu_ray_geometry.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/gpu/scene/scene_merge.h"
#include "render/gpu/scene/scene_msaa_palette.h"
#include "render/gpu/scene/scene_rays.h"
#include "render/gpu/scene/scene_submissions.h"

namespace zorvane::render {

// Models drawn in a batch, of those the ones with a prepared BSP and projection source.
struct SceneBatchCounters {
  uint32_t models = 0;
  uint32_t prepared_bsp = 0;
  uint32_t prepared_projection = 0;
};

struct GpuScene::Impl {
  Impl();
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Binds `device`, releasing everything made on another one first.
  void initialize(SDL_GPUDevice* device);
  // Waits for every submission (through the responsive wait) and releases every GPU object.
  void release() noexcept;
  // Waits for every submission; throws SDL's error text.
  void finish();
  // Retires finished submissions and waits while more than two are outstanding.
  void retire_submission();
  // The batch was abandoned: its open timestamp slots are cancelled.
  void timestamp_cancel();

  // One merge on this scene's pipeline and scratch slots (GpuScene::enqueue without the status):
  // binds the front's device and records the merge; throws the merge's messages.
  GpuRasterOutput merge_layer(const SceneMergeRequest& request);
  // The nested scene that composes an indexed layer alone for the MSAA step, made on first use.
  GpuScene& nested_layer_scene();

  // One batch on `commands` (Part of enqueue_batch after its entry; throws on failure).
  GpuRasterOutput encode_batch(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                               uint32_t width, uint32_t height,
                               std::span<const GpuDrawRecord> draws, std::array<float, 2> jitter,
                               const GpuSceneMsaaSettings* msaa);

  GpuStatus status;
  SceneSubmissionCost cost;
  SceneBatchCounters counters;
  GpuUploadInfo model_uploads;  // the batch's model draws, summed field by field
  bool gpu_fast = false;

  // The components, in the order they are made (and released in reverse).
  std::array<GpuModel, 2> painters;  // alternate: one paints over the other's output
  std::array<GpuMsaa, 2> msaa;
  GpuRaster commands_raster;  // raster batches, indexed layers and clears
  GpuBackground background;
  GpuProjection projection;
  GpuRaster span_raster;  // the overlays' row spans
  GpuRayGeometry ray_geometry;
  SceneMerge merge;  // layers laid over the frame so far, in two scratch slots
  std::unique_ptr<GpuScene> layer_scene;

  SDL_GPUDevice* device = nullptr;
  SceneSubmissions submissions;
  SceneGpuTimestamps scene_timestamps{"ZORVANE_TRACE_SCENE_GPU_TIMESTAMPS", "scene"};
  SceneDrawTimestamps draw_timestamps;
  int scene_slot = -1;
  uint64_t trace_frame = 0;

  bool managed_submission = false;
  bool inside_batch = false;

  GpuRasterOutput resident;
  SDL_GPUTexture* msaa_output = nullptr;
  SceneMsaaPalette msaa_palette;
  SceneRayBuffers rays;
  GpuRayGeometryOutput ray_output;

  // Hands a finished submission's fence to the timestamp recorders.
  SceneSubmissions::RetiredFence retired;
};

}  // namespace zorvane::render
