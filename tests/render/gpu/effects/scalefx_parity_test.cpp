// ScaleFX on the GPU against the CPU scaler (render/filters/scalefx.h:scale_scalefx): byte for
// byte, since both roads evaluate the same formulas in the same order and only copy pixels. Also
// the size limits, the reuse of the buffers, aliasing and the device rule.
#include "render/gpu/effects/gpu_scalefx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/filters/scalefx.h"
#include "tests/render/gpu/effects/post_pass_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/pixel_art_kit.h"

namespace zorvane::render {
namespace {

using Argb = std::vector<uint32_t>;

// One float4 per pixel, as the GPU scaler reads and writes images.
std::vector<float> argb_to_float4(const Argb& image) {
  std::vector<float> floats;
  floats.reserve(image.size() * 4);
  for (const uint32_t argb : image) {
    // The shifts pick red, green, blue and alpha in that order: 0xFF123456 gives 0x12, 0x34, 0x56
    // and 0xFF, each over 255.
    for (const int shift : {16, 8, 0, 24})
      floats.push_back(static_cast<float>((argb >> shift) & 0xFF) / 255.0f);
  }
  return floats;
}

// Inverse of argb_to_float4. Rounding to nearest is needed because a byte divided by 255 and
// multiplied back may land just below its integer, where truncation would lose one level.
Argb float4_to_argb(const std::vector<float>& floats) {
  Argb image(floats.size() / 4);
  for (size_t k = 0; k < image.size(); ++k) {
    const auto byte = [&](size_t c) {
      return static_cast<uint32_t>(std::lround(std::clamp(floats[4 * k + c], 0.0f, 1.0f) * 255));
    };
    image[k] = byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
  }
  return image;
}

// Scratch and workers are new for each call, so no CPU result depends on an earlier image. The
// output has nine pixels for each source pixel.
Argb cpu_scaled(const Argb& image, uint32_t width, uint32_t height) {
  RowWorkers workers;
  ScaleFxScratch scratch;
  Argb out(image.size() * 9);
  scale_scalefx(image, out, width, height, scratch, workers);
  return out;
}

// Tolerance 0 asks for equal bytes. The words are viewed as bytes in memory order, so on a
// little-endian machine 0xFF123456 is reported as (86, 52, 18, 255), blue first. The width is that
// of the scaled image.
std::string argb_difference(const Argb& expected, const Argb& actual, uint32_t width) {
  const auto bytes = [](const Argb& words) {
    return std::span(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
  };
  return test::pixel_difference(bytes(expected), bytes(actual), width, 0);
}

// Each parity check uploads floats, records the scaling, submits, waits and reads back before
// comparing with the CPU result. The scaler is shared, so its buffers and status carry over from
// one test to the next, and no test may assume a new one.
class GpuScaleFxTest : public testing::GpuDeviceTest {
 protected:
  // One scaler for the process: its six pipelines are compiled once.
  static GpuScaleFx& scaler() {
    static GpuScaleFx shared;
    return shared;
  }

  // Scales `image` on the GPU from a buffer and reads the result back as ARGB.
  Argb gpu_scaled(const Argb& image, uint32_t width, uint32_t height) {
    const std::vector<float> floats = argb_to_float4(image);
    const auto bytes = static_cast<uint32_t>(floats.size() * sizeof(float));
    testing::TestGpuBuffer source(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes);
    testing::upload_to_gpu(device(), source.get(),
                           {reinterpret_cast<const uint8_t*>(floats.data()), bytes});
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuScaleFxOutput out = scaler().enqueue(device(), commands, source.get(), width, height);
    // The output buffer holds the result only once the commands have finished, so the wait must
    // come before the readback.
    testing::submit_and_wait(device(), commands);
    EXPECT_EQ(scaler().status(), "ScaleFX GPU resident");
    // An empty image makes the caller's comparison fail on its size, instead of reading back from
    // a null buffer.
    if (out.buffer == nullptr) return {};
    EXPECT_EQ(out.width, width * 3);
    EXPECT_EQ(out.height, height * 3);
    return float4_to_argb(
        testing::read_gpu_words<float>(device(), out.buffer, 4 * 9 * width * height));
  }

  void expect_parity(const Argb& image, uint32_t width, uint32_t height) {
    const Argb gpu = gpu_scaled(image, width, height);
    // The tripled width makes the reported position of the first difference a position in the
    // scaled image.
    EXPECT_EQ(argb_difference(cpu_scaled(image, width, height), gpu, width * 3), "");
  }
};

TEST_F(GpuScaleFxTest, OnePixelBecomesAThreeByThreeBlockOfItsColour) {
  // With a single pixel every neighbour lies outside the image, so this covers all borders at
  // once.
  EXPECT_EQ(gpu_scaled({0xFF123456}, 1, 1), Argb(9, 0xFF123456));
}

TEST_F(GpuScaleFxTest, AFlatImageStaysFlat) {
  // The alpha of 0x80 shows that transparency is carried through like the colour channels.
  const Argb image(7 * 5, 0x80406080);
  EXPECT_EQ(gpu_scaled(image, 7, 5), Argb(7 * 5 * 9, 0x80406080));
}

TEST_F(GpuScaleFxTest, PixelArtPicturesMatchTheCpuScaler) {
  for (const uint32_t seed : {1U, 2U, 3U, 4U, 9U}) {
    SCOPED_TRACE(seed);
    // Seed 9 gives the one larger, upright picture; the others are 23 x 17, odd in both
    // directions.
    const uint32_t width = seed == 9 ? 40 : 23, height = seed == 9 ? 70 : 17;
    expect_parity(test::blob_picture(width, height, seed), width, height);
  }
}

TEST_F(GpuScaleFxTest, RandomImagesMatchTheCpuScaler) {
  // Few colours, so that ties and equal metrics (where one rounding step would flip a code) are
  // common; every fourth image of any colour.
  std::mt19937 random(74);
  for (int k = 0; k < 20; ++k) {
    SCOPED_TRACE(k);
    Argb image(24 * 16);
    for (uint32_t& pixel : image) {
      // The limited palette is opaque black, 0x7F7F7F and 0xFEFEFE. Images 3, 7, 11, 15 and 19
      // take all 32 bits from the generator, alpha included. Its fixed seed repeats the same
      // images on every run.
      pixel = k % 4 == 3 ? random() : 0xFF000000 | (random() % 3) * 0x7F7F7F;
    }
    expect_parity(image, 24, 16);
  }
}

TEST_F(GpuScaleFxTest, ATextureScalesLikeTheSameImageInABuffer) {
  const uint32_t width = 23, height = 17;
  const Argb image = test::blob_picture(width, height, 5);
  std::vector<uint8_t> rgba;
  for (const uint32_t argb : image) {
    for (const int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<uint8_t>(argb >> shift));
  }
  // A larger texture: only its top-left width x height texels are read.
  testing::TestGpuTexture texture(device(), SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ, width + 3,
                                  height + 2);
  // The margin is opaque white, so texels read from beyond the picture can show up as differences
  // along its right and bottom edges.
  std::vector<uint8_t> padded(size_t{width + 3} * (height + 2) * 4, 0xFF);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are copied one by one because the strides differ: 26 texels in the texture, 23 in the
    // picture.
    std::memcpy(&padded[size_t{y} * (width + 3) * 4], &rgba[size_t{y} * width * 4], width * 4);
  }
  testing::upload_to_gpu_texture(device(), texture.get(), width + 3, height + 2, padded);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const GpuScaleFxOutput out =
      scaler().enqueue_texture(device(), commands, texture.get(), width, height);
  testing::submit_and_wait(device(), commands);
  ASSERT_NE(out.buffer, nullptr) << scaler().status();
  const Argb gpu =
      float4_to_argb(testing::read_gpu_words<float>(device(), out.buffer, 4 * 9 * width * height));
  EXPECT_EQ(argb_difference(cpu_scaled(image, width, height), gpu, width * 3), "");
}

// Only the checks made while recording are tested here. The 64-byte buffer and the 4 x 4 texture
// are far smaller than most of the sizes claimed for them, which does no harm because every call
// must be refused and the commands are cancelled.
TEST_F(GpuScaleFxTest, SizesAreCheckedInSixtyFourBits) {
  testing::TestGpuBuffer source(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 64);
  testing::TestGpuTexture texture(device(), SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ, 4, 4);
  struct Case {
    const char* name;
    uint32_t width, height;
    bool accepted;  // passes the size check (and then meets the storage-binding limit)
  };
  // The first two cases lie on either side of 2^32 output bytes, at nine float4 of 16 bytes per
  // source pixel: 29,826,161 * 144 = 4,294,967,184 is just below 4,294,967,296, and one pixel more
  // gives 4,294,967,328. A 32-bit product would let 65537 x 65537 pass as a small image.
  const Case cases[] = {
      {"29,826,161 pixels", 29'826'161, 1, true},
      {"29,826,162 pixels", 14'913'081, 2, false},
      {"65537 x 65537 (131073 in 32 bits)", 65537, 65537, false},
      {"zero width", 0, 4, false},
      {"zero height", 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuScaleFxOutput from_buffer =
        scaler().enqueue(device(), commands, source.get(), c.width, c.height);
    // Copied at once, because the texture call below reports through the same status.
    const std::string buffer_status = scaler().status();
    const GpuScaleFxOutput from_texture =
        scaler().enqueue_texture(device(), commands, texture.get(), c.width, c.height);
    const std::string texture_status = scaler().status();
    // An acquired command buffer has to be submitted or cancelled, and here there is no work to
    // run.
    SDL_CancelGPUCommandBuffer(commands);
    // Accepted sizes give no buffer either, since they fail at the later binding limit; only the
    // status tells the two refusals apart.
    EXPECT_EQ(from_buffer.buffer, nullptr);
    EXPECT_EQ(from_texture.buffer, nullptr);
    EXPECT_EQ(from_buffer.width, 0U);
    if (c.accepted) {
      EXPECT_NE(buffer_status.find("more than one storage binding holds"), std::string::npos)
          << buffer_status;
      EXPECT_NE(texture_status.find("more than one storage binding holds"), std::string::npos)
          << texture_status;
    } else {
      EXPECT_EQ(buffer_status, "Invalid ScaleFX input or dimensions");
      EXPECT_EQ(texture_status, "Invalid ScaleFX texture or dimensions");
    }
  }
  // A null device is reported with the same words as bad dimensions.
  const GpuScaleFxOutput no_device = scaler().enqueue(nullptr, nullptr, source.get(), 4, 4);
  EXPECT_EQ(no_device.buffer, nullptr);
  EXPECT_EQ(scaler().status(), "Invalid ScaleFX input or dimensions");
}

TEST_F(GpuScaleFxTest, ASmallerImageReusesTheBuffersAndGivesItsOwnSize) {
  const Argb large = test::blob_picture(24, 16, 6);
  // Makes the scaler hold buffers for at least 24 x 16 before the smaller size is asked for.
  ASSERT_FALSE(gpu_scaled(large, 24, 16).empty());
  // Sixteen bytes for each float4 pixel. Nothing is uploaded, since only the handles and sizes of
  // these two results are compared.
  testing::TestGpuBuffer source(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 16 * 24 * 16);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const GpuScaleFxOutput first = scaler().enqueue(device(), commands, source.get(), 24, 16);
  const GpuScaleFxOutput second = scaler().enqueue(device(), commands, source.get(), 8, 8);
  testing::submit_and_wait(device(), commands);
  EXPECT_EQ(second.buffer, first.buffer) << "the larger buffers are kept";
  EXPECT_EQ(second.width, 24U);
  EXPECT_EQ(second.height, 24U);
  const Argb small = test::blob_picture(8, 8, 7);
  const Argb gpu = gpu_scaled(small, 8, 8);
  // Repeats the small size with real pixels, so that data left in the kept buffers by the larger
  // image would show up as a difference.
  EXPECT_EQ(argb_difference(cpu_scaled(small, 8, 8), gpu, 24), "");
}

TEST_F(GpuScaleFxTest, RefusesItsOwnOutputAsSourceAndAnotherDevice) {
  const Argb image = test::blob_picture(8, 8, 3);
  // Binds the scaler to this device first; without that, the later call with another address would
  // not be a switch.
  ASSERT_FALSE(gpu_scaled(image, 8, 8).empty());
  testing::TestGpuBuffer source(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 16 * 8 * 8);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const GpuScaleFxOutput out = scaler().enqueue(device(), commands, source.get(), 8, 8);
  ASSERT_NE(out.buffer, nullptr);
  // The output buffer belongs to the scaler, which would then write to memory it is still reading.
  const GpuScaleFxOutput aliased = scaler().enqueue(device(), commands, out.buffer, 8, 8);
  EXPECT_EQ(aliased.buffer, nullptr);
  EXPECT_EQ(scaler().status(), "ScaleFX input aliases its scratch buffers");

  // The device is compared before anything is asked of it, so a stand-in address serves as the
  // other device.
  int other_device = 0;
  const GpuScaleFxOutput switched = scaler().enqueue(&other_device, commands, source.get(), 8, 8);
  EXPECT_EQ(switched.buffer, nullptr);
  EXPECT_EQ(scaler().status(), "ScaleFX requires release before switching GPU devices");
  // The first scaling was recorded into these commands and uses the scaler's buffers, so it has to
  // finish before they are released.
  testing::submit_and_wait(device(), commands);

  scaler().release_device();
  EXPECT_EQ(scaler().status(), "ScaleFX requires release before switching GPU devices")
      << "release keeps the status";
  // The same image must match again after the release, and out is not used from here on.
  EXPECT_EQ(argb_difference(cpu_scaled(image, 8, 8), gpu_scaled(image, 8, 8), 24), "")
      << "after release the object starts again";
}

}  // namespace
}  // namespace zorvane::render
