// GPU HUD restoration against the CPU reference (temporal_inputs_reference.h), exactly (the pass
// copies texels): every combination of preserve artwork, protect HUD and blend artwork edges on
// a frame of every kind of pixel word; the rules pixel by pixel; the refusals and the state
// after release.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/gpu/effects/gpu_temporal_inputs.h"
#include "tests/render/gpu/effects/post_pass_kit.h"
#include "tests/render/gpu/effects/temporal_inputs_reference.h"
#include "tests/render/gpu/effects/temporal_pass_kit.h"

namespace zorvane::render {
namespace {

constexpr uint32_t kHudWidth = 24;
constexpr uint32_t kHudHeight = 16;

struct HudFixture {
  std::vector<uint8_t> composed;
  std::vector<uint8_t> reconstructed;
  std::vector<uint32_t> words;
};

// Random pixels of every kind in rows 0-10; row 13 lays out the edge test: background artwork at
// x = 5 two pixels from a covered world pixel at x = 7, at x = 12 three pixels from one at x = 15,
// at x = 20 next to world pixels that are uncovered or carried artwork.
HudFixture hud_fixture() {
  HudFixture fixture;
  for (uint32_t k = 0; k < kHudWidth * kHudHeight; ++k) {
    const uint32_t h = test::fixture_hash(k + 555);
    const uint32_t g = test::fixture_hash(k + 777);
    for (uint32_t c = 0; c < 4; ++c) {
      fixture.composed.push_back(static_cast<uint8_t>(h >> (8 * c)));
      fixture.reconstructed.push_back(static_cast<uint8_t>(g >> (8 * c)));
    }
    const uint32_t y = k / kHudWidth;
    uint32_t word = test::composed_word(h % 6, (g & 0x3u) << 27 | (g & 0x4u) << 23, h >> 8);
    if (y >= 11) word = test::composed_word(1, test::kWordFlag28);  // artwork when preserved
    fixture.words.push_back(word);
  }
  const auto put = [&](uint32_t x, uint32_t y, uint32_t word) {
    fixture.words[y * kHudWidth + x] = word;
  };
  put(5, 13, test::composed_word(2));
  put(7, 13, test::composed_word(0, test::kWordCoverage));
  put(12, 13, test::composed_word(2));
  put(15, 13, test::composed_word(4, test::kWordCoverage));
  put(20, 13, test::composed_word(2));
  put(21, 13, test::composed_word(3));
  put(19, 13, test::composed_word(5, test::kWordCoverage | test::kWordFlag27));
  return fixture;
}

class GpuHudRestorationTest : public testing::GpuDeviceTest {
 protected:
  static GpuTemporalInputs& inputs() {
    static GpuTemporalInputs shared;
    return shared;
  }

