// The raster's three uses and their rules: resident results, drawing into a caller's command
// buffer at another size or with jitter, read-back, the failure messages, which failures keep
// the raster off, and the release. Parity with the CPU replay is exact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/software/raster_replay.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::Picture;
using zorvane::testing::GpuDeviceTest;

// A busy list: dithered stripes, tagged fills and glyphs over a patterned side data.
RasterCommands stripes(uint32_t width, uint32_t height) {
  RasterCommands list(width, height);
  list.texels = testing::pattern_bytes(4096, 11);
  for (int32_t k = 0; k < 24; ++k) {
    RasterCommand c{.left = k * 23 % static_cast<int32_t>(width),
                    .top = k * 17 % static_cast<int32_t>(height),
                    .even = static_cast<uint32_t>(10 + k),
                    .odd = static_cast<uint32_t>(40 + k),
                    .dither = static_cast<uint32_t>(k % 2),
                    .tag = static_cast<uint32_t>(k % 3)};
    c.right = c.left + 40 + k * 9;
    c.bottom = c.top + 30 + k * 5;
    c.has_surface = static_cast<uint32_t>(k % 3 == 0);
    c.surface = {float(k), 1.0F, 2.0F, 3.0F};
    list.add(c);
  }
  return list;
}

struct Enqueued {
  GpuRasterOutput output;
  std::vector<uint32_t> words;
};

Enqueued enqueue(GpuRaster& raster, const RasterCommands& list, std::array<uint32_t, 2> size,
                 std::array<float, 2> jitter) {
  SDL_GPUDevice* device = zorvane::testing::shared_gpu_device();
  Enqueued result;
  testing::submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
    result.output =
        raster.enqueue_commands(device, commands, list, false, false, size, jitter, false);
  });
  EXPECT_NE(result.output.pixels, nullptr) << raster.status();
  if (result.output.pixels != nullptr) {
    result.words = zorvane::testing::read_gpu_words<uint32_t>(
        device, result.output.pixels, result.output.width * result.output.height);
  }
  return result;
}

class RasterOutput : public GpuDeviceTest {
 protected:
  GpuRaster& raster() { return testing::background_raster(); }
};

TEST_F(RasterOutput, ACallersCommandBufferGetsMarkedWordsOfTheReplaysPicture) {
  const RasterCommands list = stripes(160, 96);
  const Enqueued drawn = enqueue(raster(), list, {0, 0}, {0, 0});
  ASSERT_EQ(drawn.words.size(), 160u * 96u);
  EXPECT_EQ(raster().status(), "Raster commands enqueued on caller command buffer");
  Picture picture = testing::read_output(device(), drawn.output, 1);
  EXPECT_EQ(testing::picture_difference(testing::replayed(list, 1), picture, false), "");
  const Picture expected = testing::replayed(list, 1);
  for (size_t i = 0; i < drawn.words.size(); ++i) {
    const bool covered = expected.frame.pixels[i] != 0 || expected.frame.layer_tags[i] != 0;
    if (covered) {
      ASSERT_NE(drawn.words[i] & raster_word::kDrawn, 0u) << "pixel " << i;
    }
  }
}

TEST_F(RasterOutput, JitterOfOneHalfWithEqualSizesSamplesThePixelItself) {
  const RasterCommands list = stripes(128, 64);
  const Enqueued plain = enqueue(raster(), list, {0, 0}, {0, 0});
  const Enqueued jittered = enqueue(raster(), list, {0, 0}, {0.5F, 0.5F});
  EXPECT_EQ(plain.words, jittered.words);
}

TEST_F(RasterOutput, AJitterThatLeavesTheRasterGivesWordZero) {
  const RasterCommands list = stripes(128, 64);
  const Enqueued plain = enqueue(raster(), list, {0, 0}, {0, 0});
  // Two and a half pixels right and down: output (x, y) samples (x - 2, y - 2), rounded down.
  const Enqueued moved = enqueue(raster(), list, {0, 0}, {2.0F, 2.0F});
  ASSERT_EQ(moved.words.size(), plain.words.size());
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 128; ++x) {
      const uint32_t word = moved.words[y * 128 + x];
      if (x < 2 || y < 2) {
        ASSERT_EQ(word, 0u) << x << ", " << y;
      } else {
        ASSERT_EQ(word, plain.words[(y - 2) * 128 + x - 2]) << x << ", " << y;
      }
    }
  }
}

