// The demo cartridge's scaled font: text the game places in the scene draws real letters.
#include <gtest/gtest.h>

#include <bit>

#include "assets/symbol_map.h"
#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

render::RenderPose at_depth(double z) {
  render::RenderPose pose{};
  pose.z = z;
  return pose;
}

// Both editions: "WARNING!" in the scaled font, each 5 by 7 pixel doubled into a 16 by 16 cell.
TEST(DemoProjectedText, TheScaledFontDrawsTheWarning) {
  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "OV" : "retail");
    const testing::DemoEdition edition = testing::demo_edition(ov);
    const render::ScaledTextRenderer text(edition.rom, edition.symbols);
    const auto warning = edition.symbols.first("SCALEDWARNING", assets::SymbolSpace::kRom);
    ASSERT_TRUE(warning.has_value());
    const auto id = static_cast<uint16_t>(*warning);

    const auto frame = text.prepare_projected(id, 3, -95, at_depth(256), 112);
    ASSERT_EQ(frame.cells.size(), 8U);
    // 'W': its first glyph row %10001 doubled and centred, on cell rows 1 and 2.
    EXPECT_EQ(frame.cells[0][0], 0);
    EXPECT_EQ(frame.cells[0][1], 0b0001100000011000);
    EXPECT_EQ(frame.cells[0][2], 0b0001100000011000);
    // 'A': the apex of the letter.
    EXPECT_EQ(frame.cells[1][1], 0b0000000110000000);

    // Size 32 at depth 256: a cell is 32 pixels, each font pixel 2 by 2.
    size_t font_pixels = 0;
    for (const auto& cell : frame.cells) {
      for (const uint16_t row : cell) font_pixels += static_cast<size_t>(std::popcount(row));
    }
    EXPECT_GT(font_pixels, 8U * 20);
    render::Framebuffer target(256, 224, 1);
    render::ScaledTextRenderer::draw_projected(frame, target);
    size_t drawn = 0;
    for (const uint8_t p : target.pixels) drawn += p == 115 ? 1 : 0;
    EXPECT_EQ(drawn, 4 * font_pixels);
  }
}

}  // namespace
}  // namespace zorvane::app
