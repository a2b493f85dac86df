// One batch of the GPU scene while it is encoded: the frame drawn so far (the batch output), the
// MSAA samples carried from layer to layer, and the passes that turn each record into a layer
// on the batch's command buffer. Lives for one enqueue_batch; every failure throws
// std::runtime_error with the failing component's status.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>

#include "diagnostics/environment.h"
#include "render/gpu/geometry/gpu_msaa.h"
#include "render/gpu/scene/scene_batch_checks.h"
#include "render/gpu/scene/scene_impl.h"
#include "render/gpu/scene/scene_models.h"
#include "render/scene/draw_records.h"
#include "render/scene/gpu_raster_output.h"

namespace zorvane::render {

// Per-draw GPU timestamps of the batches this scene submits itself.
inline diagnostics::EnvironmentSwitch kSceneGpuDrawTrace{"ZORVANE_TRACE_SCENE_GPU_DRAWS"};

// What a batch is drawn with, fixed for all its records.
struct SceneBatchSetup {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUCommandBuffer* commands = nullptr;
  uint32_t width = 0;  // the frame, physical pixels
  uint32_t height = 0;
  std::array<float, 2> jitter{};
  const GpuSceneMsaaSettings* msaa = nullptr;
  SDL_GPUBuffer* msaa_palette = nullptr;  // the batch's resident palette, with MSAA
  bool draw_tracing = false;
  SceneModelPolicy models{};
};

// Merges a batch counts for the ZORVANE_TRACE_GPU lines at its end.
struct SceneMergeCounts {
  uint32_t motion = 0;
  uint32_t world_raster = 0;
  uint32_t inplace_raster = 0;
};

// How a layer meets the frame drawn so far (all off for records other than models).
struct SceneLayerMerge {
  bool mark_hud = false;                          // front pixels of tag 1 gain the HUD mark
  bool clear_surfaces = false;                    // drawn front pixels clear the surface
  const MotionSurfaceSettings* motion = nullptr;  // the front's motion rebuilt from its depth
  const GpuMsaaFaces* faces = nullptr;            // a model's faces for the MSAA step
};

class SceneBatch {
 public:
  SceneBatch(GpuScene::Impl& scene, const SceneBatchSetup& setup);

  // Encodes one record (the next of the list) over the frame drawn so far, timed when draw
  // tracing is on.
  void encode(const GpuDrawRecord& record);
  // The frame cleared to index 0 through the commands rasteriser, and the MSAA step over it:
  // what a batch without any drawn record leaves.
  void clear_frame();

  // The layer a record other than a model or an indexed layer draws on its own, before it is
  // laid over the frame: all zero for a record with nothing to draw (no dust points, no live
  // particle of the owner).
  GpuRasterOutput layer(const GpuDrawRecord& record);

  const GpuRasterOutput& output() const { return output_; }
  // The last MSAA step's target (null without MSAA).
  SDL_GPUTexture* msaa_target() const { return msaa_target_; }
  const SceneMergeCounts& merge_counts() const { return merges_; }
  // A ray-casting model's painter produced no ray source: the batch publishes no ray geometry.
  bool ray_source_missing() const { return ray_source_missing_; }

 private:
  void encode_record(const GpuDrawRecord& record);
  GpuRasterOutput grid(const GpuGridDraw& draw);
  GpuRasterOutput dust(const GpuDustDraw& draw);
  GpuRasterOutput particles(const GpuParticleDraw& draw);
  GpuRasterOutput text(const GpuTextDraw& draw);
  GpuRasterOutput background(const GpuBackgroundDraw& draw);
  GpuRasterOutput raster(const GpuRasterDraw& draw);
  void indexed_layer(const GpuIndexedLayerDraw& draw);
  void model(const GpuModelDraw& draw);
  // The row spans of an overlay's last projection drawn by the row-span rasteriser.
  GpuRasterOutput overlay_spans(SDL_GPUBuffer* spans, uint32_t count);
  // Adds `layer` (with a model's `faces`) to the chain of retained MSAA samples (only with
  // MSAA).
  void msaa_step(const GpuRasterOutput& layer, const GpuMsaaFaces* faces = nullptr);
  // Hands a model's ray source to the scene's ray geometry, or notes that it is missing.
  void append_model_rays(const GpuModelDraw& draw, const GpuModelRaySource& rays,
                         const GpuModel& painter);
  // Adds `layer` to the MSAA samples and lays it over the frame drawn so far; the result becomes
  // the batch output. A merge with motion settings is counted.
  void merge(const GpuRasterOutput& layer, const SceneLayerMerge& how = {});
  // Throws the component's status when `output` has no pixels, else returns it.
  static GpuRasterOutput required(const GpuRasterOutput& output, const std::string& status);

  GpuScene::Impl& scene_;
  SceneBatchSetup setup_;
  GpuRasterOutput output_;
  GpuMsaaSamples samples_;
  SDL_GPUTexture* msaa_target_ = nullptr;
  SceneMergeCounts merges_;
  uint32_t ordinal_ = 0;
  int draw_slot_ = -1;  // the timestamp slot of the record being encoded
  // The painter that draws the next model, and the one whose raster holds the frame drawn so
  // far (-1: none does).
  uint32_t painter_ = 0;
  int owner_ = -1;
  bool ray_source_missing_ = false;
};

// The work size a record's draw timestamps carry: faces, commands, grid pieces, points,
// particles, glyph columns, or 1 for a background layer.
uint32_t scene_record_work(const GpuDrawRecord& record);

}  // namespace zorvane::render