TEST_F(RasterOutput, AnIndependentHalfSizeOutputSamplesEverySecondColumnAndRow) {
  const RasterCommands list = stripes(640, 480);
  const Enqueued full = enqueue(raster(), list, {0, 0}, {0, 0});
  const Enqueued half = enqueue(raster(), list, {320, 240}, {0, 0});
  ASSERT_EQ(half.output.width, 320u);
  ASSERT_EQ(half.output.height, 240u);
  ASSERT_EQ(half.words.size(), 320u * 240u);
  size_t differing = 0;
  for (uint32_t y = 0; y < 240; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      if (half.words[y * 320 + x] != full.words[2 * y * 640 + 2 * x]) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

TEST_F(RasterOutput, AResidentResultIsReadBackAndNamesTheRastersBuffers) {
  GpuRaster& resident = testing::resident_raster();
  const RasterCommands list = stripes(96, 48);
  const uint64_t before = resident.resident_output().generation;
  ASSERT_TRUE(resident.render_resident(device(), list, true, true)) << resident.status();
  const GpuRasterOutput output = resident.resident_output();
  EXPECT_EQ(output.device, device());
  EXPECT_NE(output.pixels, nullptr);
  EXPECT_NE(output.surfaces, nullptr);
  EXPECT_EQ(output.width, 96u);
  EXPECT_EQ(output.height, 48u);
  EXPECT_GT(output.generation, before);
  EXPECT_TRUE(resident.output_aliases(output));
  EXPECT_FALSE(resident.output_aliases({.device = device()}));
  EXPECT_TRUE(resident.wait_for_completion());

  Picture picture = testing::blank_picture(96, 48, 1);
  ASSERT_TRUE(resident.readback(picture.frame, &picture.surfaces)) << resident.status();
  EXPECT_EQ(testing::picture_difference(testing::replayed(list, 1), picture, true), "");

  Framebuffer wrong(95, 48, 1);
  EXPECT_FALSE(resident.readback(wrong, nullptr));
  EXPECT_EQ(resident.status(), "Incompatible native raster readback");

  ASSERT_TRUE(resident.render_resident(device(), list, false, false));
  EXPECT_EQ(resident.resident_output().generation, output.generation + 1);
  EXPECT_EQ(resident.resident_output().surfaces, nullptr);
  Picture without = testing::blank_picture(96, 48, 1);
  EXPECT_FALSE(resident.readback(without.frame, &without.surfaces));  // surfaces not kept

  resident.release_device();
  EXPECT_EQ(resident.status(), "GPU raster device released");
  EXPECT_EQ(resident.resident_output(), GpuRasterOutput{});
  EXPECT_FALSE(resident.wait_for_completion());
}

TEST_F(RasterOutput, ACallersCommandBufferWaitsForTheRastersOwnWork) {
  GpuRaster& raster = testing::resident_raster();
  const RasterCommands list = stripes(64, 32);
  ASSERT_TRUE(raster.render_resident(device(), list, false, false));
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const GpuRasterOutput output =
      raster.enqueue_commands(device(), commands, list, false, false, {0, 0}, {0, 0}, false);
  EXPECT_EQ(output, GpuRasterOutput{});
  EXPECT_EQ(raster.status(), "Finish submitted raster work before borrowing a command buffer");
  ASSERT_TRUE(raster.wait_for_completion());
  EXPECT_NE(
      raster.enqueue_commands(device(), commands, list, false, false, {0, 0}, {0, 0}, false).pixels,
      nullptr);
  testing::submit_and_wait_commands(device(), commands);
}

struct RefusedCall {
  const char* name;
  uint32_t width = 64;
  uint32_t height = 32;
  std::array<uint32_t, 2> output_size{};
  std::array<float, 2> jitter{};
  bool prepared_bins = false;
  const char* message;
};

TEST_F(RasterOutput, RefusedCallsSayWhy) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  const RefusedCall calls[] = {
      {.name = "jitter not a number", .jitter = {kNan, 0}, .message = "Invalid raster jitter"},
      {.name = "jitter past 16", .jitter = {0, -16.5F}, .message = "Invalid raster jitter"},
      {.name = "output width only",
       .output_size = {32, 0},
       .message = "Invalid raster output size"},
      {.name = "output height only",
       .output_size = {0, 16},
       .message = "Invalid raster output size"},
      {.name = "output past 8192",
       .output_size = {8193, 16},
       .message = "Invalid raster output size"},
      {.name = "list of no width", .width = 0, .message = "Invalid native raster dimensions"},
      {.name = "list past 32767 rows",
       .height = 32768,
       .message = "Invalid native raster dimensions"},
      {.name = "bins said prepared",
       .prepared_bins = true,
       .message = "Missing prepared raster row bins"},
  };
  GpuRaster& raster = testing::background_raster();
  for (const RefusedCall& call : calls) {
    const RasterCommands list(call.width, call.height);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuRasterOutput output = raster.enqueue_commands(
        device(), commands, list, false, false, call.output_size, call.jitter, call.prepared_bins);
    EXPECT_EQ(output, GpuRasterOutput{}) << call.name;
    EXPECT_EQ(raster.status(), call.message) << call.name;
    testing::submit_and_wait_commands(device(), commands);  // not cancelled: the caller's
  }
  Picture other = testing::blank_picture(32, 32, 1);
  EXPECT_FALSE(testing::command_raster().render(RasterCommands(64, 32), other.frame, nullptr));
  EXPECT_EQ(testing::command_raster().status(), "Invalid native raster dimensions");
}

TEST_F(RasterOutput, OneRefusedListDoesNotSwitchTheRasterOff) {
  GpuRaster& raster = testing::resident_raster();
  EXPECT_FALSE(raster.render_resident(device(), RasterCommands(0, 10), false, false));
  EXPECT_EQ(raster.status(), "Invalid native raster dimensions");
  EXPECT_TRUE(raster.render_resident(device(), stripes(64, 32), false, false)) << raster.status();
  Picture picture = testing::blank_picture(64, 32, 1);
  EXPECT_TRUE(raster.readback(picture.frame, nullptr)) << raster.status();
}

}  // namespace
}  // namespace zorvane::render
