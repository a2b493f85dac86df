// The billboard road of a model draw: the pose's texture (borrowed from a prepared packet, or
// copied into the driver's texel stream) and, when depth or motion is wanted, a flat plane,
// uploaded in one copy pass; then the billboard pass and the rasteriser, and the square's
// per-pixel motion handed on as the packed road hands its own.
#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/geometry/billboard_upload.h"
#include "render/gpu/geometry/model_impl.h"

namespace zorvane::render {

GpuRasterOutput GpuModel::Impl::draw_billboard(const GpuModelRequest& draw,
                                               const ModelDrawFrame& frame) {
  const BillboardSource source = billboard_source(*draw.shape, draw.pose, draw.settings);
  // A null result means that nothing could be borrowed; the texture is then left to the staging
  // step.
  SDL_GPUBuffer* texels = borrowed_billboard_texture(draw.prepared_packet, draw.device, source);
  const bool borrowed = texels != nullptr;
  // The plane needs a texture as well as a request for motion planes, and this one flag governs
  // its staging, its counters and its binding in the draw.
  const bool want_plane = frame.motion_planes && source.texture != nullptr;
  const BillboardStaging staging = billboard_staging(source, borrowed, want_plane);
  // Only a texture that has to be copied takes room in the driver's stream; otherwise `texels`
  // keeps the borrowed buffer, or null.
  if (staging.texture_bytes != 0) {
    texels = upload.reserve(draw.device, ModelStream::kTexels, staging.texture_bytes);
  }
  // The plane has a fixed size, so its buffer is made once and kept for later draws until it is
  // released.
  if (staging.plane_bytes != 0 && !billboard_plane) {
    grow_buffer(
        draw.device, billboard_plane, kBillboardPlaneBytes,
        SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE);
  }
  // A part with no staged bytes gets a null target, so a borrowed buffer is never passed as a copy
  // destination. The upload is recorded ahead of the pass that reads it.
  record_billboard_upload(draw.device, draw.command_buffer, staging, billboard_transfer,
                          billboard_transfer_capacity,
                          staging.texture_bytes != 0 ? texels : nullptr,
                          staging.plane_bytes != 0 ? billboard_plane.buffer : nullptr);
  info = billboard_upload_info(source, borrowed, want_plane);

  // The billboard pass receives the address of this value; it stays empty unless the pass fills
  // it, and then no motion step follows.
  std::optional<MotionSurfaceSettings> motion;
  GpuBillboardDraw billboard{.device = draw.device,
                             .command_buffer = draw.command_buffer,
                             .shape = draw.shape,
                             .pose = &draw.pose,
                             .settings = &draw.settings,
                             .previous_pose = draw.previous_pose,
                             .texture = source.texture,
                             .texels = texels,
                             .texel_bytes = source.texture_bytes,
                             .plane = want_plane ? billboard_plane.buffer : nullptr,
                             .width = draw.width,
                             .height = draw.height,
                             .want_surfaces = draw.want_surfaces,
                             .background = draw.background,
                             .raster_size = draw.raster_size,
                             .jitter = draw.jitter,
                             .painter_policy = draw.raster_u32,
                             .allow_sparse = draw.raster_flag_a,
                             .allow_box = draw.raster_flag_b,
                             .allow_compact = draw.parallel_span_clear,
                             .motion = &motion};
  GpuRasterOutput output = billboard_pass.enqueue(billboard, raster);
  // A missing pixel buffer ends the draw with the rasteriser's reason, before its other outputs
  // are used.
  if (output.pixels == nullptr) throw std::runtime_error(raster.status());
  // Motion goes one of two ways. With `motion_out` the caller receives the checked settings and no
  // motion pass is recorded here; otherwise the pass is recorded now from the depth the raster has
  // just written.
  if (motion) {
    if (draw.motion_out != nullptr) {
      if (!GpuProjection::valid_motion_surface_settings(*motion)) {
        throw std::runtime_error("Invalid per-pixel motion settings");
      }
      *draw.motion_out = *motion;
    } else {
      output.motion = model_projection.enqueue_motion_surface(draw.device, draw.command_buffer,
                                                              output.geometry_depth, *motion);
      // A draw that has motion settings but yields no motion buffer fails as a whole rather than
      // returning its pixels alone.
      if (output.motion == nullptr) throw std::runtime_error(model_projection.status());
    }
  }
  if (model_switch_set("ZORVANE_TEST_MODEL_PATH_RESULT")) count_path(ModelPath::kBillboard);
  status = "Whole-object billboard GPU resident";
  return output;
}

// Releases what this road holds itself: the pass, the plane and the transfer buffer. Texels are
// left alone, since they belong to a prepared packet or to the driver's upload stream.
void GpuModel::Impl::release_billboard() {
  billboard_pass.release_device();
  if (device != nullptr) {
    release_buffer(device, billboard_plane);
    release_transfer(device, billboard_transfer, billboard_transfer_capacity);
  }
}

}  // namespace zorvane::render
