#include "render/glow/chromatic_aberration.h"

#include <algorithm>
#include <cmath>

#include "render/software/pixel_class.h"

namespace zorvane::render {
namespace {

// One channel's sampling position along an axis: the two neighbouring pixels and the weight of
// the second.
struct Tap {
  uint32_t first;
  uint32_t second;
  float fraction;
};

// For each position along an axis of `size` pixels, where red (outward) and blue (inward) sample.
void build_taps(uint32_t size, float amplitude, std::vector<Tap>& red, std::vector<Tap>& blue) {
  red.resize(size);
  blue.resize(size);
  const float last = static_cast<float>(size - 1);
  const auto tap = [&](float position) {
    const float p = std::clamp(position, 0.0f, last);
    const auto first = static_cast<uint32_t>(p);
    return Tap{first, std::min(first + 1, size - 1), p - static_cast<float>(first)};
  };
  for (uint32_t i = 0; i < size; ++i) {
    const float offset =
        ((static_cast<float>(i) + 0.5f) * 2.0f / static_cast<float>(size) - 1.0f) * amplitude;
    red[i] = tap(static_cast<float>(i) + offset);
    blue[i] = tap(static_cast<float>(i) - offset);
  }
}

}  // namespace

void apply_chromatic_aberration(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                std::vector<uint8_t>& scratch, uint8_t level, RowWorkers* workers) {
  if (level < 1 || level > 3 || !frame_matches(frame, rgba.size()) || frame.width == 0 ||
      frame.height == 0) {
    return;
  }
  std::vector<uint8_t> own_copy;
  std::vector<uint8_t>& copy = &scratch == &rgba ? own_copy : scratch;
  copy.assign(rgba.begin(), rgba.end());

  const float amplitude = static_cast<float>(frame.scale) * kAberrationAmplitude[level - 1];
  std::vector<Tap> red_x, blue_x, red_y, blue_y;
  build_taps(frame.width, amplitude, red_x, blue_x);
  build_taps(frame.height, amplitude, red_y, blue_y);

  const uint32_t width = frame.width;
  const uint8_t* tags = frame.layer_tags.data();
  // Channel k bilinearly at (tx, ty); pixels that are not polygon pixels lend `own` instead.
  const auto mix = [&](const Tap& tx, const Tap& ty, int k, uint8_t own) {
    const auto at = [&](uint32_t x, uint32_t y) {
      const size_t i = size_t{y} * width + x;
      return is_polygon_tag(tags[i]) ? static_cast<float>(copy[4 * i + k]) : own;
    };
    const float top =
        at(tx.first, ty.first) * (1.0f - tx.fraction) + at(tx.second, ty.first) * tx.fraction;
    const float bottom =
        at(tx.first, ty.second) * (1.0f - tx.fraction) + at(tx.second, ty.second) * tx.fraction;
    const float v = top * (1.0f - ty.fraction) + bottom * ty.fraction;
    return static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  };
  const auto rows = [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        if (!is_polygon_tag(tags[i])) continue;
        uint8_t* p = rgba.data() + 4 * i;
        p[0] = mix(red_x[x], red_y[y], 0, copy[4 * i]);
        p[2] = mix(blue_x[x], blue_y[y], 2, copy[4 * i + 2]);
      }
    }
  };
  if (workers != nullptr) {
    workers->parallel_rows(frame.height, rows);
  } else {
    rows(0, frame.height);
  }
}

}  // namespace zorvane::render