  std::vector<uint8_t> restore(const HudFixture& fixture, bool preserve, bool protect, bool blend) {
    const auto composed = test::upload_texture(device(), kHudWidth, kHudHeight, fixture.composed);
    const auto rebuilt =
        test::upload_texture(device(), kHudWidth, kHudHeight, fixture.reconstructed);
    const auto words = test::upload_storage(device(), test::byte_view(fixture.words));
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    void* result =
        inputs().restore_hud(device(), commands, composed->get(), rebuilt->get(), words->get(),
                             kHudWidth, kHudHeight, preserve, protect, blend);
    testing::submit_and_wait(device(), commands);
    if (result == nullptr) return {};
    return testing::read_gpu_texture(device(), static_cast<SDL_GPUTexture*>(result), kHudWidth,
                                     kHudHeight);
  }
};

TEST_F(GpuHudRestorationTest, MatchesTheReferenceForEveryCombinationOfFlags) {
  const HudFixture fixture = hud_fixture();
  for (const bool preserve : {false, true}) {
    for (const bool protect : {false, true}) {
      for (const bool blend : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "preserve " << preserve << " protect " << protect << " blend " << blend);
        const std::vector<uint8_t> gpu = restore(fixture, preserve, protect, blend);
        ASSERT_FALSE(gpu.empty()) << inputs().status();
        const std::vector<uint8_t> expected =
            test::restore_hud_reference(fixture.composed, fixture.reconstructed, fixture.words,
                                        kHudWidth, kHudHeight, preserve, protect, blend);
        EXPECT_EQ(test::pixel_difference(expected, gpu, kHudWidth, 0), "");
      }
    }
  }
}

TEST_F(GpuHudRestorationTest, EachKindOfPixelKeepsTheColourItsRulesSay) {
  HudFixture fixture = hud_fixture();
  const auto put = [&](uint32_t x, uint32_t word) { fixture.words[x] = word; };
  put(0, test::composed_word(1));                     // HUD
  put(1, test::composed_word(1, test::kWordFlag28));  // GPU-drawn: artwork
  put(2, test::composed_word(2));                     // background artwork
  put(3, test::composed_word(2, test::kWordFlag27));  // background carried from the world
  put(4, test::composed_word(0, test::kWordCoverage));
  struct Case {
    const char* name;
    bool preserve, protect, blend;
    uint32_t x, y;
    bool composed;  // true: the composed frame's colour, false: the reconstruction's
  };
  const Case cases[] = {
      {"HUD, protected", false, true, false, 0, 0, true},
      {"HUD, unprotected", true, false, false, 0, 0, false},
      {"GPU-drawn tag 1, preserved", true, false, false, 1, 0, true},
      {"GPU-drawn tag 1, protected only", false, true, false, 1, 0, false},
      {"background without bit 27, preserved", true, false, false, 2, 0, true},
      {"background without bit 27, not preserved", false, true, false, 2, 0, false},
      {"background with bit 27", true, true, false, 3, 0, false},
      {"world", true, true, true, 4, 0, false},
      {"artwork two pixels from the world, blended", true, true, true, 5, 13, false},
      {"artwork two pixels from the world, not blended", true, true, false, 5, 13, true},
      {"artwork three pixels from the world, blended", true, true, true, 12, 13, true},
      {"artwork by uncovered or carried world, blended", true, true, true, 20, 13, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> out = restore(fixture, row.preserve, row.protect, row.blend);
    ASSERT_FALSE(out.empty()) << inputs().status();
    const size_t at = 4 * (size_t(row.y) * kHudWidth + row.x);
    const std::vector<uint8_t>& source = row.composed ? fixture.composed : fixture.reconstructed;
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + at, out.begin() + at + 4),
              std::vector<uint8_t>(source.begin() + at, source.begin() + at + 4));
  }
}

TEST_F(GpuHudRestorationTest, RefusesBadInputsItsOwnResultAndStartsAfreshAfterRelease) {
  const HudFixture fixture = hud_fixture();
  const auto composed = test::upload_texture(device(), kHudWidth, kHudHeight, fixture.composed);
  const auto rebuilt = test::upload_texture(device(), kHudWidth, kHudHeight, fixture.reconstructed);
  const auto words = test::upload_storage(device(), test::byte_view(fixture.words));
  GpuTemporalInputs own;
  EXPECT_EQ(own.status(), "Temporal textures unavailable");
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  const auto restore_with = [&](void* rebuilt, void* packed, uint32_t width) {
    return own.restore_hud(device(), commands, composed->get(), rebuilt, packed, width, kHudHeight,
                           true, true, false);
  };
  void* result = restore_with(rebuilt->get(), words->get(), kHudWidth);
  ASSERT_NE(result, nullptr) << own.status();
  EXPECT_EQ(own.status(), "Temporal textures unavailable") << "success leaves the status";
  EXPECT_EQ(restore_with(result, words->get(), kHudWidth), nullptr);
  EXPECT_EQ(own.status(), "Invalid temporal HUD inputs");
  EXPECT_EQ(restore_with(rebuilt->get(), nullptr, kHudWidth), nullptr);
  EXPECT_EQ(restore_with(rebuilt->get(), words->get(), 0), nullptr);
  EXPECT_EQ(restore_with(rebuilt->get(), words->get(), 8193), nullptr);
  EXPECT_EQ(own.status(), "Invalid temporal HUD inputs");
  testing::submit_and_wait(device(), commands);

  own.release_device();
  EXPECT_EQ(own.status(), "Temporal textures released");
  commands = SDL_AcquireGPUCommandBuffer(device());
  EXPECT_NE(restore_with(rebuilt->get(), words->get(), kHudWidth), nullptr) << own.status();
  EXPECT_EQ(own.status(), "Temporal textures unavailable");
  testing::submit_and_wait(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
