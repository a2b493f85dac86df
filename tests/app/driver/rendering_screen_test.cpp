// The "RENDERING..." screen of preview and editor runs: white text on black, from line 108,
// centred on canvases of every width.
#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "app/driver/rendering_screen.h"
#include "render/text/scaled_text_renderer.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

// Scans the canvas for text pixels, keeps their outermost columns and top row, and checks those
// bounds. The width 398 halves to 199, so an odd centre column is tried too.
TEST(RenderingScreen, TheTextIsCentredFromLine108InColourOne) {
  const testing::DemoEdition edition = testing::demo_edition(false);
  const render::ScaledTextRenderer text(edition.rom, edition.symbols);
  for (const uint32_t width : {256u, 320u, 398u}) {
    SCOPED_TRACE(width);
    const render::Framebuffer frame = draw_rendering_screen(text, width);
    ASSERT_EQ(frame.logical_width(), width);
    ASSERT_EQ(frame.logical_height(), 224u);
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX;
    for (uint32_t y = 0; y < 224; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        // The loops run over the logical size, but a row starts at a multiple of frame.width.
        const uint8_t index = frame.pixels[y * frame.width + x];
        if (index == 0) continue;
        EXPECT_EQ(index, 1) << "at " << x << "," << y;
        left = std::min(left, static_cast<int32_t>(x));
        right = std::max(right, static_cast<int32_t>(x));
        top = std::min(top, static_cast<int32_t>(y));
      }
    }
    // With no pixel set, right is still -1. The test must stop here then, since top would still be
    // INT32_MAX and would pass the next check.
    ASSERT_GE(right, 0) << "nothing drawn";
    EXPECT_GE(top, kRenderingTextY);
    // Centred to within a glyph's blank column on either side.
    const int32_t centre = static_cast<int32_t>(width / 2);
    // At width 256, ink from column 100 to 155 gives (100 + 155 + 1) / 2 = 128, exactly the
    // centre.
    EXPECT_LE(std::abs((left + right + 1) / 2 - centre), 4) << left << ".." << right;
  }
}

// The entries above 1 are opaque black as well, so a pixel with such an index would look like
// background.
TEST(RenderingScreen, ThePaletteIsBlackWithWhiteAtOne) {
  const auto palette = rendering_screen_palette();
  EXPECT_EQ(palette[0], (render::Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(palette[1], (render::Rgba8{255, 255, 255, 255}));
  EXPECT_TRUE(std::all_of(palette.begin() + 2, palette.end(), [](render::Rgba8 c) {
    return c == render::Rgba8{0, 0, 0, 255};
  }));
}

}  // namespace
}  // namespace zorvane::app
