// The depth pass's occlusion takes fewer divisions than the channel-by-channel reference: its
// bytes stay within one of the reference's on a table of settings at both ends of each parameter,
// on faces whose depths and normals agree (most samples add nothing) and on stepped depths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/enhance/depth_enhancements.h"
#include "tests/render/enhance/enhancement_reference.h"

namespace zorvane::render {
namespace {

// A picture of noise with surfaces over most of it: tilted faces in the left part (depths and
// normals of one plane each, `depth` units away at their centre), steps of depth in the right
// part, a column without surfaces, overdrawn pixels and a few HUD pixels among them.
struct OcclusionFrame {
  Framebuffer frame;
  std::vector<uint8_t> rgba;
  SurfaceBuffer surfaces;

  OcclusionFrame(uint32_t width, uint32_t height, uint32_t scale, float depth, float focal)
      : frame(width / scale, height / scale, scale) {
    frame.enable_layer_tags(true);
    const uint32_t w = frame.width, h = frame.height;
    surfaces.resize(w, h);
    rgba.resize(size_t{w} * h * 4);
    std::mt19937 random(scale * 7 + static_cast<uint32_t>(depth));
    const float cx = static_cast<float>(w) / 2, cy = static_cast<float>(h) / 2;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const size_t k = size_t{y} * w + x;
        const bool hud = k % 89 == 0 || (y < 2 && x < w / 3);
        frame.layer_tags[k] = hud ? 1 : 0;
        frame.pixels[k] = static_cast<uint8_t>(10 + x * 5 / w);
        for (int c = 0; c < 3; ++c) rgba[4 * k + c] = static_cast<uint8_t>(random());
        rgba[4 * k + 3] = 255;
        if (x * 9 / w == 4) continue;  // a column without surfaces
        std::array<float, 4> sample{};
        if (x < w / 2) {
          const uint32_t face = x * 3 / w + (y * 2 / h) * 3;
          const float turn = -0.9F + 0.35F * static_cast<float>(face);
          const float nx = std::sin(turn), ny = 0.3F - 0.1F * static_cast<float>(face),
                      nz = -std::cos(turn);
          const float ray_x = (static_cast<float>(x) - cx) / focal;
          const float ray_y = (static_cast<float>(y) - cy) / focal;
          const float plane = nz * depth;
          const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
          sample = {nx / length, ny / length, nz / length, plane / (nx * ray_x + ny * ray_y + nz)};
        } else {
          const float step = static_cast<float>((x * 6 / w + y * 5 / h) % 5);
          sample = {0.1F, -0.2F, -0.97F, depth * (1 + 0.15F * step)};
        }
        const bool overdrawn = k % 53 == 0;
        surfaces.write(x, y, sample, static_cast<uint8_t>(frame.pixels[k] + (overdrawn ? 1 : 0)));
      }
    }
  }
};

struct OcclusionCase {
  uint32_t flags;
  float centre_x, centre_y, focal_x, focal_y, focus;
};

TEST(DepthOcclusion, FastFormWithinOneOfTheReference) {
  // Every level alone and with the focus blur; a focal length below 1, small and large; the
  // vertical one unset, negative, below 1 and its own; the centre inside and far outside the
  // frame; the focus distance below its floor, at the faces and far.
  const OcclusionCase cases[] = {
      {1, 20, 15, 64, 0, 500},    {2, 20, 15, 64, 0, 500},       {3, 20, 15, 64, 0, 500},
      {15, 20, 15, 64, 0, 10},    {7, 20, 15, 64, 0, 1e6F},      {11, 20, 15, 64, 48, 500},
      {3, 20, 15, 0.5F, 0, 500},  {3, 20, 15, 0.5F, 0.25F, 500}, {3, 20, 15, 4096, 0, 500},
      {3, 20, 15, 4096, -1, 500}, {3, -300, 900, 64, 0, 500},    {3, 1e4F, -1e4F, 256, 128, 500},
      {15, 0, 0, 64, 4096, 300},  {13, 39, 29, 1, 1, 40},
  };
  // Depths that clamp the sample radius at its largest (near) and smallest (far) ends, and
  // between them.
  const float depths[] = {8, 300, 20000};
  uint64_t channels = 0, differing = 0;
  int largest = 0;
  for (const uint32_t scale : {1U, 3U}) {
    for (const float depth : depths) {
      for (const OcclusionCase& c : cases) {
        // At scale 1 wide enough for pixels whose near samples all lie in the frame.
        const OcclusionFrame f(scale == 1 ? 64 : 120, scale == 1 ? 52 : 90, scale, depth,
                               std::max(c.focal_x, 1.0F));
        const DepthEnhancements settings{.flags = c.flags,
                                         .centre_x = c.centre_x,
                                         .centre_y = c.centre_y,
                                         .focal_x = c.focal_x,
                                         .focus_distance = c.focus,
                                         .focal_y = c.focal_y};
        std::vector<uint8_t> expected = f.rgba, actual = f.rgba, scratch;
        reference::run_depth(settings, f.frame, f.surfaces, expected);
        RowWorkers workers;
        workers.set_worker_count(2);
        apply_depth_enhancements(settings, f.frame, actual, scratch, &f.surfaces, 0, 0, &workers);
        ASSERT_EQ(actual.size(), expected.size());
        bool changed = false;
        for (size_t i = 0; i < actual.size(); ++i) {
          const int gap = std::abs(int{actual[i]} - int{expected[i]});
          changed = changed || actual[i] != f.rgba[i];
          if (i % 4 == 3) {
            ASSERT_EQ(actual[i], f.rgba[i]) << "alpha is kept";
            continue;
          }
          ++channels;
          differing += gap != 0 ? 1 : 0;
          largest = std::max(largest, gap);
          ASSERT_LE(gap, 1) << "flags " << c.flags << " focal " << c.focal_x << "/" << c.focal_y
                            << " centre " << c.centre_x << "," << c.centre_y << " depth " << depth
                            << " scale " << scale << ": byte " << i;
        }
        // Far away every neighbour lies beyond the occluders' reach.
        if (depth < 20000) {
          EXPECT_TRUE(changed) << "flags " << c.flags << " depth " << depth;
        }
      }
    }
  }
  RecordProperty("channels", std::to_string(channels));
  RecordProperty("differing", std::to_string(differing));
  RecordProperty("largest", largest);
}

}  // namespace
}  // namespace zorvane::render
