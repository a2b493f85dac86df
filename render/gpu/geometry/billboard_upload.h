// What a whole-object billboard draw hands the GPU before its pass runs: the shape's texture for
// the pose (stream 9 of the model driver, or the texture buffer of a prepared packet) and, when
// per-pixel depth or motion is wanted, one flat geometry plane facing the camera at the pose's
// depth. The driver copies the staging bytes built here into its own buffers.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/geometry/gpu_upload_info.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

inline constexpr uint32_t kBillboardPlaneBytes = 16;

// The sources of one draw.
struct BillboardSource {
  const assets::TextureImage* texture = nullptr;  // null: the draw shows nothing
  uint32_t texture_bytes = 0;                     // the texels rounded up to whole words (N)
  std::array<float, 4> plane{};                   // (0, 0, 1, z): depth z at every pixel
};

// The pose's texture and plane. No texture when the shape has none for the pose's colour, the
// size is not positive or z is below 128 (a z that is not a number goes on to the checks).
// Throws std::runtime_error with the road's messages (check_billboard_inputs) otherwise.
BillboardSource billboard_source(const assets::Shape& shape, const RenderPose& pose,
                                 const RenderSettings& settings);

// The packet's texture buffer when it can stand for the draw's texture: the packet is on
// `device`, its pool has uploaded, its billboard texture is this one and its buffer holds
// exactly the draw's texture bytes. Null otherwise (the driver then uploads the texture).
SDL_GPUBuffer* borrowed_billboard_texture(const GpuPreparedModelSource* packet,
                                          SDL_GPUDevice* device, const BillboardSource& source);

// The staging layout of a draw: the texture's N bytes (zero-padded) unless the texture is
// borrowed, then the plane's 16 bytes when planes are wanted.
struct BillboardStaging {
  uint32_t texture_bytes = 0;  // 0 when borrowed
  uint32_t plane_offset = 0;
  uint32_t plane_bytes = 0;  // 0 without a plane
  std::vector<uint8_t> bytes;
};
BillboardStaging billboard_staging(const BillboardSource& source, bool borrowed, bool want_plane);

// Records the copy of `staging` into the driver's buffers: its texture bytes into `texels` and
// its plane into `plane` (each at offset 0, cycled, counted as scene uploads), through
// `transfer`, which grows to exactly the staging size when smaller and is mapped with cycling.
// Nothing without bytes. Throws std::runtime_error with SDL's error text.
void record_billboard_upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                             const BillboardStaging& staging, SDL_GPUTransferBuffer*& transfer,
                             uint32_t& transfer_capacity, SDL_GPUBuffer* texels,
                             SDL_GPUBuffer* plane);

// The upload counters of a draw: input bytes N (+ 16 with the plane), the uploaded staging
// bytes, one copy for each of texture (unless borrowed) and plane; a borrowed texture counts N
// prepared bytes in one prepared stream.
GpuUploadInfo billboard_upload_info(const BillboardSource& source, bool borrowed, bool want_plane);

}  // namespace zorvane::render
