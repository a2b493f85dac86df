// GPU resampling of a colour texture with its temporal inputs against the CPU reference
// (temporal_inputs_reference.h): depth and motion exactly, colour within 1 per 8-bit channel
// (a weighted float average stored in 8 bits). The same size copies; 2:1 and 3:2 take each
// footprint's nearest depth with its motion scaled to the target grid. Also the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/gpu/effects/gpu_temporal_inputs.h"
#include "tests/render/gpu/effects/post_pass_kit.h"
#include "tests/render/gpu/effects/temporal_inputs_reference.h"
#include "tests/render/gpu/effects/temporal_pass_kit.h"

namespace zorvane::render {
namespace {

// Colours, depths (some beyond 1 and equal neighbours) and motions (some invalid).
test::ResampleSource resample_fixture(uint32_t width, uint32_t height) {
  // Each pixel is derived from the hash of its index alone, so a given size yields the same
  // fixture in each run, and a smaller fixture's pixels are a prefix of a larger one's.
  test::ResampleSource source{width, height, {}, {}, {}};
  for (uint32_t k = 0; k < width * height; ++k) {
    const uint32_t h = test::fixture_hash(k + 4242);
    for (uint32_t c = 0; c < 4; ++c) source.rgba.push_back(static_cast<uint8_t>(h >> (8 * c)));
    // Eighths are exact in binary, so the depth comparisons need no tolerance. Remainders 9 to 12
    // give 1.125 to 1.5, which the resampled result must clamp to 1.
    source.depth.push_back(float(h % 13) / 8.0f);  // 0 .. 1.5, with ties
    // About one pixel in nine. Both components get the marker together, so checking one of them is
    // enough to recognise an invalid motion.
    const bool invalid = (h >> 12) % 9 == 0;
    // Valid motions run from -8 to 7.75 in x and from 0 to 7.875 in y. Quarters and eighths stay
    // exact when halved, so 2:1 results can be compared for equality.
    source.motion.push_back(
        invalid ? std::array<float, 2>{kInvalidTemporalMotion, kInvalidTemporalMotion}
                : std::array<float, 2>{float((h >> 4) % 64) / 4.0f - 8.0f,
                                       float((h >> 16) % 64) / 8.0f});
  }
  return source;
}

// The source on the GPU: colour, depth and motion textures.
struct GpuResampleSource {
  std::unique_ptr<testing::TestGpuTexture> colour;
  std::unique_ptr<testing::TestGpuTexture> depth;
  std::unique_ptr<testing::TestGpuTexture> motion;
  // Raw handles borrowed from the textures above. It must stay the last member: members are
  // initialised in declaration order, and its initialiser calls get() on depth and motion. The
  // depth texture also serves as the exposure, which the tests only compare by handle.
  GpuTemporalTextures textures;

  // R32 texels take the default of 4 bytes, as the colour does; a motion texel is two floats, so
  // it passes 8.
  GpuResampleSource(SDL_GPUDevice* device, const test::ResampleSource& source)
      : colour(test::upload_texture(device, source.width, source.height, source.rgba)),
        depth(test::upload_texture(device, source.width, source.height,
                                   test::byte_view(source.depth), SDL_GPU_TEXTUREFORMAT_R32_FLOAT)),
        motion(test::upload_texture(device, source.width, source.height,
                                    test::byte_view(source.motion),
                                    SDL_GPU_TEXTUREFORMAT_R32G32_FLOAT, 8)),
        textures{device, depth->get(), motion->get(), depth->get(), source.width, source.height} {}
};

class GpuTemporalResampleTest : public testing::GpuDeviceTest {
 protected:
  // One object is shared by the tests of this class, so its targets and status outlast a single
  // test. Read status() right after the call it belongs to.
  static GpuTemporalInputs& inputs() {
    static GpuTemporalInputs shared;
    return shared;
  }

