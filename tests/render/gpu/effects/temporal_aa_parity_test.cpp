// GPU temporal anti-aliasing against the CPU reference (temporal_aa_reference.h) on 32 x 32
// frames with motion and depth, within 1 per 8-bit channel (float arithmetic, 8-bit storage):
// history blending with rejected depth taps and accepted weights below 0.75, the un-jitter pass,
// HUD and background pixels that neither pass blends, the clamp of the history weight, the
// frames that start a history afresh, and the pending-frame rule.
#include "render/gpu/effects/gpu_temporal_aa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/render/gpu/effects/post_pass_kit.h"
#include "tests/render/gpu/effects/temporal_aa_reference.h"
#include "tests/render/gpu/effects/temporal_pass_kit.h"

namespace zorvane::render {
namespace {

// Side of the frames in pixels, shared by the fixture, the settings and the row length given to
// pixel_difference, so the three must change together.
constexpr uint32_t kTaaSide = 32;

// A frame over a gently sloping surface (depth 20 + 0.05 (x + y) + `depth_offset`) moving by a
// fraction of a pixel, with HUD (tag 1) and background (tag 2) pixels scattered over it, a few
// pixels without motion and, in `occluder`, a block nearer by 5.
test::TaaFrame taa_fixture(uint32_t seed, float depth_offset, bool occluder) {
  test::TaaFrame frame{kTaaSide, kTaaSide, {}, {}, {}, {}};
  for (uint32_t y = 0; y < kTaaSide; ++y) {
    for (uint32_t x = 0; x < kTaaSide; ++x) {
      // The pixel index stays below 1024, less than 7919, so the ranges of different seeds do not
      // overlap: seed 1 hashes 7919 to 8942 and seed 2 starts at 15838.
      const uint32_t h = test::fixture_hash(seed * 7919 + y * kTaaSide + x);
      for (uint32_t c = 0; c < 3; ++c) frame.rgba.push_back(static_cast<uint8_t>(h >> (8 * c)));
      frame.rgba.push_back(static_cast<uint8_t>(200 + (h >> 24) % 56));
      // Four bits of the hash give 0 to 15. Pick 0 becomes HUD and pick 1 background, so about one
      // pixel in eight is not world; the other fourteen spread over the world tags 0, 3, 4 and 5.
      const uint32_t pick = (h >> 27) % 16;
      const uint32_t tag = pick == 0   ? 1
                           : pick == 1 ? 2
                                       : std::array<uint32_t, 4>{0, 3, 4, 5}[pick % 4];
      frame.words.push_back(test::composed_word(tag, test::kWordCoverage, h & 0xFF));
      // The slope adds at most 0.05 * 62 = 3.1 across the frame. Neighbouring taps differ by 0.05
      // a step, well inside the reference's depth tolerance of about 0.2, while the occluder's 5
      // is far outside it.
      float depth = 20.0f + 0.05f * float(x + y) + depth_offset;
      if (occluder && x >= 10 && x < 16 && y >= 12 && y < 20) depth -= 5.0f;
      // Comes after the occluder so that the zero stands. A zero depth makes the pixel invalid for
      // the accumulation, which then keeps its colour and stores no usable history there.
      if ((h & 0x3F) == 7) depth = 0.0f;  // no geometry
      frame.depth.push_back(depth);
      const float valid = (h & 0x3F) == 9 ? 0.0f : 1.0f;
      // Without jitter, pixel (5, 3) looks up the history at (5.37, 2.79), between four texels.
      // Row 0 lands at y = -0.21 and column 31 at x = 31.37, both outside the grid, so the borders
      // cover the case without history.
      frame.motion.push_back({0.37f, -0.21f, 0.0f, valid});
    }
  }
  return frame;
}

// The projection holds focal lengths of 40 and a centre at (16, 16). The last entry of previous_z
// adds 0.1 to the expected previous depth, which matches a first frame built with a depth_offset
// of 0.1.
GpuTemporalAaSettings taa_settings(uint64_t key, float weight, std::array<float, 4> jitter) {
  return {.width = kTaaSide,
          .height = kTaaSide,
          .history_key = key,
          .history_weight = weight,
          .projection = {40.0f, 40.0f, 16.0f, 16.0f},
          .previous_z = {0.001f, -0.001f, 1.0f, 0.1f},
          .jitter = jitter};
}

// The reference knows no history keys or commits, so the caller states through `reset` whether
// this frame starts a history.
test::TaaParameters taa_parameters(const GpuTemporalAaSettings& settings, bool reset) {
  return {reset, settings.history_weight, settings.projection, settings.previous_z,
          settings.jitter};
}

// The frame on the GPU.
struct GpuTaaFrame {
  std::unique_ptr<testing::TestGpuTexture> colour;
  std::unique_ptr<testing::TestGpuBuffer> depth;
  std::unique_ptr<testing::TestGpuBuffer> motion;
  std::unique_ptr<testing::TestGpuBuffer> words;

