// The four-pixel form of the lens effects against the pixel form, byte for byte: frame widths
// that are not a multiple of four and cross a column strip, every effect alone and together,
// times that make the heat haze's positions NaN or push them off the frame, HUD pixels, and
// colour planes holding NaN, infinities and channels outside [0, 1].
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render/enhance/global_lens_plan.h"
#include "render/software/framebuffer.h"

namespace zorvane::render::lens {
namespace {

// Logical sizes: the frame is scale times as wide and high.
struct QuadsShape {
  uint32_t width, height, scale;
};

// Random channels with thresholds' edges and full-bright pixels among them, and HUD pixels in a
// band along the top and scattered.
Framebuffer quads_frame(const QuadsShape& shape, std::vector<uint8_t>& rgba, uint32_t seed) {
  Framebuffer frame(shape.width, shape.height, shape.scale);
  frame.enable_layer_tags(true);
  std::mt19937 random(seed);
  const uint8_t edges[] = {165, 166, 183, 184, 198, 199, 203, 204, 255};
  rgba.assign(size_t{frame.width} * frame.height * 4, 255);
  for (size_t k = 0; k < frame.layer_tags.size(); ++k) {
    const bool hud = k < frame.width / 3 || random() % 9 == 0;
    frame.layer_tags[k] = hud ? kHudTag : 2;
    frame.pixels[k] = 5;
    for (int c = 0; c < 3; ++c) {
      const uint32_t pick = random() % 4;
      rgba[4 * k + c] = static_cast<uint8_t>(pick == 0 ? edges[random() % std::size(edges)]
                                                       : random() % (pick == 1 ? 256 : 150));
    }
  }
  return frame;
}

// Both forms over the same copy and planes; the bytes they write, in that order.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> quads_both_forms(
    const Framebuffer& frame, const std::vector<uint8_t>& rgba, uint32_t flags, float time,
    bool odd_plane) {
  std::vector<uint8_t> source = rgba, scratch;
  EnhancementCopy copy;
  const size_t extra = LensBlocks::bytes(frame.width, frame.height);
  EXPECT_TRUE(prepare_enhancement(frame, source, scratch, nullptr, copy, extra));
  if (odd_plane) {
    // Channels no byte gives, every few pixels (the fourth lane, the HUD mark, kept).
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         -0.5F,
                         -0.0F,
                         3.0F,
                         1e30F,
                         1.0F + 1e-7F};
    auto* plane = const_cast<float*>(copy.image.plane);
    for (uint32_t y = 0; y < frame.height; ++y) {
      for (uint32_t x = (y * 3) % 5; x < frame.width; x += 5) {
        plane[y * copy.image.plane_pitch + 4 * x + (x + y) % 3] = odd[(x * 7 + y) % std::size(odd)];
      }
    }
  }
  const GlobalPlan plan(flags, static_cast<float>(frame.scale), time);
  const LensBlocks blocks(copy.extra, frame.width, frame.height);
  fill_lens_blocks(copy.image, plan, blocks, nullptr);
  std::vector<uint8_t> pixels = rgba, quads = rgba;
  write_lens_rows(plan, copy.image, blocks, time, pixels.data(), 0, frame.height);
  write_lens_quads(plan, copy.image, blocks, time, quads.data(), 0, frame.height);
  return {std::move(pixels), std::move(quads)};
}