  // Uploads the source, records one resampling pass, waits for it and reads the three results
  // back. A refusal records a test failure and returns empty vectors.
  test::ResampleResult resample(const test::ResampleSource& source, uint32_t width,
                                uint32_t height) {
    // Kept alive until the function returns, since the recorded pass reads these textures when it
    // runs.
    const GpuResampleSource gpu(device(), source);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    const GpuTemporalResampled out =
        inputs().resample(device(), commands, gpu.colour->get(), gpu.textures, width, height);
    // Submitted before the result is examined, because SDL requires an acquired command buffer to
    // be submitted or cancelled, also when the pass was refused.
    testing::submit_and_wait(device(), commands);
    if (out.color == nullptr) {
      ADD_FAILURE() << inputs().status();
      return {};
    }
    EXPECT_EQ(out.textures.device, device());
    EXPECT_EQ(out.textures.exposure, gpu.textures.exposure) << "the input's exposure";
    EXPECT_EQ(out.textures.width, width);
    EXPECT_EQ(out.textures.height, height);
    test::ResampleResult result;
    // Copied into vectors here, so that a caller can hold the results of two calls side by side
    // while the shared object goes on being used.
    result.rgba = testing::read_gpu_texture(device(), out.color, width, height);
    result.depth = test::read_float_texture(device(), out.textures.depth, width, height, 1);
    result.motion = test::read_motion_texture(device(), out.textures.motion, width, height);
    return result;
  }
};

TEST_F(GpuTemporalResampleTest, MatchesTheReference) {
  struct Case {
    const char* name;
    uint32_t source_width, source_height, width, height;
  };
  // In the last row only x shrinks, 15 to 9, while y stays at 8, so the two axes need separate
  // scale factors.
  const Case cases[] = {
      {"same size", 12, 10, 12, 10},
      {"2:1", 16, 12, 8, 6},
      {"3:2", 12, 9, 8, 6},
      {"one axis, 5:3", 15, 8, 9, 8},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const test::ResampleSource source = resample_fixture(row.source_width, row.source_height);
    const test::ResampleResult gpu = resample(source, row.width, row.height);
    const test::ResampleResult expected =
        test::temporal_resample_reference(source, row.width, row.height);
    // The last argument allows a difference of 1 per channel; the two checks below allow none.
    EXPECT_EQ(test::pixel_difference(expected.rgba, gpu.rgba, row.width, 1), "");
    EXPECT_EQ(test::float_difference(expected.depth, gpu.depth, row.width, 1), "");
    EXPECT_EQ(test::float_difference(test::flat_floats(expected.motion),
                                     test::flat_floats(gpu.motion), row.width, 2),
              "");
  }
}

// Works out its expectations here instead of asking the CPU reference, so an error shared by the
// reference and the shader would still show.
TEST_F(GpuTemporalResampleTest, TheSameSizeCopiesAndHalvingTakesTheNearestDepth) {
  const test::ResampleSource source = resample_fixture(8, 6);
  const test::ResampleResult copied = resample(source, 8, 6);
  // No tolerance: at the same size the colour bytes must come through unchanged.
  EXPECT_EQ(copied.rgba, source.rgba);
  for (size_t k = 0; k < source.depth.size(); ++k) {
    EXPECT_EQ(copied.depth[k], std::min(source.depth[k], 1.0f)) << "pixel " << k;
    EXPECT_EQ(copied.motion[k], source.motion[k]) << "pixel " << k;
  }

  // Each target pixel covers a 2 x 2 block: target (1, 2) covers source columns 2 and 3 of rows 4
  // and 5, which are indices 34, 35, 42 and 43.
  const test::ResampleResult halved = resample(source, 4, 3);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      size_t nearest = 0;
      // Above the fixture's largest depth of 1.5, so the first pixel of the block is always
      // accepted.
      float depth = 2.0f;
      for (uint32_t v = 2 * y; v < 2 * y + 2; ++v) {
        for (uint32_t u = 2 * x; u < 2 * x + 2; ++u) {
          const size_t k = v * 8 + u;
          // Strictly less, so a tie keeps the first pixel in row order. Depths are compared before
          // clamping: 1.25 beats 1.5 and supplies the motion, although both are stored as 1.
          if (source.depth[k] < depth) {
            depth = source.depth[k];
            nearest = k;
          }
        }
      }
      const size_t i = y * 4 + x;
      EXPECT_EQ(halved.depth[i], std::min(depth, 1.0f)) << "pixel " << i;
      const auto& m = source.motion[nearest];
      const bool invalid = m[0] == kInvalidTemporalMotion;
      // Motion counts pixels, and the target has half as many per axis: -6.5 becomes -3.25. The
      // invalid marker must not be scaled, or it would no longer be recognised.
      EXPECT_EQ(halved.motion[i][0], invalid ? m[0] : m[0] / 2.0f) << "pixel " << i;
      EXPECT_EQ(halved.motion[i][1], invalid ? m[1] : m[1] / 2.0f) << "pixel " << i;
    }
  }
}

TEST_F(GpuTemporalResampleTest, RefusesBadInputsAndItsOwnTargets) {
  const test::ResampleSource source = resample_fixture(8, 8);
  const GpuResampleSource gpu(device(), source);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  // Counts as refused only if the whole returned record equals a default one, so no handle or size
  // may leak out of a failed call.
  const auto refused = [&](void* colour, const GpuTemporalTextures& textures, uint32_t width,
                           uint32_t height) {
    const GpuTemporalResampled out =
        inputs().resample(device(), commands, colour, textures, width, height);
    return out == GpuTemporalResampled{};
  };
  // 9 columns from 8 would be an enlargement, which this pass does not take.
  EXPECT_TRUE(refused(gpu.colour->get(), gpu.textures, 9, 8));
  EXPECT_EQ(inputs().status(), "Invalid temporal resampling inputs");
  EXPECT_TRUE(refused(gpu.colour->get(), gpu.textures, 4, 0));
  GpuTemporalTextures other = gpu.textures;
  other.device = nullptr;
  EXPECT_TRUE(refused(gpu.colour->get(), other, 4, 4));
  other = gpu.textures;
  other.motion = nullptr;
  EXPECT_TRUE(refused(gpu.colour->get(), other, 4, 4));
  EXPECT_EQ(inputs().status(), "Invalid temporal resampling inputs");

  // A successful call is needed first, so that the object has targets of its own to be handed back
  // as inputs.
  const GpuTemporalResampled first =
      inputs().resample(device(), commands, gpu.colour->get(), gpu.textures, 4, 4);
  ASSERT_NE(first.color, nullptr) << inputs().status();
  // The same size is requested again, so the pass would have to read the texture it writes.
  EXPECT_TRUE(refused(first.color, gpu.textures, 4, 4));
  EXPECT_EQ(inputs().status(), "Aliased temporal resampling inputs");
  GpuTemporalTextures own = gpu.textures;
  own.depth = first.textures.depth;
  EXPECT_TRUE(refused(gpu.colour->get(), own, 4, 4));
  EXPECT_EQ(inputs().status(), "Aliased temporal resampling inputs");
  testing::submit_and_wait(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
