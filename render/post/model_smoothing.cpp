#include "render/post/model_smoothing.h"

#include <algorithm>

namespace zorvane::render {
namespace {

constexpr uint8_t kModelTag = static_cast<uint8_t>(PixelLayer::Model);
constexpr uint8_t kTexturedTag = static_cast<uint8_t>(PixelLayer::Textured);

struct SmoothingPass {
  const uint8_t* source;  // the copy every read comes from
  const uint8_t* tags;
  uint8_t* target;
  uint32_t width;
  uint32_t height;
  uint32_t scale;
  bool repair;
  unsigned blur_weight;

  const uint8_t* at(uint32_t x, uint32_t y) const { return source + 4 * (size_t{y} * width + x); }
  uint8_t tag(uint32_t x, uint32_t y) const { return tags[size_t{y} * width + x]; }

  static bool same_colour(const uint8_t* a, const uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
  }

  // A lone step of colour C on a diagonal of C, with one other colour L on its four sides at
  // distance d: the pixel becomes the mean of the two.
  bool repair_step(uint32_t x, uint32_t y, uint32_t d, uint8_t* out) const {
    if (x < d || y < d || x + d >= width || y + d >= height) return false;
    const uint32_t left = x - d, right = x + d, up = y - d, down = y + d;
    if (tag(left, y) != kModelTag || tag(right, y) != kModelTag || tag(x, up) != kModelTag ||
        tag(x, down) != kModelTag || tag(left, up) != kModelTag || tag(right, down) != kModelTag) {
      return false;
    }
    const uint8_t* c = at(x, y);
    const uint8_t* l = at(left, y);
    if (same_colour(c, l) || !same_colour(l, at(right, y)) || !same_colour(l, at(x, up)) ||
        !same_colour(l, at(x, down)) || !same_colour(c, at(left, up)) ||
        !same_colour(c, at(right, down))) {
      return false;
    }
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((c[k] + l[k] + 1) / 2);
    return true;
  }

  // Neighbours outside the frame are clamped to its edge, so at the border the pixel itself may
  // count as one of its neighbours.
  void blur(uint32_t x, uint32_t y, uint8_t* out) const {
    const uint32_t neighbours[4][2] = {
        {x >= scale ? x - scale : 0, y},
        {std::min(x + scale, width - 1), y},
        {x, y >= scale ? y - scale : 0},
        {x, std::min(y + scale, height - 1)},
    };
    unsigned sums[3] = {0, 0, 0};
    unsigned counted = 0;
    for (const auto& [nx, ny] : neighbours) {
      const uint8_t t = tag(nx, ny);
      if (t != kModelTag && t != kTexturedTag) continue;
      const uint8_t* n = at(nx, ny);
      for (int k = 0; k < 3; ++k) sums[k] += n[k];
      ++counted;
    }
    if (counted == 0) return;
    const uint8_t* c = at(x, y);
    for (int k = 0; k < 3; ++k) {
      const unsigned average = (sums[k] + counted / 2) / counted;
      out[k] = static_cast<uint8_t>(((4 - blur_weight) * c[k] + blur_weight * average + 2) / 4);
    }
  }

  void rows(uint32_t first, uint32_t end) const {
    for (uint32_t y = first; y < end; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t t = tag(x, y);
        if (t != kModelTag && t != kTexturedTag) continue;
        uint8_t* out = target + 4 * (size_t{y} * width + x);
        if (repair && t == kModelTag &&
            (repair_step(x, y, 1, out) || (scale != 1 && repair_step(x, y, scale, out)))) {
          continue;
        }
        if (blur_weight != 0) blur(x, y, out);
      }
    }
  }
};

}  // namespace

void smooth_models(uint8_t level, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                   std::vector<uint8_t>& scratch, RowWorkers* workers) {
  const size_t pixels = size_t{frame.width} * frame.height;
  if (level < 1 || level > 7 || !frame.tags_enabled || rgba.empty() || rgba.size() != pixels * 4 ||
      frame.layer_tags.size() != pixels) {
    return;
  }
  const bool repair = level > 3 && frame.scale > 1;
  const unsigned blur_weight = level & 3;
  if (!repair && blur_weight == 0) return;

  // Neighbours are read from a copy: reading the frame being written would make each pixel
  // depend on which rows were done first (and race between workers).
  std::vector<uint8_t> own_copy;
  std::vector<uint8_t>& copy = &scratch == &rgba ? own_copy : scratch;
  copy.assign(rgba.begin(), rgba.end());

  const SmoothingPass pass{copy.data(),  frame.layer_tags.data(),
                           rgba.data(),  frame.width,
                           frame.height, frame.scale,
                           repair,       blur_weight};
  if (workers != nullptr && pixels >= kParallelSmoothingPixels) {
    workers->parallel_rows(frame.height,
                           [&pass](uint32_t first, uint32_t end) { pass.rows(first, end); });
  } else {
    pass.rows(0, frame.height);
  }
}

}  // namespace zorvane::render