TEST(GlobalLensQuads, FourAtATimeGivesThePixelFormsBytes) {
  const QuadsShape shapes[] = {{1, 1, 1},  {3, 2, 1},    {5, 7, 2}, {13, 9, 1},
                               {15, 6, 4}, {130, 12, 1}, {33, 5, 4}};
  std::vector<uint32_t> flags;
  for (const unsigned shift : {0U, 2U, 4U, 8U, 10U, 12U, 14U, 16U, 18U, 22U, 24U}) {
    flags.push_back(3U << shift);
  }
  flags.push_back(0x1555515);  // every effect at level 1
  flags.push_back(kGlobalEnhancementMask);
  const float times[] = {1.7F, 0.0F, -2.3e7F, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  uint32_t seed = 0;
  for (const QuadsShape& shape : shapes) {
    std::vector<uint8_t> rgba;
    const Framebuffer frame = quads_frame(shape, rgba, ++seed);
    for (const uint32_t flag : flags) {
      for (const float time : times) {
        for (const bool odd_plane : {false, true}) {
          const auto [pixels, quads] = quads_both_forms(frame, rgba, flag, time, odd_plane);
          ASSERT_EQ(pixels.size(), quads.size());
          for (size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(quads[i], pixels[i])
                << shape.width << "x" << shape.height << " scale " << shape.scale << " flags "
                << flag << " time " << time << (odd_plane ? " odd plane" : "") << ": pixel "
                << i / 4 << " channel " << i % 4;
          }
        }
      }
    }
  }
}

// The reach maxima the thresholded effects skip by: never below the largest cell maximum of
// their window (the rings' square, the flare's run of a row), and equal to it where the window
// lies inside the frame; rows long enough to be worked sixteen places at a time and short ones.
TEST(GlobalLensQuads, ReachMaximaBoundTheirWindows) {
  const QuadsShape shapes[] = {{600, 40, 1}, {130, 12, 1}, {33, 5, 4}, {200, 30, 2}};
  uint32_t seed = 50;
  for (const QuadsShape& shape : shapes) {
    for (const uint32_t flags : {0x3CU, 0x1CU, 0x30U, 0xCU}) {
      // Dim channels with sparse spikes of every height, and a few HUD pixels: windows whose
      // maxima differ from their neighbours'.
      std::vector<uint8_t> rgba;
      Framebuffer frame = quads_frame(shape, rgba, ++seed);
      std::mt19937 random(seed);
      for (size_t k = 0; k < frame.layer_tags.size(); ++k) {
        frame.layer_tags[k] = random() % 500 == 0 ? kHudTag : 2;
        for (int c = 0; c < 3; ++c) {
          rgba[4 * k + c] = static_cast<uint8_t>(random() % 40 == 0 ? random() % 256 : k % 23);
        }
      }
      std::vector<uint8_t> scratch;
      EnhancementCopy copy;
      ASSERT_TRUE(prepare_enhancement(frame, rgba, scratch, nullptr, copy,
                                      LensBlocks::bytes(frame.width, frame.height)));
      const GlobalPlan plan(flags, static_cast<float>(frame.scale), 0);
      const LensBlocks blocks(copy.extra, frame.width, frame.height);
      fill_lens_blocks(copy.image, plan, blocks, nullptr);
      const auto w = static_cast<int64_t>(frame.width), h = static_cast<int64_t>(frame.height);
      const auto scale = static_cast<float>(frame.scale);
      const auto ring = static_cast<int64_t>(halation_reach(plan, scale));
      const auto flare = static_cast<int64_t>(flare_reach(scale));
      const auto block = [&](int64_t x, int64_t y) { return blocks.block_max[y * w + x]; };
      for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
          const std::string at = std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                                 " flags " + std::to_string(flags) + " at " + std::to_string(x) +
                                 "," + std::to_string(y);
          if (plan.flare > 0) {
            uint8_t largest = 0;
            for (int64_t i = std::max<int64_t>(x - flare, 0); i <= std::min(x + flare, w - 1); ++i)
              largest = std::max(largest, block(i, y));
            const uint8_t got = blocks.flare_max[y * w + x];
            ASSERT_GE(got, largest) << "flare " << at;
            if (x >= flare && x + flare < w) {
              ASSERT_EQ(got, largest) << "flare " << at;
            }
          }
          if (plan.halation > 0) {
            uint8_t largest = 0;
            for (int64_t j = std::max<int64_t>(y - ring, 0); j <= std::min(y + ring, h - 1); ++j) {
              for (int64_t i = std::max<int64_t>(x - ring, 0); i <= std::min(x + ring, w - 1); ++i)
                largest = std::max(largest, block(i, j));
            }
            const uint8_t got = blocks.ring_max[y * w + x];
            ASSERT_GE(got, largest) << "rings " << at;
            if (x >= ring && x + ring < w && y >= ring && y + ring < h) {
              ASSERT_EQ(got, largest) << "rings " << at;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render::lens
