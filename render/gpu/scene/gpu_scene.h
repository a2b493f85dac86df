// The GPU scene encoder: one frame's draw list (render/scene/scene_recording.h) turned into
// compute work on an SDL GPU device, the finished frame left resident on the GPU for the frame
// compositor. One command buffer per frame, one submission, at most two frames in flight. When
// any step fails the scene answers false or an empty output with the reason in `status()`, and
// the caller replays the recording in software instead.
//
//   scene.render_resident(device, width, height, recording.draws, jitter, nullptr, nullptr);
//   compositor.compose(scene.resident_output(), ...);
//
// Every record's layer is laid over the frame drawn so far by the scene's merge pass; models are
// drawn by two alternating painters, over the frame so far (or into its own buffers) when no
// merge is needed.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "render/gpu/geometry/gpu_upload_info.h"
#include "render/gpu/lighting/ray_geometry_output.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/scene/scene_batch_checks.h"
#include "render/gpu/scene/scene_submissions.h"
#include "render/scene/draw_records.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

class GpuModelSourcePool;

class GpuScene {
 public:
  using MsaaSettings = GpuSceneMsaaSettings;
  using RayGeometryOutput = GpuRayGeometryOutput;
  using SubmissionCost = SceneSubmissionCost;

  GpuScene();
  // Waits for the scene's work and releases every GPU object first.
  ~GpuScene();
  GpuScene(const GpuScene&) = delete;
  GpuScene& operator=(const GpuScene&) = delete;

  // The last outcome or error text ("GPU scene merge unavailable" until the first batch).
  const std::string& status() const;
  // Handed, as allow_compact, to the row-span passes of the grid, dust and particle records of
  // the next batches.
  void set_gpu_fast(bool fast);
  // What the last render_resident spent (with a cost trace on) and its draw count.
  SubmissionCost submission_cost() const;
  // The last batch's model uploads summed over its model draws, with the staging size of both
  // model painters as they hold it now.
  GpuUploadInfo model_upload_info() const;
  // Waits for outstanding work and releases every GPU object; the next batch makes them again.
  void release_device();

  // Encodes one frame on a command buffer of its own and submits it; true on success. `pool`,
  // when given, uploads its shared model sources first (only with the frame that uploads them).
  bool render_resident(void* device, uint32_t width, uint32_t height,
                       std::span<const GpuDrawRecord> draws, std::array<float, 2> jitter,
                       const MsaaSettings* msaa, GpuModelSourcePool* pool);
  // Encodes one frame onto the caller's command buffer without submitting it; all zero on
  // failure (the caller then cancels its command buffer).
  GpuRasterOutput enqueue_batch(void* device, void* command_buffer, uint32_t width, uint32_t height,
                                std::span<const GpuDrawRecord> draws, std::array<float, 2> jitter,
                                const MsaaSettings* msaa);

  // The last submitted batch's output (all zero after a failure), its MSAA colour texture (null
  // without MSAA) and its model ray geometry.
  GpuRasterOutput resident_output() const;
  SDL_GPUTexture* msaa_output() const;
  RayGeometryOutput ray_geometry_output() const;

  // Waits for every submission; false at once when nothing is resident or outstanding.
  bool wait_for_completion();
  // Resolves the retained MSAA samples again with `palette`, drawing no geometry.
  bool resolve_msaa_palette(std::span<const Rgba8> palette);
  // Reads the resident output into `target` (and `surfaces`), both of its size; false without
  // GPU work when there is nothing to read or the sizes differ.
  bool readback(Framebuffer& target, SurfaceBuffer* surfaces);

  // Lays `front` over `back` (or over nothing) into one of the scene's scratch slots, recorded
  // into `command_buffer` and never submitted. With `layer`, the front is that indexed layer's
  // raster, mapped through its placement onto a `width` x `height` output; with `motion`, the
  // front's motion is rebuilt from its depth. The result becomes the resident output; all zero
  // on failure, with the reason in status().
  GpuRasterOutput enqueue(void* command_buffer, const GpuRasterOutput& front,
                          const GpuRasterOutput* back, bool mark_hud, bool clear_surfaces,
                          const GpuIndexedLayerDraw* layer, uint32_t width, uint32_t height,
                          const MotionSurfaceSettings* motion);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
