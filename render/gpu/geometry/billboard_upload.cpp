/*
 * Turns one billboard draw into bytes for the GPU and records their copy. The source comes first,
 * since it decides whether a prepared packet's texture buffer can be borrowed. The same borrowed
 * and plane answers must then reach both the staging and the counters, or the counts would not
 * match the bytes copied. A source without a texture runs through every step harmlessly: nothing
 * is borrowed, staged or recorded.
 */
#include "render/gpu/geometry/billboard_upload.h"

#include <cstring>
#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/billboard_square.h"
#include "render/software/face_colour.h"

namespace zorvane::render {

BillboardSource billboard_source(const assets::Shape& shape, const RenderPose& pose,
                                 const RenderSettings& settings) {
  BillboardSource source;
  const assets::TextureImage* texture =
      texture_for_colour(shape, pose.sprite_colour, pose.colour_frame);
  // A z that is not a number is no reason to draw nothing: the checks refuse it.
  if (texture == nullptr || pose.sprite_size <= 0 || pose.z < kBillboardNearest) return source;
  // Checked only once the draw is known to show something, so a pose out of range without a
  // texture returns empty instead of throwing.
  check_billboard_inputs(pose, settings, *texture);
  source.texture = texture;
  // At most 256 MiB (checked above): the rounded size fits 32 bits.
  source.texture_bytes = static_cast<uint32_t>((texture->pixels.size() + 3) & ~size_t{3});
  source.plane = {0, 0, 1, static_cast<float>(pose.z)};
  return source;
}

SDL_GPUBuffer* borrowed_billboard_texture(const GpuPreparedModelSource* packet,
                                          SDL_GPUDevice* device, const BillboardSource& source) {
  // The texture is matched by address, not by content, and the byte count is compared with the
  // rounded size, not the raw pixel count.
  if (packet == nullptr || source.texture == nullptr || packet->device != device ||
      packet->uploaded == nullptr || *packet->uploaded != 1 ||
      packet->billboard_texture != source.texture ||
      packet->size(PreparedStream::kTexture) != source.texture_bytes) {
    return nullptr;
  }
  return packet->buffer(PreparedStream::kTexture);
}

BillboardStaging billboard_staging(const BillboardSource& source, bool borrowed, bool want_plane) {
  BillboardStaging staging;
  if (source.texture == nullptr) return staging;
  staging.texture_bytes = borrowed ? 0 : source.texture_bytes;
  // The plane follows the rounded texels directly. With 5 bytes of pixels the texture takes 8, the
  // plane starts at 8 and the block is 24 bytes; borrowed, the plane starts at 0 and the block is
  // 16.
  staging.plane_offset = staging.texture_bytes;
  staging.plane_bytes = want_plane ? kBillboardPlaneBytes : 0;
  staging.bytes.assign(size_t{staging.texture_bytes} + staging.plane_bytes, 0);
  if (!borrowed) {
    // Copies the unrounded size; the padding up to the whole word keeps the zeros from the assign
    // above.
    std::memcpy(staging.bytes.data(), source.texture->pixels.data(), source.texture->pixels.size());
  }
  if (want_plane) {
    std::memcpy(staging.bytes.data() + staging.plane_offset, source.plane.data(),
                kBillboardPlaneBytes);
  }
  return staging;
}

void record_billboard_upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                             const BillboardStaging& staging, SDL_GPUTransferBuffer*& transfer,
                             uint32_t& transfer_capacity, SDL_GPUBuffer* texels,
                             SDL_GPUBuffer* plane) {
  if (staging.bytes.empty()) return;
  // Tested before any GPU call, so a missing target leaves the transfer buffer and the command
  // buffer untouched.
  if ((staging.texture_bytes != 0 && texels == nullptr) ||
      (staging.plane_bytes != 0 && plane == nullptr)) {
    throw std::runtime_error("Invalid GPU billboard upload");
  }
  // At most 256 MiB of texels and a plane: the size fits 32 bits.
  const auto size = static_cast<uint32_t>(staging.bytes.size());
  // May replace the buffer behind the caller's reference, so it has to come before the mapping.
  render::transfer(device, transfer, transfer_capacity, size, SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  void* mapped = SDL_MapGPUTransferBuffer(device, transfer, true);
  require(mapped != nullptr);
  std::memcpy(mapped, staging.bytes.data(), size);
  SDL_UnmapGPUTransferBuffer(device, transfer);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
  require(copy != nullptr);
  if (staging.texture_bytes != 0) {
    scene_counters::upload_buffer(copy, {transfer, 0}, {texels, 0, staging.texture_bytes}, true);
  }
  if (staging.plane_bytes != 0) {
    scene_counters::upload_buffer(copy, {transfer, staging.plane_offset},
                                  {plane, 0, staging.plane_bytes}, true);
  }
  SDL_EndGPUCopyPass(copy);
}

GpuUploadInfo billboard_upload_info(const BillboardSource& source, bool borrowed, bool want_plane) {
  GpuUploadInfo info;
  if (source.texture == nullptr) return info;
  const uint32_t plane = want_plane ? kBillboardPlaneBytes : 0;
  info.input_bytes = uint64_t{source.texture_bytes} + plane;
  // With 8 texture bytes borrowed and a plane wanted, input is 24, uploaded 16 in one copy, and
  // prepared 8.
  info.uploaded_bytes = (borrowed ? 0 : uint64_t{source.texture_bytes}) + plane;
  info.set_copies((want_plane ? 1 : 0) + (borrowed ? 0 : 1), 0);
  if (borrowed) {
    info.prepared_bytes = source.texture_bytes;
    info.prepared_streams = 1;
  }
  return info;
}

}  // namespace zorvane::render