  // Uploads in member order and owns the results; the object has to live until the commands that
  // read them are done.
  GpuTaaFrame(SDL_GPUDevice* device, const test::TaaFrame& frame)
      : colour(test::upload_texture(device, frame.width, frame.height, frame.rgba)),
        depth(test::upload_storage(device, test::byte_view(frame.depth))),
        motion(test::upload_storage(device, test::byte_view(frame.motion))),
        words(test::upload_storage(device, test::byte_view(frame.words))) {}
};

// The reference of one frame: accumulation (history unused with `reset`), then the un-jitter
// pass when jittered. Keeps the written history for the next frame.
struct TaaReferenceRun {
  test::TaaHistory history;

  std::vector<uint8_t> frame(const test::TaaFrame& frame, const GpuTemporalAaSettings& settings,
                             bool reset) {
    // The old history is read before the assignment replaces it. What stays is the accumulated
    // picture before the un-jitter pass, as the next frame's lookup applies both jitters itself.
    history = test::temporal_aa_accumulate(frame, history, taa_parameters(settings, reset));
    // The un-jitter pass depends on the first two entries alone, the current frame's jitter. The
    // last two, the previous frame's, only shift the history lookup.
    if (settings.jitter[0] == 0 && settings.jitter[1] == 0) return history.rgba;
    return test::temporal_aa_unjitter(frame, history.rgba, settings.jitter);
  }
};

class GpuTemporalAaTest : public testing::GpuDeviceTest {
 protected:
  // One instance serves all tests of this fixture, so its history outlives a test; SetUp discards
  // it to keep the tests independent of their order.
  static GpuTemporalAa& taa() {
    static GpuTemporalAa shared;
    return shared;
  }

  void SetUp() override {
    testing::GpuDeviceTest::SetUp();
    taa().discard();
  }

  // Enqueues one frame, submits it and reads the result back; empty (and no pending frame) on
  // failure.
  std::vector<uint8_t> gpu_frame(const test::TaaFrame& frame,
                                 const GpuTemporalAaSettings& settings) {
    const GpuTaaFrame gpu(device(), frame);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    void* result = taa().enqueue(device(), commands, gpu.colour->get(), gpu.depth->get(),
                                 gpu.motion->get(), gpu.words->get(), settings);
    // Submitted even when enqueue refused the frame, since SDL requires an acquired command buffer
    // to be submitted or cancelled.
    testing::submit_and_wait(device(), commands);
    if (result == nullptr) return {};
    EXPECT_EQ(taa().status(), "TAA frame encoded");
    return testing::read_gpu_texture(device(), static_cast<SDL_GPUTexture*>(result), frame.width,
                                     frame.height);
  }

