// The GPU model driver: one decoded model drawn at one pose on the caller's command buffer, its
// faces in the painter order of their tree, rasterised as row spans over an optional background
// and kept resident (GpuRasterOutput). A draw takes one of three roads: a whole-object billboard,
// an empty model (the background passed through the rasteriser) or packed geometry: the model's
// sources packed on the CPU (or taken from prepared sources), uploaded as eighteen streams in one
// copy pass, then projection, visibility and painter order, surface records, colour warp,
// clipping, spans, MSAA faces, the rasteriser and per-pixel motion. CPU reference:
// render/software/software_renderer.h:SoftwareRenderer::draw.
//
// `enqueue` never throws and never submits or cancels the caller's command buffer: a failure
// becomes the status and an all-zero output, and the caller falls back to the software replay.
// Every buffer a draw returns stays valid until the next draw on the same object, so a scene
// keeps two objects and paints each one's output as the other's background.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "assets/shape.h"
#include "render/gpu/geometry/gpu_model_ray_source.h"
#include "render/gpu/geometry/gpu_msaa.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "render/gpu/geometry/gpu_upload_info.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

class PreparedBspSource;
class PreparedProjectionSource;
class PreparedFacesSource;
class PreparedRayTopology;
struct GpuPreparedModelSource;

// What a packed draw projected and clipped, for tests and traces.
struct GpuModelDiagnostics {
  SDL_GPUBuffer* points = nullptr;
  SDL_GPUBuffer* clipped = nullptr;
  uint32_t point_count = 0;  // 2 on the axis road
  uint32_t polygon_count = 0;
  uint8_t continuous = 0;
};

// One draw's inputs, in the order of GpuModel::enqueue's arguments.
struct GpuModelRequest {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUCommandBuffer* command_buffer = nullptr;
  const assets::Shape* shape = nullptr;
  RenderPose pose;
  RenderSettings settings;
  uint32_t width = 0;  // the logical frame
  uint32_t height = 0;
  bool want_surfaces = false;
  const GpuRasterOutput* background = nullptr;
  GpuModelDiagnostics* diagnostics = nullptr;
  bool want_motion_planes = false;
  GpuModelRaySource* ray_source = nullptr;
  const RenderPose* previous_pose = nullptr;
  std::array<float, 2> jitter{};  // physical pixels
  std::array<uint32_t, 2> raster_size{};
  GpuMsaaFaces* msaa_faces = nullptr;
  uint32_t msaa_samples = 0;
  std::optional<GpuProjection::MotionSurfaceSettings>* motion_out = nullptr;
  uint32_t raster_u32 = 0;
  bool raster_flag_a = false;
  const PreparedBspSource* bsp_source = nullptr;
  const PreparedProjectionSource* projection_source = nullptr;
  const GpuPreparedModelSource* prepared_packet = nullptr;
  const PreparedFacesSource* faces_source = nullptr;
  const PreparedRayTopology* ray_topology = nullptr;
  bool raster_flag_b = false;
  bool parallel_span_clear = false;
};

class GpuModel {
 public:
  GpuModel();
  ~GpuModel();
  GpuModel(const GpuModel&) = delete;
  GpuModel& operator=(const GpuModel&) = delete;

  GpuRasterOutput enqueue(const GpuModelRequest& draw);
  GpuRasterOutput enqueue(
      void* device, void* command_buffer, const assets::Shape& shape, RenderPose pose,
      const RenderSettings& settings, uint32_t width, uint32_t height, bool want_surfaces,
      const GpuRasterOutput* background, GpuModelDiagnostics* diagnostics, bool want_motion_planes,
      GpuModelRaySource* ray_source, const RenderPose* previous_pose, std::array<float, 2> jitter,
      std::array<uint32_t, 2> raster_size, GpuMsaaFaces* msaa_faces, uint32_t msaa_samples,
      std::optional<GpuProjection::MotionSurfaceSettings>* motion_out, uint32_t raster_u32,
      bool raster_flag_a, const PreparedBspSource* bsp_source,
      const PreparedProjectionSource* projection_source,
      const GpuPreparedModelSource* prepared_packet, const PreparedFacesSource* faces_source,
      const PreparedRayTopology* ray_topology, bool raster_flag_b, bool parallel_span_clear);

  // The counters of the last draw, word 3 the batched-reuse shadow copy's capacity.
  GpuUploadInfo upload_info() const;
  // Around a batch of draws: unchanged streams of a same-layout draw are not copied again.
  void begin_upload_batch();
  void end_upload_batch();
  // `output` lives on this model's device and one of its buffers is this model's raster output.
  bool output_aliases(const GpuRasterOutput& output) const;

  const std::string& status() const;
  // Writes the test counters' lines, then drops every GPU object and forgets the device.
  void release_device();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
