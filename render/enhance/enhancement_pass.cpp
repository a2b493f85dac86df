#include "render/enhance/enhancement_pass.h"

namespace zorvane::render {

bool enhancement_frame_ok(const Framebuffer& frame, const std::vector<uint8_t>& rgba) {
  const size_t pixels = size_t{frame.width} * frame.height;
  return frame.tags_enabled && pixels != 0 && frame.layer_tags.size() == pixels &&
         frame.pixels.size() == pixels && rgba.size() == pixels * 4;
}

bool prepare_enhancement(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                         std::vector<uint8_t>& scratch, RowWorkers* workers,
                         EnhancementCopy& copy) {
  if (!enhancement_frame_ok(frame, rgba)) return false;
  std::vector<uint8_t>& bytes = &scratch == &rgba ? copy.own_copy : scratch;
  bytes.assign(rgba.begin(), rgba.end());
  const size_t pixels = size_t{frame.width} * frame.height;
  copy.plane.resize(pixels * 4);
  run_rows(workers, frame.height, [&](uint32_t first, uint32_t end) {
    const Lanes scale = splat(255.0F);
    for (size_t i = size_t{first} * frame.width; i < size_t{end} * frame.width; ++i) {
      const uint8_t* p = &bytes[i * 4];
      // Exactly p / 255.0F per channel, as the scalar form divides.
      Lanes v = _mm_div_ps(_mm_setr_ps(p[0], p[1], p[2], 0), scale);
      const float flag = frame.layer_tags[i] == kHudTag ? -1.0F : 0.0F;
      v = _mm_or_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))),
                    _mm_setr_ps(0, 0, 0, flag));
      _mm_storeu_ps(&copy.plane[i * 4], v);
    }
  });
  copy.image = {bytes.data(), frame.layer_tags.data(),   frame.pixels.data(), frame.width,
                frame.height, std::max(frame.scale, 1U), copy.plane.data()};
  return true;
}

}  // namespace zorvane::render
