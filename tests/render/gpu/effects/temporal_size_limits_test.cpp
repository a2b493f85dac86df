// The sizes the temporal passes and FSR1 take: the one limit of the temporal road, the HUD
// restoration's own limit (refused before anything is recorded), TAA's sides, and 65537 x 65537
// (whose pixel count wraps to 131073 in 32 bits) refused by every class.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/gpu/effects/gpu_fsr1.h"
#include "render/gpu/effects/gpu_temporal_aa.h"
#include "render/gpu/effects/gpu_temporal_inputs.h"
#include "render/gpu/effects/gpu_temporal_surfaces.h"
#include "render/gpu/effects/temporal_frame_limit.h"
#include "tests/render/gpu/effects/temporal_pass_kit.h"

namespace zorvane::render {
namespace {

// 2^16 + 1, whose square is 2^32 + 2^17 + 1. The low 32 bits leave 131073, a count well below the
// pixel limits, so a check on a 32-bit product would let this size through.
constexpr uint32_t kHuge = 65537;
static_assert(uint32_t{kHuge * kHuge} == 131073u, "the product wraps in 32 bits");

// Needs no device: it calls the size checks directly, with 64-bit sides.
TEST(TemporalFrameLimit, TheTemporalRoadTakesFramesWhoseBuffersFitOneBinding) {
  struct Case {
    uint64_t width, height;
    bool fits;
  };
  // Two limits show here. The pixel count may reach 8388608, as 4096 x 2048 and 8192 x 1024 do,
  // and one more row is too much. A side may reach 8192, so 8193 x 1 fails despite its tiny count.
  // Zero on either axis fails too.
  const Case cases[] = {
      {1, 1, true},       {1024, 896, true},   {4096, 2048, true},  {4096, 2049, false},
      {8192, 1024, true}, {8192, 1025, false}, {8193, 1, false},    {1, 8193, false},
      {0, 16, false},     {16, 0, false},      {4096, 4096, false}, {kHuge, kHuge, false},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(temporal_frame_fits(row.width, row.height), row.fits)
        << row.width << " x " << row.height;
  }
  // The HUD limit is 16777216 pixels, twice what the temporal road takes, so 4096 x 4096 passes
  // here though it fails in the table above. One more column adds 4096 pixels and is refused.
  EXPECT_TRUE(temporal_size_within(4096, 4096, kTemporalHudMaxPixels));
  EXPECT_FALSE(temporal_size_within(4097, 4096, kTemporalHudMaxPixels));
}

class TemporalSizeLimitsTest : public testing::GpuDeviceTest {};

TEST_F(TemporalSizeLimitsTest, TheHudRestorationTakes4096By4096AndRefuses4097Unrecorded) {
  constexpr uint32_t kSide = 4096;
  // One column wider than the accepted frame, so the refused width still lies within both textures
  // and the size limit is what decides.
  testing::TestGpuTexture composed(device(), test::kTemporalInputUsage, kSide + 1, kSide);
  testing::TestGpuTexture rebuilt(device(), test::kTemporalInputUsage, kSide + 1, kSide);
  // One 4-byte word per pixel of the accepted frame: 4096 x 4096 x 4 is 67108864 bytes, which
  // still fits 32 bits.
  testing::TestGpuBuffer words(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                               kSide * kSide * 4);
  GpuTemporalInputs inputs;
  // Recorded, not run: the software device takes seconds over 16.7 million pixels, and what is
  // tested here is which frames are taken (the pass itself is tested on small frames).
  const auto restore = [&](uint32_t width) {
    // Each call gets its own command buffer, because a cancelled one cannot be used again.
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    void* result = inputs.restore_hud(device(), commands, composed.get(), rebuilt.get(),
                                      words.get(), width, kSide, true, true, false);
    SDL_CancelGPUCommandBuffer(commands);
    return result;
  };
  // The handle is kept only for comparison with the one returned after the refusal.
  void* first = restore(kSide);
  ASSERT_NE(first, nullptr) << inputs.status();
  EXPECT_EQ(restore(kSide + 1), nullptr);
  EXPECT_EQ(inputs.status(), "Invalid temporal HUD inputs");
  // The refused frame made no result texture of its size: the next frame gets the same one.
  EXPECT_EQ(restore(kSide), first);

  // FSR1 refuses such a target before its own passes: its working textures stay as they were.
  GpuFsr1 fsr1;
  testing::TestGpuTexture small(device(), test::kTemporalInputUsage, 8, 8);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  // Makes the working textures for 8 x 8 to 16 x 16. The same call is repeated after the refusal,
  // and an equal handle shows that they were not replaced.
  void* upscaled = fsr1.enqueue(device(), commands, small.get(), {8, 8}, {16, 16}, 0.2f, false);
  ASSERT_NE(upscaled, nullptr) << fsr1.status();
  const GpuCompositeOutput source{device(), small.get(), nullptr, nullptr, 8, 8};
  // The target has the 4097 x 4096 size refused above, while the source is a valid 8 x 8 frame, so
  // only the target can cause the refusal.
  const GpuCompositeOutput target{device(), composed.get(), words.get(), nullptr, kSide + 1, kSide};
  EXPECT_EQ(fsr1.enqueue_composite(commands, source, target, 0.2f, nullptr), GpuCompositeOutput{});
  // The message is the HUD restoration's own, passed on through FSR1's status.
  EXPECT_EQ(fsr1.status(), "Invalid temporal HUD inputs");
  EXPECT_EQ(fsr1.enqueue(device(), commands, small.get(), {8, 8}, {16, 16}, 0.2f, false), upscaled);
  testing::submit_and_wait(device(), commands);
}

TEST_F(TemporalSizeLimitsTest, TaaTakesSidesUpTo8192) {
  GpuTemporalAa taa;
  testing::TestGpuTexture colour(device(), test::kTemporalInputUsage, 8193, 2);
  // The buffers hold 8193 x 2 = 16386 pixels, which also covers the 16384 of the 2 x 8192 row.
  // Depth and words take 4 bytes a pixel, motion 16.
  testing::TestGpuBuffer depth(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 8193 * 2 * 4);
  testing::TestGpuBuffer motion(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 8193 * 2 * 16);
  testing::TestGpuBuffer words(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 8193 * 2 * 4);
  struct Case {
    uint32_t width, height;
    bool taken;
  };
  // Each axis is tried on both sides of 8192 with the other at 2, so the pixel count stays tiny
  // and the side limit alone decides.
  const Case cases[] = {
      {8192, 2, true}, {8193, 2, false}, {2, 8192, true}, {2, 8193, false}, {kHuge, kHuge, false}};
  for (const Case& row : cases) {
    SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height);
    GpuTemporalAaSettings settings{.width = row.width,
                                   .height = row.height,
                                   .history_weight = 0.85f,
                                   .projection = {100, 100, 4, 1},
                                   .previous_z = {0, 0, 1, 0}};
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    void* out = taa.enqueue(device(), commands, colour.get(), depth.get(), motion.get(),
                            words.get(), settings);
    // Submitted for refused rows as well, since each row acquires its own command buffer.
    testing::submit_and_wait(device(), commands);
    EXPECT_EQ(out != nullptr, row.taken) << taa.status();
    if (!row.taken) {
      EXPECT_EQ(taa.status(), "Invalid or uncommitted TAA inputs");
    }
    // Drops the frame instead of committing it, so that the next row starts without a pending one;
    // the refusal message covers uncommitted inputs too.
    taa.discard();
  }
}

// One command buffer serves all the calls. The sizes are only claimed: the resources are tiny, so
// the refusal must come before anything is read at the claimed size.
TEST_F(TemporalSizeLimitsTest, EveryClassRefuses65537By65537) {
  testing::TestGpuTexture texture(device(), test::kTemporalInputUsage, 4, 4);
  testing::TestGpuBuffer buffer(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 256);
  testing::TestGpuBuffer other(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 256);
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());

