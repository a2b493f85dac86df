/*
 * Makes pictures by software replay, by GPU render and by GPU readback, and describes how two of
 * them differ. All three ways start from blank_picture, so they agree in size, scale and tag
 * settings before pixels are written. The rasters are function-local statics that keep their state
 * between tests. Uploads and command submission wrap SDL handles and report failures through
 * gtest.
 */
#include "tests/render/gpu/geometry/raster_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "render/gpu/geometry/raster_words.h"
#include "render/software/raster_replay.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {

namespace {

// Binds `raster` to the shared device with a first resident draw, so that `render` uses it.
bool bind_to_shared_device(GpuRaster& raster) {
  const RasterCommands one_pixel(1, 1);
  const bool drawn =
      raster.render_resident(zorvane::testing::shared_gpu_device(), one_pixel, false, false);
  EXPECT_TRUE(drawn) << raster.status();
  return drawn && raster.wait_for_completion();
}

}  // namespace

// `bound` is initialised once, after the raster it uses; the check below it repeats on every call,
// so a failed binding shows in each test that asks for this raster.
GpuRaster& command_raster() {
  static GpuRaster raster;
  static const bool bound = bind_to_shared_device(raster);
  EXPECT_TRUE(bound) << raster.status();
  return raster;
}

GpuRaster& span_raster() {
  static GpuRaster raster;
  return raster;
}

GpuRaster& background_raster() {
  static GpuRaster raster;
  return raster;
}

GpuRaster& resident_raster() {
  static GpuRaster raster;
  return raster;
}

// Width and height are physical pixels: 128 x 112 at scale 2 makes a framebuffer of 64 x 56
// logical pixels, while the surfaces keep the full 128 x 112.
Picture blank_picture(uint32_t width, uint32_t height, uint32_t scale) {
  Picture picture{Framebuffer(width / scale, height / scale, scale), {}};
  picture.frame.enable_layer_tags(true);
  if (scale >= 2) picture.frame.enable_dither_pairs(true);
  picture.surfaces.resize(width, height);
  return picture;
}

Picture replayed(const RasterCommands& list, uint32_t scale) {
  Picture picture = blank_picture(list.width, list.height, scale);
  replay_raster_commands(list, picture.frame, &picture.surfaces, true);
  return picture;
}

Picture rendered(GpuRaster& raster, const RasterCommands& list, uint32_t scale, bool surfaces) {
  Picture picture = blank_picture(list.width, list.height, scale);
  EXPECT_TRUE(raster.render(list, picture.frame, surfaces ? &picture.surfaces : nullptr))
      << raster.status();
  return picture;
}

// An empty string means equal. Pixels are compared first, and surface samples only when the pixels
// agree and `surfaces` asks for them.
std::string picture_difference(const Picture& expected, const Picture& actual, bool surfaces) {
  const std::string first = first_difference(expected.frame, actual.frame);
  if (!first.empty()) {
    std::ostringstream out;
    out << count_differences(expected.frame, actual.frame) << " pixels differ; first: " << first;
    return out.str();
  }
  if (!surfaces) return {};
  const std::string sample = first_surface_difference(expected.surfaces, actual.surfaces);
  if (sample.empty()) return {};
  size_t differing = 0;
  for (size_t i = 0; i < expected.surfaces.samples.size(); ++i) {
    if (expected.surfaces.samples[i] != actual.surfaces.samples[i]) ++differing;
  }
  std::ostringstream out;
  out << differing << " surface samples differ; first: " << sample;
  return out.str();
}

Picture read_output(SDL_GPUDevice* device, const GpuRasterOutput& output, uint32_t scale) {
  Picture picture = blank_picture(output.width, output.height, scale);
  const uint32_t count = output.width * output.height;
  const std::vector<uint32_t> words =
      zorvane::testing::read_gpu_words<uint32_t>(device, output.pixels, count);
  std::vector<float> samples;
  if (output.surfaces != nullptr) {
    // Four floats for each pixel: 128 x 112 has 14,336 pixel words and 57,344 floats.
    samples = zorvane::testing::read_gpu_words<float>(device, output.surfaces, count * 4);
  }
  // A readback of the wrong length fails the test and returns the blank picture, so unpacking gets
  // exactly one word per pixel.
  if (words.size() != count) {
    ADD_FAILURE() << "no pixel words";
    return picture;
  }
  unpack_raster_words(words, samples, picture.frame,
                      output.surfaces != nullptr ? &picture.surfaces : nullptr);
  return picture;
}

UploadedBuffer::UploadedBuffer(SDL_GPUDevice* device, const void* bytes, size_t size)
    : device_(device) {
  // Rounds up to whole 4-byte words with a floor of 16 bytes: 18 bytes become 20, while 5 or 0
  // become 16.
  const auto capacity = static_cast<uint32_t>(std::max<size_t>((size + 3) / 4 * 4, 16));
  const SDL_GPUBufferCreateInfo info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, capacity, 0};
  buffer_ = SDL_CreateGPUBuffer(device, &info);
  EXPECT_NE(buffer_, nullptr) << SDL_GetError();
  std::vector<uint8_t> padded(capacity, 0);
  // An empty upload skips the copy, so `bytes` may then be null and the buffer holds zeros.
  if (size > 0) std::memcpy(padded.data(), bytes, size);
  zorvane::testing::upload_to_gpu(device, buffer_, padded);
}

// The device is borrowed, so it must outlive this object.
UploadedBuffer::~UploadedBuffer() {
  if (buffer_ != nullptr) SDL_ReleaseGPUBuffer(device_, buffer_);
}

void submit_and_wait_commands(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  // Submitting hands the command buffer back to SDL, so callers must not record on it afterwards.
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  ASSERT_NE(fence, nullptr) << SDL_GetError();
  EXPECT_TRUE(SDL_WaitForGPUFences(device, true, &fence, 1)) << SDL_GetError();
  SDL_ReleaseGPUFence(device, fence);
}

}  // namespace zorvane::render::testing
