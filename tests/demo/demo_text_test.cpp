// The demo cartridge's fonts, messages and portraits as the text renderer draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"
#include "tests/support/demo_editions.h"

namespace zorvane::testing {
namespace {

size_t coloured(const render::Framebuffer& frame) {
  return static_cast<size_t>(
      std::count_if(frame.pixels.begin(), frame.pixels.end(), [](uint8_t p) { return p != 0; }));
}

TEST(DemoText, TheRendererDrawsTheCartridgesFontMessagesAndPortraits) {
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  for (const DemoEdition& edition : {retail_edition(build), ov_edition(build)}) {
    SCOPED_TRACE(edition.name);
    const render::ScaledTextRenderer text(edition.rom, edition.symbols);

    // The menu font: six pixels a letter, the letters drawn.
    EXPECT_EQ(text.measure_ascii("ZORVANE"), 7U * 6U);
    render::Framebuffer menu(256, 224, 1);
    text.draw_ascii("ZORVANE", 10, 10, menu, 1, 0);
    EXPECT_GT(coloured(menu), 7U * 8U);

    // A radio call, from the message table, in its colour.
    const uint32_t table = edition.symbols.find("MESSAGES").front();
    const uint32_t call = (table & 0xFF0000) | (edition.rom.read16(table) + 2U);
    render::Framebuffer radio(256, 224, 1);
    text.draw_game_text(call, 8, 180, radio, 0x40, std::nullopt, 248, 256);
    EXPECT_GT(coloured(radio), 100U);
    const uint8_t colour = edition.rom.read8(call) & 15;
    EXPECT_TRUE(std::all_of(radio.pixels.begin(), radio.pixels.end(),
                            [&](uint8_t p) { return p == 0 || p == 0x40 + colour; }));

    // A portrait: opaque, 32 by 40, in several colours.
    render::Framebuffer face(64, 64, 1);
    text.draw_face(1, 0, 0, face, 0x10, false);
    std::set<uint8_t> colours;
    for (uint32_t y = 0; y < 40; ++y) {
      for (uint32_t x = 0; x < 32; ++x) colours.insert(face.pixels[y * 64 + x]);
    }
    EXPECT_GE(colours.size(), 4U);
  }
}

}  // namespace
}  // namespace zorvane::testing