  GpuTemporalAa taa;
  const GpuTemporalAaSettings settings{
      .width = kHuge, .height = kHuge, .projection = {100, 100, 4, 1}, .previous_z = {0, 0, 1, 0}};
  EXPECT_EQ(taa.enqueue(device(), commands, texture.get(), buffer.get(), other.get(), buffer.get(),
                        settings),
            nullptr);
  EXPECT_EQ(taa.status(), "Invalid or uncommitted TAA inputs");

  GpuTemporalSurfaces surfaces;
  // Here the source itself claims the huge size, and the target size (0, 0) asks for the source's.
  const GpuCompositeOutput huge_source{device(), texture.get(), buffer.get(), other.get(),
                                       kHuge,    kHuge,         buffer.get()};
  GpuCompositeOutput target;
  EXPECT_FALSE(surfaces.enqueue(commands, huge_source, buffer.get(), {0, 0}, target, {0, 0}));
  EXPECT_EQ(surfaces.status(), "Invalid temporal surface inputs");
  // Now the source is a valid size and only the requested target is huge, so the two sizes are
  // checked separately.
  GpuCompositeOutput small_source = huge_source;
  small_source.width = small_source.height = 4;
  EXPECT_FALSE(
      surfaces.enqueue(commands, small_source, buffer.get(), {0, 0}, target, {kHuge, kHuge}));
  EXPECT_EQ(surfaces.status(), "Invalid temporal surface inputs");

  GpuTemporalInputs inputs;
  EXPECT_EQ(inputs.restore_hud(device(), commands, texture.get(), texture.get(), buffer.get(),
                               kHuge, kHuge, true, true, false),
            nullptr);
  EXPECT_EQ(inputs.status(), "Invalid temporal HUD inputs");
  EXPECT_EQ(inputs.enqueue(device(), commands, buffer.get(), other.get(), kHuge, kHuge, 1.0f,
                           100.0f, false, nullptr, false),
            GpuTemporalTextures{});
  EXPECT_EQ(inputs.status(), "Invalid temporal texture inputs");
  // The target is a harmless 4 x 4, so the refusal has to come from the size of the source
  // textures.
  const GpuTemporalTextures huge_textures{device(),      texture.get(), texture.get(),
                                          texture.get(), kHuge,         kHuge};
  EXPECT_EQ(inputs.resample(device(), commands, texture.get(), huge_textures, 4, 4),
            GpuTemporalResampled{});
  EXPECT_EQ(inputs.status(), "Invalid temporal resampling inputs");

  GpuFsr1 fsr1;
  EXPECT_EQ(fsr1.enqueue(device(), commands, texture.get(), {4, 4}, {kHuge, kHuge}, 0.2f, false),
            nullptr);
  EXPECT_EQ(fsr1.status(), "Invalid FSR1 input");
  const GpuCompositeOutput small{device(), texture.get(), buffer.get(), nullptr, 4, 4};
  // Only the target is huge; the 4 x 4 source would be acceptable.
  GpuCompositeOutput huge = small;
  huge.width = huge.height = kHuge;
  EXPECT_EQ(fsr1.enqueue_composite(commands, small, huge, 0.2f, nullptr), GpuCompositeOutput{});
  testing::submit_and_wait(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
