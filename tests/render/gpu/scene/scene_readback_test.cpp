// Reading a resident scene frame back: the words decode into every plane (coverage, indices,
// tags, dither pairs, samples), a recorder attached to the target changes nothing and records
// nothing, and a frame the GPU rasterised reads back equal to the CPU replay of its commands.
#include "render/gpu/scene/scene_readback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_raster.h"
#include "render/software/raster_replay.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using zorvane::testing::GpuDeviceTest;

constexpr uint32_t kDrawn = raster_word::kDrawn;
constexpr uint32_t kPair = raster_word::kDitherPair;
constexpr uint32_t kSample = raster_word::kSurfacePresent;

// A 4 x 2 frame at scale 2 with tags and coverage on and every plane dirty, as the previous
// frame leaves it.
Framebuffer readback_dirty_frame() {
  Framebuffer frame(2, 1, 2);
  frame.enable_layer_tags(true);
  frame.enable_dither_pairs(true);
  frame.begin_write_coverage();
  std::fill(frame.pixels.begin(), frame.pixels.end(), 0x55);
  std::fill(frame.layer_tags.begin(), frame.layer_tags.end(), 4);
  std::fill(frame.dither_pairs.begin(), frame.dither_pairs.end(), kDitherPair | 9);
  std::fill(frame.coverage.begin(), frame.coverage.end(), 1);
  return frame;
}

const std::vector<uint32_t> kReadbackWords = {
    0x00000000,                            // nothing drawn
    kDrawn | 0x0312,                       // drawn, tag 3
    kDrawn | kPair | 0x4021,               // drawn dither pair 0x21 / 0x40
    0x0107,                                // written by a pass that does not mark
    kDrawn | kSample | 0x00AB0000 | 0x30,  // drawn with a sample
    kPair | 0x0506,                        // an unmarked pair
    kDrawn | 0xFF,
    0,
};

std::vector<float> readback_samples() {
  std::vector<float> samples(kReadbackWords.size() * 4, -1.0F);
  samples[16] = 0.25F;
  samples[17] = 0.5F;
  samples[18] = 0.75F;
  samples[19] = 100.0F;
  return samples;
}

void expect_same_planes(const Framebuffer& expected, const Framebuffer& actual) {
  EXPECT_EQ(actual.pixels, expected.pixels);
  EXPECT_EQ(actual.layer_tags, expected.layer_tags);
  EXPECT_EQ(actual.dither_pairs, expected.dither_pairs);
  EXPECT_EQ(actual.coverage, expected.coverage);
}

