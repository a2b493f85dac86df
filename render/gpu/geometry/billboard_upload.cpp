#include "render/gpu/geometry/billboard_upload.h"

#include <cstring>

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
  check_billboard_inputs(pose, settings, *texture);
  source.texture = texture;
  // At most 256 MiB (checked above): the rounded size fits 32 bits.
  source.texture_bytes = static_cast<uint32_t>((texture->pixels.size() + 3) & ~size_t{3});
  source.plane = {0, 0, 1, static_cast<float>(pose.z)};
  return source;
}

SDL_GPUBuffer* borrowed_billboard_texture(const GpuPreparedModelSource* packet,
                                          SDL_GPUDevice* device, const BillboardSource& source) {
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
  staging.plane_offset = staging.texture_bytes;
  staging.plane_bytes = want_plane ? kBillboardPlaneBytes : 0;
  staging.bytes.assign(size_t{staging.texture_bytes} + staging.plane_bytes, 0);
  if (!borrowed) {
    std::memcpy(staging.bytes.data(), source.texture->pixels.data(), source.texture->pixels.size());
  }
  if (want_plane) {
    std::memcpy(staging.bytes.data() + staging.plane_offset, source.plane.data(),
                kBillboardPlaneBytes);
  }
  return staging;
}

GpuUploadInfo billboard_upload_info(const BillboardSource& source, bool borrowed, bool want_plane) {
  GpuUploadInfo info;
  if (source.texture == nullptr) return info;
  const uint32_t plane = want_plane ? kBillboardPlaneBytes : 0;
  info.input_bytes = uint64_t{source.texture_bytes} + plane;
  info.uploaded_bytes = (borrowed ? 0 : uint64_t{source.texture_bytes}) + plane;
  info.set_copies((want_plane ? 1 : 0) + (borrowed ? 0 : 1), 0);
  if (borrowed) {
    info.prepared_bytes = source.texture_bytes;
    info.prepared_streams = 1;
  }
  return info;
}

}  // namespace zorvane::render
