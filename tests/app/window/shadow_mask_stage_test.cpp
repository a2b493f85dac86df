/*
 * Checks how a mask of shadow texels darkens an RGBA plane, and where that mask comes from. One
 * function scales down the colour of pixels whose layer takes shadows, finding each texel through
 * the mask's geometry and passing over what falls outside it. The other returns the CPU mask or,
 * when an owner is named, a copy read from the back-end with that identity. If that copy cannot be
 * had, the result is an empty mask and a single warning.
 */
#include "app/window/shadow_mask_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "presentation_frames.h"
#include "solid_rgba.h"

namespace zorvane::app {
namespace {

using render::PixelLayer;

// Must equal the colour ShadowFixture fills its plane with. The three channels differ so that a
// mix-up between them would show, and alpha has to stay 255.
constexpr std::array<uint8_t, 4> kGrey{200, 100, 50, 255};

// A 16 x 16 model frame at scale 1, all grey.
struct ShadowFixture {
  render::Framebuffer frame = solid_indexed(16, 16, 1, 7, PixelLayer::Model);
  std::vector<uint8_t> rgba = solid_rgba(256, {200, 100, 50});
};

TEST(ShadowMask, TexelsDarkenByTheirShare) {
  struct Case {
    const char* name;
    uint8_t texel;
    PixelLayer layer = PixelLayer::Model;
    std::array<uint8_t, 4> expected;
  };
  // A texel is the share of light taken away: for 160, 200 x (255 - 160) / 255 = 74.5, cut down to
  // 74. Likewise 100 becomes 37 and 50 becomes 18.
  const Case cases[] = {
      {.name = "lit texel leaves the pixel", .texel = 0, .expected = kGrey},
      {.name = "full shadow is black", .texel = 255, .expected = {0, 0, 0, 255}},
      {.name = "partial shadow scales down", .texel = 160, .expected = {74, 37, 18, 255}},
      {.name = "background layer is shadowed",
       .texel = 255,
       .layer = PixelLayer::Background,
       .expected = {0, 0, 0, 255}},
      {.name = "textured is shadowed",
       .texel = 255,
       .layer = PixelLayer::Textured,
       .expected = {0, 0, 0, 255}},
      {.name = "alternate model is shadowed",
       .texel = 255,
       .layer = PixelLayer::ModelAlternate,
       .expected = {0, 0, 0, 255}},
      {.name = "HUD is never shadowed",
       .texel = 255,
       .layer = PixelLayer::Overlay,
       .expected = kGrey},
      {.name = "dust is never shadowed",
       .texel = 255,
       .layer = PixelLayer::Dust,
       .expected = kGrey},
  };
  for (const Case& c : cases) {
    ShadowFixture f;
    // Replaces the tags of the whole frame, so the layer of the case decides and not the fixture's
    // own.
    std::fill(f.frame.layer_tags.begin(), f.frame.layer_tags.end(), static_cast<uint8_t>(c.layer));
    const std::vector<uint8_t> mask(256, c.texel);
    apply_shadow_mask(f.frame, f.rgba, mask, {.width = 16, .height = 16});
    EXPECT_EQ(rgba_at(f.rgba, 16, 5, 5), c.expected) << c.name;
  }
}

TEST(ShadowMask, SmallerMaskReadsNothingOutsideIt) {
  struct Case {
    const char* name;
    ShadowMaskGeometry geometry;
    // Kept apart from the geometry so that a mask can be shorter than its width times height. With
    // 16 bytes for a 16 x 16 geometry only row 0 has texels.
    size_t mask_bytes;
    // Pixels (x, y) with x < shadowed_columns and first_row <= y < first_row + shadowed_rows go
    // black; every other one stays.
    uint32_t shadowed_columns;
    uint32_t first_row;
    uint32_t shadowed_rows;
  };
  // A pixel coordinate times numerator / denominator gives the texel: at 1 / 2, x = 7 reads texel
  // 3 and x = 8 falls outside a width of 4. With the numerator 0x80000000, x = 2 gives 2^32, which
  // would wrap to texel 0 in 32 bits and darken a pixel that must stay.
  const Case cases[] = {
      {"4x4 mask on 16x16", {.width = 4, .height = 4}, 16, 4, 0, 4},
      {"4x4 mask from row 10: rows past the mask",
       {.width = 4, .height = 4, .first_row = 10},
       16,
       4,
       10,
       4},
      {"geometry larger than the mask's bytes", {.width = 16, .height = 16}, 16, 16, 0, 1},
      {"half resolution mask",
       {.width = 4, .height = 4, .numerator = 1, .denominator = 2},
       16,
       8,
       0,
       8},
      {"denominator 0 counts as 1/1",
       {.width = 4, .height = 4, .numerator = 9, .denominator = 0},
       16,
       4,
       0,
       4},
      {"a numerator that passes 32 bits",
       {.width = 4, .height = 4, .numerator = 0x80000000u, .denominator = 1},
       16,
       1,
       0,
       1},
  };
  for (const Case& c : cases) {
    ShadowFixture f;
    const std::vector<uint8_t> mask(c.mask_bytes, 255);
    apply_shadow_mask(f.frame, f.rgba, mask, c.geometry);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const bool shadowed =
            x < c.shadowed_columns && y >= c.first_row && y < c.first_row + c.shadowed_rows;
        const std::array<uint8_t, 4> expected =
            shadowed ? std::array<uint8_t, 4>{0, 0, 0, 255} : kGrey;
        // Stops at the first wrong pixel, which keeps a failure from printing up to 256 messages
        // for one case.
        ASSERT_EQ(rgba_at(f.rgba, 16, x, y), expected) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(ShadowMask, FrameWithoutTagsOrAnotherPlaneIsLeftAlone) {
  ShadowFixture untagged;
  // Without tags nothing tells which pixels take shadows, so even a full mask changes nothing.
  untagged.frame.enable_layer_tags(false);
  apply_shadow_mask(untagged.frame, untagged.rgba, std::vector<uint8_t>(256, 255),
                    {.width = 16, .height = 16});
  EXPECT_EQ(rgba_at(untagged.rgba, 16, 0, 0), kGrey);

  ShadowFixture short_plane;
  // 100 bytes where the 16 x 16 frame needs 1024: a plane of another size is skipped as a whole,
  // even at its valid first pixels.
  short_plane.rgba.resize(100);
  apply_shadow_mask(short_plane.frame, short_plane.rgba, std::vector<uint8_t>(256, 255),
                    {.width = 16, .height = 16});
  EXPECT_EQ(short_plane.rgba[0], 200);
}

// Builds a back-end with a fixed identity. The lambdas hold their values by copy, so they may
// outlive the arguments. A refused read returns false and does not touch the buffer.
GpuShadowSource source(uint64_t identity, bool readable, uint8_t texel) {
  return {
      .identity = [identity] { return std::optional<uint64_t>(identity); },
      .readback =
          [readable, texel](std::vector<uint8_t>& mask) {
            if (readable) mask.assign(4, texel);
            return readable;
          },
      .status = [] { return std::string("device lost"); },
  };
}

TEST(ShadowMaskSource, GpuOwnerReadsItsMaskOrGoesWithoutShadowsWithOneWarning) {
  const std::vector<uint8_t> cpu_mask(4, 9);
  // Each back-end has its own texel, so the bytes show which one was read; the 3 of the unreadable
  // one must never appear.
  const std::vector<GpuShadowSource> sources{source(5, true, 1), source(6, true, 2),
                                             source(7, false, 3)};
  struct Case {
    const char* name;
    std::optional<uint64_t> owner;
    std::vector<uint8_t> expected;
    const char* warning;
  };
  // A named owner rules out the CPU mask: owners 7 and 8 end with no mask at all, although the CPU
  // bytes are there.
  const Case cases[] = {
      {"no owner: the CPU mask", std::nullopt, {9, 9, 9, 9}, nullptr},
      {"first matching back-end", 6, {2, 2, 2, 2}, nullptr},
      {"no matching owner", 8, {}, "warning: GPU shadow fallback has no matching owner"},
      {"read-back fails", 7, {}, "warning: GPU shadow fallback readback failed: device lost"},
  };
  for (const Case& c : cases) {
    PresentationEffects effects;
    effects.shadow_mask = &cpu_mask;
    effects.shadow_owner = c.owner;
    // The returned span owns no bytes, so the buffer for read-backs is declared outside the loop
    // and outlives each span.
    std::vector<uint8_t> scratch;
    // The caller holds this flag across the three frames, which is how three failures come to one
    // line. Each case begins with a fresh flag.
    bool warned = false;
    diagnostics::ScopedCapture capture;
    for (int frame = 0; frame < 3; ++frame) {
      const std::span<const uint8_t> mask = resolve_shadow_mask(effects, sources, scratch, warned);
      EXPECT_EQ(std::vector<uint8_t>(mask.begin(), mask.end()), c.expected) << c.name;
    }
    if (c.warning == nullptr) {
      EXPECT_TRUE(capture.lines().empty()) << c.name;
    } else {
      EXPECT_EQ(capture.lines(), std::vector<std::string>{c.warning}) << c.name;
    }
  }
}

}  // namespace
}  // namespace zorvane::app