TEST(SceneReadbackWords, DecodeIntoEveryPlane) {
  Framebuffer frame = readback_dirty_frame();
  SurfaceBuffer surfaces;
  surfaces.resize(4, 2);
  surfaces.write(0, 0, {9, 9, 9, 9}, 3);
  const std::vector<float> samples = readback_samples();
  unpack_scene_words(kReadbackWords, samples, frame, &surfaces);

  EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{0x00, 0x12, 0x21, 0x07, 0x30, 0x06, 0xFF, 0x00}));
  EXPECT_EQ(frame.layer_tags, (std::vector<uint8_t>{0, 3, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(frame.dither_pairs,
            (std::vector<uint16_t>{0, 0, kDitherPair | 0x40, 0, 0, kDitherPair | 0x05, 0, 0}));
  EXPECT_EQ(frame.coverage, (std::vector<uint8_t>{0, 1, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(surfaces.samples[0], SurfaceSample{});
  EXPECT_EQ(
      surfaces.samples[4],
      (SurfaceSample{.attributes = {0.25F, 0.5F, 0.75F, 100.0F}, .index = 0xAB, .written = 1}));
  EXPECT_EQ(surfaces.dirty_x0, 0u);
  EXPECT_EQ(surfaces.dirty_y0, 1u);
  EXPECT_EQ(surfaces.dirty_x1, 1u);
  EXPECT_EQ(surfaces.dirty_y1, 2u);
}

// A read-back target may still have the recorder of the frame it was recorded from attached:
// the read-back must write every pixel itself rather than record half of the frame.
TEST(SceneReadbackWords, ARecorderAttachedChangesNothingAndRecordsNothing) {
  const std::vector<float> samples = readback_samples();
  Framebuffer plain = readback_dirty_frame();
  unpack_scene_words(kReadbackWords, samples, plain, nullptr);

  RasterCommands recorder(4, 2);
  Framebuffer recorded = readback_dirty_frame();
  recorded.recorder = &recorder;
  unpack_scene_words(kReadbackWords, samples, recorded, nullptr);
  expect_same_planes(plain, recorded);
  EXPECT_TRUE(recorder.commands.empty());
  EXPECT_EQ(recorded.recorder, &recorder);  // left attached: the caller owns it
}

TEST(SceneReadbackWords, WithoutCoverageThePlaneStaysOff) {
  Framebuffer frame(4, 2, 1);
  unpack_scene_words(kReadbackWords, {}, frame, nullptr);
  EXPECT_FALSE(frame.coverage_enabled);
  EXPECT_TRUE(frame.coverage.empty());
  EXPECT_TRUE(frame.dither_pairs.empty());  // scale 1 gets no dither plane
  EXPECT_EQ(frame.pixels[2], 0x21);
}

TEST(SceneReadbackFits, SizesDeviceAndPixelsDecide) {
  GpuRasterOutput output{.device = reinterpret_cast<SDL_GPUDevice*>(uintptr_t{8}),
                         .pixels = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{16}),
                         .width = 4,
                         .height = 2};
  const Framebuffer frame(2, 1, 2);
  SurfaceBuffer surfaces;
  surfaces.resize(4, 2);
  SurfaceBuffer other;
  other.resize(4, 3);
  EXPECT_TRUE(scene_readback_fits(output, frame, nullptr));
  EXPECT_TRUE(scene_readback_fits(output, frame, &surfaces));
  EXPECT_FALSE(scene_readback_fits(output, frame, &other));
  EXPECT_TRUE(scene_readback_fits(output, Framebuffer(4, 2, 1), nullptr));
  EXPECT_FALSE(scene_readback_fits(output, Framebuffer(8, 2, 1), nullptr));
  EXPECT_FALSE(scene_readback_fits(output, Framebuffer(4, 1, 1), nullptr));
  output.pixels = nullptr;
  EXPECT_FALSE(scene_readback_fits(output, frame, nullptr));
  EXPECT_FALSE(scene_readback_fits(GpuRasterOutput{}, Framebuffer(0, 0, 1), nullptr));
}

// A frame at scale 2: solid pixels, glyphs and a tagged pixel, drawn through a recorder.
RasterCommands readback_commands() {
  RasterCommands commands(64, 32);
  Framebuffer drawing(32, 16, 2);
  drawing.recorder = &commands;
  for (int32_t x = 0; x < 32; x += 3) drawing.set(x, x / 3, static_cast<uint8_t>(x + 1));
  const std::array<uint8_t, 8> glyph = {0x3C, 0x42, 0x81, 0xFF, 0x81, 0x81, 0x42, 0x3C};
  drawing.glyph8(4, 4, glyph, 0x77, 8);
  drawing.current_tag = static_cast<uint8_t>(PixelLayer::Dust);
  drawing.set(30, 15, 0x99);
  return commands;
}

Framebuffer readback_target() {
  Framebuffer frame(32, 16, 2);
  frame.enable_layer_tags(true);
  frame.enable_dither_pairs(true);
  frame.begin_write_coverage();
  return frame;
}

using SceneReadbackDevice = GpuDeviceTest;

TEST_F(SceneReadbackDevice, ARasterisedFrameReadsBackAsTheReplayWithOrWithoutARecorder) {
  const RasterCommands commands = readback_commands();
  GpuRaster raster;
  SDL_GPUCommandBuffer* buffer = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(buffer, nullptr) << SDL_GetError();
  const GpuRasterOutput output =
      raster.enqueue_commands(device(), buffer, commands, true, true, {0, 0}, {0.0F, 0.0F}, false);
  ASSERT_NE(output.pixels, nullptr) << raster.status();
  zorvane::testing::submit_and_wait(device(), buffer);

  Framebuffer expected = readback_target();
  SurfaceBuffer expected_surfaces;
  expected_surfaces.resize(64, 32);
  replay_raster_commands(commands, expected, &expected_surfaces, false);

  Framebuffer plain = readback_target();
  SurfaceBuffer surfaces;
  surfaces.resize(64, 32);
  ASSERT_TRUE(scene_readback_fits(output, plain, &surfaces));
  read_back_scene(device(), output, plain, &surfaces);
  expect_same_planes(expected, plain);
  EXPECT_EQ(surfaces.samples, expected_surfaces.samples);

  RasterCommands recorder(64, 32);
  Framebuffer recorded = readback_target();
  recorded.recorder = &recorder;
  read_back_scene(device(), output, recorded, nullptr);
  expect_same_planes(plain, recorded);
  EXPECT_TRUE(recorder.commands.empty());
  raster.release_device();
}

}  // namespace
}  // namespace zorvane::render
