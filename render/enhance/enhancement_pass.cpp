/*
 * Decides whether a frame can be enhanced and gives a pass a picture to read while it overwrites
 * rgba. One storage vector holds the copied bytes, the optional float plane and the pass's extra
 * bytes, in that order. copy.image and copy.extra point into it, so they hold only while that
 * vector is neither resized nor destroyed.
 */
#include "render/enhance/enhancement_pass.h"

#include <cstring>

namespace zorvane::render {

bool enhancement_frame_ok(const Framebuffer& frame, const std::vector<uint8_t>& rgba) {
  // Widened before multiplying, so the product does not wrap at 32 bits. The row loops index these
  // vectors unchecked and rely on the sizes matching.
  const size_t pixels = size_t{frame.width} * frame.height;
  return frame.tags_enabled && pixels != 0 && frame.layer_tags.size() == pixels &&
         frame.pixels.size() == pixels && rgba.size() == pixels * 4;
}

bool prepare_enhancement(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                         std::vector<uint8_t>& scratch, RowWorkers* workers, EnhancementCopy& copy,
                         size_t extra_bytes, EnhancementPlane plane_kind) {
  if (!enhancement_frame_ok(frame, rgba)) return false;
  std::vector<uint8_t>& storage = &scratch == &rgba ? copy.own_copy : scratch;
  constexpr size_t kLine = 64;
  const bool with_plane = plane_kind == EnhancementPlane::kFloat;
  const size_t pitch = with_plane ? size_t{frame.width} * 4 + kLine / sizeof(float) : 0;
  // Rounded up to a whole 64 bytes: 100 bytes of pixels put the plane at 128.
  const size_t plane_offset = (rgba.size() + kLine - 1) / kLine * kLine;
  const size_t extra_offset = plane_offset + pitch * frame.height * sizeof(float);
  // Storage only grows here, and does so before data() is taken, because a resize can move the
  // bytes.
  if (storage.size() < extra_offset + extra_bytes) storage.resize(extra_offset + extra_bytes);
  uint8_t* bytes = storage.data();
  auto* plane = reinterpret_cast<float*>(bytes + plane_offset);
  run_rows(workers, frame.height, [&](uint32_t first, uint32_t end) {
    const size_t begin = size_t{first} * frame.width * 4;
    std::memcpy(bytes + begin, rgba.data() + begin, (size_t{end} - first) * frame.width * 4);
    if (!with_plane) return;
    const float* unit = unit_bytes();
    for (uint32_t y = first; y < end; ++y) {
      float* row = plane + y * pitch;
      for (size_t i = size_t{y} * frame.width, x = 0; x < frame.width; ++i, ++x) {
        const uint8_t* p = &bytes[i * 4];
        // The table holds exactly p / 255.0F per channel, as the scalar form divides.
        const float flag = frame.layer_tags[i] == kHudTag ? -1.0F : 0.0F;
        const Lanes v = _mm_setr_ps(unit[p[0]], unit[p[1]], unit[p[2]], flag);
        _mm_storeu_ps(row + 4 * x, v);
      }
    }
  });
  copy.image = {bytes,        frame.layer_tags.data(),   frame.pixels.data(),          frame.width,
                frame.height, std::max(frame.scale, 1U), with_plane ? plane : nullptr, pitch};
  copy.extra = bytes + extra_offset;
  return true;
}

}  // namespace zorvane::render
