// The stereo overlay drawn by SDL's software renderer: interlaced rows by target row parity, the
// red/cyan anaglyph adding up, the textures' settings restored, and the refused inputs.
#include "render/gpu/scene/stereo_overlay.h"

#include <SDL3/SDL_render.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::render {
namespace {

// Larger than the 4 x 4 eye textures, so the overlay has to stretch them. Each texture has one
// colour, so stretching leaves every pixel predictable.
constexpr int kOverlayTestWidth = 8;
constexpr int kOverlayTestHeight = 16;

// A black software target with two one-colour eye textures.
struct OverlayTarget {
  // Members are initialised in the order they are declared. The renderer needs the surface and the
  // textures need the renderer, so this order must stay.
  SDL_Surface* surface =
      SDL_CreateSurface(kOverlayTestWidth, kOverlayTestHeight, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* left = eye_texture(SDL_Color{200, 100, 50, 255});
  SDL_Texture* right = eye_texture(SDL_Color{20, 80, 160, 255});

  OverlayTarget() {
    // The draw colour stays set on the renderer, and a later SDL_RenderClear in a test relies on
    // it for black.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  ~OverlayTarget() {
    // Destroying a renderer also destroys its textures in SDL3, so they go first, and the surface
    // the renderer draws into goes last.
    SDL_DestroyTexture(left);
    SDL_DestroyTexture(right);
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  // A copy would destroy the same SDL objects a second time.
  OverlayTarget(const OverlayTarget&) = delete;
  OverlayTarget& operator=(const OverlayTarget&) = delete;

  SDL_Texture* eye_texture(SDL_Color colour) const {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 4, 4);
    const std::vector<SDL_Color> texels(16, colour);
    // The pitch is 4 texels of 4 bytes, 16 bytes a row.
    if (texture != nullptr) SDL_UpdateTexture(texture, nullptr, texels.data(), 4 * 4);
    return texture;
  }

  bool draw(StereoOutput format, std::optional<std::array<float, 4>> rect = std::nullopt) {
    // Passing no rectangle makes the overlay cover the whole target.
    return render_stereo_overlay(renderer, left, right, format, kOverlayTestWidth,
                                 kOverlayTestHeight, rect);
  }

  SDL_Color at(int x, int y) const {
    // SDL queues its drawing, so without the flush the surface could still show the pixels from
    // before the last draw.
    SDL_FlushRenderer(renderer);
    SDL_Color c{};
    SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
};

constexpr SDL_Color kOverlayBlack{0, 0, 0, 255};
// These two repeat the colours given to the eye textures above and must be changed along with
// them.
constexpr SDL_Color kOverlayLeft{200, 100, 50, 255};
constexpr SDL_Color kOverlayRight{20, 80, 160, 255};

std::string overlay_colour_text(SDL_Color c) {
  // std::to_string prints the 8-bit channels as numbers, where a stream would print them as
  // characters.
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Every column of each row shows `expected(row)`; the first difference is reported.
template <typename Expected>
void expect_overlay_rows(const OverlayTarget& target, Expected expected) {
  for (int y = 0; y < kOverlayTestHeight; ++y) {
    // Asked once per row, as the expected picture does not vary along x. Alpha takes no part in
    // the comparison.
    const SDL_Color want = expected(y);
    for (int x = 0; x < kOverlayTestWidth; ++x) {
      const SDL_Color got = target.at(x, y);
      if (got.r != want.r || got.g != want.g || got.b != want.b) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << overlay_colour_text(got)
                      << ", expected " << overlay_colour_text(want);
        // Stops at the first wrong pixel, so a broken picture gives one message and not up to 8 *
        // 16 = 128.
        return;
      }
    }
  }
}

TEST(StereoOverlay, InterlacedRowsFollowTheTargetRowParity) {
  OverlayTarget target;
  ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
  // Format 5 from y = 3: the strip of row 3 goes to the right eye, rows 4, 6, 8 ... to the left.
  ASSERT_TRUE(target.draw(StereoOutput::interlaced_left_right,
                          std::array<float, 4>{0, 3, kOverlayTestWidth, 10}));
  // The rectangle starts at 3 and is 10 high, so it covers rows 3 to 12. Row 3 is its first row
  // and still goes to the right eye: parity is counted from the top of the target, not of the
  // rectangle.
  expect_overlay_rows(target, [](int y) {
    if (y < 3 || y >= 13) return kOverlayBlack;
    return y % 2 == 0 ? kOverlayLeft : kOverlayRight;
  });

  OverlayTarget swapped;
  ASSERT_TRUE(swapped.draw(StereoOutput::interlaced_right_left));
  expect_overlay_rows(swapped, [](int y) { return y % 2 == 0 ? kOverlayRight : kOverlayLeft; });
}

TEST(StereoOverlay, AnaglyphAddsTheRedLeftAndCyanRightEyes) {
  OverlayTarget target;
  ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
  ASSERT_TRUE(target.draw(StereoOutput::anaglyph_red_cyan));
  // Red 200 comes from the left eye, green 80 and blue 160 from the right. The left eye's 100 and
  // 50 and the right eye's 20 must leave no trace, and since the eyes differ in every channel a
  // leak would show.
  expect_overlay_rows(target, [](int) { return SDL_Color{200, 80, 160, 255}; });
}

TEST(StereoOverlay, RestoresEachTexturesSettings) {
  OverlayTarget target;
  ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
  // The two textures get different blend modes and modulations, so settings restored to the wrong
  // eye would be noticed. The fractions are exact in binary, which allows the plain equality check
  // below.
  const struct {
    SDL_Texture* texture;
    SDL_BlendMode blend;
    SDL_ScaleMode scale;
    std::array<float, 4> modulation;
  } settings[] = {
      {target.left, SDL_BLENDMODE_BLEND, SDL_SCALEMODE_NEAREST, {0.5F, 0.25F, 1.0F, 0.75F}},
      {target.right, SDL_BLENDMODE_MOD, SDL_SCALEMODE_NEAREST, {1.0F, 0.125F, 0.0F, 0.5F}},
  };
  for (const auto& s : settings) {
    ASSERT_TRUE(SDL_SetTextureBlendMode(s.texture, s.blend));
    ASSERT_TRUE(SDL_SetTextureScaleMode(s.texture, s.scale));
    ASSERT_TRUE(
        SDL_SetTextureColorModFloat(s.texture, s.modulation[0], s.modulation[1], s.modulation[2]));
    ASSERT_TRUE(SDL_SetTextureAlphaModFloat(s.texture, s.modulation[3]));
  }
  // The anaglyph has no row pattern, so its even and odd colours are the same.
  const struct {
    StereoOutput format;
    SDL_Color even;
    SDL_Color odd;
  } formats[] = {
      {StereoOutput::interlaced_left_right, kOverlayLeft, kOverlayRight},
      {StereoOutput::interlaced_right_left, kOverlayRight, kOverlayLeft},
      {StereoOutput::anaglyph_red_cyan, SDL_Color{200, 80, 160, 255}, SDL_Color{200, 80, 160, 255}},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(static_cast<int>(f.format));
    // The anaglyph adds colours together, so what the previous format drew has to be cleared away
    // first.
    ASSERT_TRUE(SDL_RenderClear(target.renderer));
    ASSERT_TRUE(target.draw(f.format));
    // Read back after each draw and not just at the end, so a format that fails to restore is
    // named by the trace. A left modulation of 0.5 leaking into the drawing would turn red 200
    // into about 100.
    for (const auto& s : settings) {
      SDL_BlendMode blend{};
      SDL_ScaleMode scale{};
      std::array<float, 4> modulation{};
      ASSERT_TRUE(SDL_GetTextureBlendMode(s.texture, &blend));
      ASSERT_TRUE(SDL_GetTextureScaleMode(s.texture, &scale));
      ASSERT_TRUE(
          SDL_GetTextureColorModFloat(s.texture, &modulation[0], &modulation[1], &modulation[2]));
      ASSERT_TRUE(SDL_GetTextureAlphaModFloat(s.texture, &modulation[3]));
      EXPECT_EQ(blend, s.blend);
      EXPECT_EQ(scale, s.scale);
      EXPECT_EQ(modulation, s.modulation);
    }
    // The saved settings take no part in the drawing: the eyes keep their plain colours.
    expect_overlay_rows(target, [&](int y) { return y % 2 == 0 ? f.even : f.odd; });
  }
}

TEST(StereoOverlay, RefusesWhatItCannotDraw) {
  OverlayTarget target;
  ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Takes the handles and the size as arguments, because OverlayTarget::draw passes only its own
  // and could not produce the null, shared or badly sized cases.
  const auto draw = [&](void* renderer, void* left, void* right, StereoOutput format,
                        uint32_t width, uint32_t height, std::optional<std::array<float, 4>> rect) {
    return render_stereo_overlay(renderer, left, right, format, width, height, rect);
  };
  const auto interlaced = StereoOutput::interlaced_left_right;
  // All the draws run while this array is being built, and the loop below only reports them. The
  // last two rectangles just overshoot: 1 + 8 = 9 is past width 8, and 8 + 8.5 = 16.5 is past
  // height 16.
  const struct {
    const char* name;
    bool drawn;
  } refused[] = {
      {"no renderer", draw(nullptr, target.left, target.right, interlaced, 8, 16, std::nullopt)},
      {"no left eye",
       draw(target.renderer, nullptr, target.right, interlaced, 8, 16, std::nullopt)},
      {"one texture for both eyes",
       draw(target.renderer, target.left, target.left, interlaced, 8, 16, std::nullopt)},
      {"width 0",
       draw(target.renderer, target.left, target.right, interlaced, 0, 16, std::nullopt)},
      {"height 32768",
       draw(target.renderer, target.left, target.right, interlaced, 8, 32768, std::nullopt)},
      {"a packed format", target.draw(StereoOutput::full_side_by_side)},
      {"mono", target.draw(StereoOutput::off)},
      {"past the last format", target.draw(static_cast<StereoOutput>(10))},
      {"NaN rectangle", target.draw(interlaced, std::array<float, 4>{0, nan, 8, 4})},
      {"negative x", target.draw(interlaced, std::array<float, 4>{-1, 0, 4, 4})},
      {"zero height", target.draw(interlaced, std::array<float, 4>{0, 0, 8, 0})},
      {"past the right edge", target.draw(interlaced, std::array<float, 4>{1, 0, 8, 4})},
      {"past the bottom", target.draw(interlaced, std::array<float, 4>{0, 8, 8, 8.5F})},
  };
  for (const auto& r : refused) EXPECT_FALSE(r.drawn) << r.name;
  // A refusal must come before any drawing. One eye or a few rows drawn by any of these calls
  // would show against the black left by the constructor.
  expect_overlay_rows(target, [](int) { return kOverlayBlack; });
}

}  // namespace
}  // namespace zorvane::render