  // Frame 1 starts a history, frame 2 blends with it; both compared with the reference.
  void expect_two_frames(float weight, std::array<float, 4> jitter, bool occluder) {
    // In the second frame the surface is back where the occluder stood. The stored depth there is
    // about 5 less than the expected one, so those taps are rejected, and pixels at the block's
    // rim lose just some of their four taps.
    const test::TaaFrame first = taa_fixture(1, 0.1f, occluder);
    const test::TaaFrame second = taa_fixture(2, 0.0f, false);
    const GpuTemporalAaSettings settings = taa_settings(7, weight, jitter);
    TaaReferenceRun reference;
    const std::vector<uint8_t> started = gpu_frame(first, settings);
    ASSERT_FALSE(started.empty()) << taa().status();
    // Makes the submitted frame the history. Without it the next enqueue would be refused as
    // uncommitted.
    taa().commit();
    // Besides giving the expected picture, this reference call fills the history that the second
    // comparison reads, so it cannot be dropped or moved below that.
    EXPECT_EQ(test::pixel_difference(reference.frame(first, settings, true), started, kTaaSide, 1),
              "")
        << "first frame";
    const std::vector<uint8_t> blended = gpu_frame(second, settings);
    ASSERT_FALSE(blended.empty()) << taa().status();
    taa().commit();
    const std::vector<uint8_t> expected = reference.frame(second, settings, false);
    EXPECT_EQ(test::pixel_difference(expected, blended, kTaaSide, 1), "") << "second frame";
    // Guards against a comparison that passes because both sides merely returned their input.
    EXPECT_NE(blended, second.rgba) << "the history must be blended in";
  }
};

TEST_F(GpuTemporalAaTest, BlendsTheReprojectedHistoryLikeTheReference) {
  struct Case {
    const char* name;
    float weight;
    std::array<float, 4> jitter;
    bool occluder;  // rejected depth taps, some pixels with accepted weights below 0.75
  };
  // In the jittered row the lookup moves by 0.37 - 0.25 - 0.25 = -0.13 in x and -0.21 + 0.375 +
  // 0.125 = 0.29 in y, so other texels and weights are used than in the rows without jitter.
  const Case cases[] = {
      {"motion and depth", 0.85f, {0, 0, 0, 0}, false},
      {"rejected depth taps", 0.85f, {0, 0, 0, 0}, true},
      {"jittered, with the un-jitter pass", 0.65f, {0.25f, -0.125f, -0.25f, 0.375f}, true},
      {"jitter on one axis", 0.9f, {0, 0.3125f, 0, -0.1875f}, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The rows share one history key, so without this a row's first frame would blend with the
    // history of the row before.
    taa().discard();
    expect_two_frames(row.weight, row.jitter, row.occluder);
  }
}

TEST_F(GpuTemporalAaTest, HudAndBackgroundPixelsKeepTheFramesColourInBothPasses) {
  const test::TaaFrame first = taa_fixture(3, 0.1f, false);
  const test::TaaFrame second = taa_fixture(4, 0.0f, false);
  // The nonzero jitter makes the second pass run too, and the high weight would make a wrongly
  // blended pixel stand out.
  const GpuTemporalAaSettings settings = taa_settings(1, 0.95f, {0.25f, 0.25f, -0.25f, 0.0f});
  ASSERT_FALSE(gpu_frame(first, settings).empty());
  taa().commit();
  const std::vector<uint8_t> out = gpu_frame(second, settings);
  ASSERT_EQ(out.size(), second.rgba.size());
  size_t checked = 0;
  for (size_t k = 0; k < second.words.size(); ++k) {
    if (test::world_word(second.words[k])) continue;
    ++checked;
    // Compared exactly, not within 1: such a pixel is copied through both passes, and an 8-bit
    // value survives reading and storing unchanged.
    for (size_t c = 0; c < 4; ++c)
      ASSERT_EQ(out[4 * k + c], second.rgba[4 * k + c]) << "pixel " << k << " channel " << c;
  }
  // Keeps the loop from passing without having checked much; about 128 of the 1024 pixels are
  // expected to be HUD or background.
  EXPECT_GT(checked, 50u);
}

TEST_F(GpuTemporalAaTest, TheHistoryWeightIsClampedToZeroToNinetyFivePercent) {
  const test::TaaFrame first = taa_fixture(5, 0.1f, false);
  const test::TaaFrame second = taa_fixture(6, 0.0f, false);
  // Rebuilds the same history from `first` on every call, so two results can differ through the
  // weight alone. The second frame is left pending, and the next discard drops it.
  const auto blend = [&](float weight) {
    taa().discard();
    const GpuTemporalAaSettings settings = taa_settings(2, weight, {0, 0, 0, 0});
    EXPECT_FALSE(gpu_frame(first, settings).empty());
    taa().commit();
    return gpu_frame(second, settings);
  };
  const std::vector<uint8_t> strongest = blend(0.95f);
  // 3.0 has to behave as 0.95. Equal pictures prove the clamp, while the next check shows that
  // this weight does blend.
  EXPECT_EQ(blend(3.0f), strongest);
  EXPECT_NE(strongest, second.rgba);
  EXPECT_EQ(blend(-1.0f), second.rgba) << "a negative weight keeps the frame";
  EXPECT_EQ(blend(0.0f), second.rgba);
}

TEST_F(GpuTemporalAaTest, FramesThatStartAHistoryPassTheirInputThrough) {
  const test::TaaFrame first = taa_fixture(8, 0.1f, false);
  const test::TaaFrame second = taa_fixture(9, 0.0f, false);
  const std::array<float, 4> jitter{-0.375f, 0.125f, 0.25f, -0.25f};
  // With no history the accumulation hands on the frame itself, so the expected jittered output is
  // the un-jitter pass applied straight to the input.
  const std::vector<uint8_t> unjittered = test::temporal_aa_unjitter(second, second.rgba, jitter);
  struct Case {
    const char* name;
    void (*prepare)(GpuTemporalAa&);
    uint64_t key;
  };
  const Case cases[] = {
      {"first frame", [](GpuTemporalAa& taa) { taa.release_device(); }, 3},
      {"after discard", [](GpuTemporalAa& taa) { taa.discard(); }, 3},
      {"new history key", [](GpuTemporalAa&) {}, 4},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(gpu_frame(first, taa_settings(3, 0.85f, {0, 0, 0, 0})).empty());
    taa().commit();
    // The history committed under key 3 is lost here in the first two rows. In the third it stays,
    // and the request with key 4 has to ignore it.
    row.prepare(taa());
    EXPECT_EQ(gpu_frame(second, taa_settings(row.key, 0.85f, {0, 0, 0, 0})), second.rgba);
    // Drops the frame just enqueued but not committed, which would otherwise block the jittered
    // half of the row.
    taa().discard();
    ASSERT_FALSE(gpu_frame(first, taa_settings(3, 0.85f, {0, 0, 0, 0})).empty());
    taa().commit();
    row.prepare(taa());
    // Allows a difference of 1, unlike the check without jitter, because the un-jitter pass
    // interpolates between texels.
    EXPECT_EQ(test::pixel_difference(
                  unjittered, gpu_frame(second, taa_settings(row.key, 0.85f, jitter)), kTaaSide, 1),
              "")
        << "jittered";
    taa().discard();
  }
}

TEST_F(GpuTemporalAaTest, ASecondEnqueueBeforeCommitFailsAndThePendingFrameStays) {
  const test::TaaFrame first = taa_fixture(10, 0.1f, true);
  const test::TaaFrame second = taa_fixture(11, 0.0f, false);
  const GpuTemporalAaSettings settings = taa_settings(5, 0.85f, {0, 0, 0, 0});
  ASSERT_FALSE(gpu_frame(first, settings).empty());
  // An empty result means enqueue returned null; the refusal must leave the first frame pending.
  EXPECT_TRUE(gpu_frame(second, settings).empty());
  EXPECT_EQ(taa().status(), "Invalid or uncommitted TAA inputs");
  taa().commit();  // the first frame is still pending and becomes the history
  TaaReferenceRun reference;
  // Called for its side effect: it stores the first frame as the reference's history, and the
  // picture itself is not needed.
  reference.frame(first, settings, true);
  EXPECT_EQ(test::pixel_difference(reference.frame(second, settings, false),
                                   gpu_frame(second, settings), kTaaSide, 1),
            "");
  taa().discard();
}

TEST_F(GpuTemporalAaTest, RefusesBadSettingsAndItsOwnHistoryAsInput) {
  const test::TaaFrame frame = taa_fixture(12, 0.0f, false);
  const GpuTaaFrame gpu(device(), frame);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    // Receives the settings, a NaN and an infinity. The lambdas capture nothing, so they convert
    // to this plain function pointer.
    void (*change)(GpuTemporalAaSettings&, float, float);
    const char* message;
  };
  const Case cases[] = {
      {"zero width", [](GpuTemporalAaSettings& s, float, float) { s.width = 0; },
       "Invalid or uncommitted TAA inputs"},
      {"projection", [](GpuTemporalAaSettings& s, float n, float) { s.projection[2] = n; },
       "Invalid TAA projection"},
      {"camera mapping", [](GpuTemporalAaSettings& s, float, float i) { s.previous_z[3] = i; },
       "Invalid TAA camera mapping"},
      {"jitter", [](GpuTemporalAaSettings& s, float n, float) { s.jitter[3] = n; },
       "Invalid TAA jitter"},
      {"history weight", [](GpuTemporalAaSettings& s, float, float i) { s.history_weight = i; },
       "Invalid TAA history weight"},
      {"focal length", [](GpuTemporalAaSettings& s, float, float) { s.projection[1] = 0; },
       "Zero TAA focal length"},
      {"projection before focal length",
       [](GpuTemporalAaSettings& s, float n, float) {
         // Two faults at once pin the order of the checks: the NaN must be reported before the
         // zero focal length.
         s.projection[0] = 0;
         s.projection[3] = n;
       },
       "Invalid TAA projection"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    GpuTemporalAaSettings settings = taa_settings(1, 0.85f, {0, 0, 0, 0});
    row.change(settings, nan, inf);
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    EXPECT_EQ(taa().enqueue(device(), commands, gpu.colour->get(), gpu.depth->get(),
                            gpu.motion->get(), gpu.words->get(), settings),
              nullptr);
    // The refused frame leaves nothing to run, so the buffer is cancelled instead of submitted.
    SDL_CancelGPUCommandBuffer(commands);
    EXPECT_EQ(taa().status(), row.message);
  }
  // One buffer serves the remaining calls. It is submitted at the end because the accepted enqueue
  // among them records work.
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  EXPECT_EQ(taa().enqueue(device(), commands, gpu.colour->get(), nullptr, gpu.motion->get(),
                          gpu.words->get(), taa_settings(1, 0.85f, {0, 0, 0, 0})),
            nullptr);
  EXPECT_EQ(taa().status(), "Invalid or uncommitted TAA inputs");

  // The un-jittered result is a history texture: handing it back as the frame is refused.
  void* history =
      taa().enqueue(device(), commands, gpu.colour->get(), gpu.depth->get(), gpu.motion->get(),
                    gpu.words->get(), taa_settings(1, 0.85f, {0, 0, 0, 0}));
  ASSERT_NE(history, nullptr) << taa().status();
  // Clears the pending frame, so that the next refusal comes from the aliased colour and not from
  // the uncommitted state.
  taa().commit();
  EXPECT_EQ(taa().enqueue(device(), commands, history, gpu.depth->get(), gpu.motion->get(),
                          gpu.words->get(), taa_settings(1, 0.85f, {0, 0, 0, 0})),
            nullptr);
  EXPECT_EQ(taa().status(), "Aliased TAA color input");
  testing::submit_and_wait(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
