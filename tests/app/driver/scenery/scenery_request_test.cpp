/*
 * Checks how cartridge bytes, option bytes and picture-unit state become one frame's backdrop
 * request. The palette tests read a synthetic image through banked addresses, and the option and
 * scroll tests pin how raw inputs are decoded. The last two tests pass a whole frame to
 * SceneryRequest::fill with a picture provider that yields damaged or empty bytes, then look at
 * the effects and the log. A request remembers that it has warned, so the number of fills on one
 * object matters to the expected log.
 */
#include "app/driver/scenery/scenery_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Two 32 KiB banks; byte i of the image holds i & 0xFF.
assets::RomImage two_bank_rom() {
  std::vector<uint8_t> bytes(0x10000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  return assets::RomImage(std::move(bytes));
}

TEST(ReferencePalette, OnlyCartridgeAddressesWithTheWholePaletteInside) {
  const assets::RomImage rom = two_bank_rom();
  struct Case {
    const char* name;
    uint32_t address;
    bool read;
  };
  // Reading 0x01FF20 and refusing 0x00FF21 fixes the palette at 224 bytes: 0xFF20 + 0xE0 ends
  // exactly at the bank end, and one byte later overruns it. Bank 1 follows bank 0 in the image,
  // so it is the bank end that refuses 0x00FF21. Address 0x028000 maps to offset 0x10000, the
  // first byte past the image.
  const Case cases[] = {
      {.name = "bank 0 cartridge window", .address = 0x008000, .read = true},
      {.name = "bank 1, last palette that fits the bank", .address = 0x01FF20, .read = true},
      {.name = "fast mirror of bank 1", .address = 0x818000, .read = true},
      {.name = "low half is RAM", .address = 0x001000, .read = false},
      {.name = "work RAM bank $7E", .address = 0x7E8000, .read = false},
      {.name = "work RAM bank $7F", .address = 0x7FC000, .read = false},
      {.name = "runs across the bank end", .address = 0x00FF21, .read = false},
      {.name = "past the image", .address = 0x028000, .read = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ReferencePalette> palette = reference_palette_at(rom, c.address);
    ASSERT_EQ(palette.has_value(), c.read);
    if (c.read) {
      const uint32_t low = c.address & 0xFF;
      // Colours are little-endian words. Banks map in 32 KiB steps, so an address and its image
      // offset share the low byte: 0x01FF20 reads 0x20 and 0x21, which makes 0x2120.
      EXPECT_EQ((*palette)[0], static_cast<uint16_t>(low | ((low + 1) & 0xFF) << 8));
    }
  }
}

TEST(ReferencePalette, WorkRamIsRefusedWhereTheImageWouldHoldTheBank) {
  // 4 MiB: banks $7E and $7F would lie inside it as cartridge banks, so only the work-RAM rule
  // refuses them; $FE and $FF, the same offsets in the fast mirror, are the cartridge's.
  std::vector<uint8_t> bytes(0x400000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  const assets::RomImage rom(std::move(bytes));
  struct Case {
    uint32_t address;
    bool read;
  };
  // Each bank supplies 0x8000 bytes, so 0x7E8000 would land at offset 0x3F0000, inside the
  // 0x400000 bytes.
  const Case cases[] = {{.address = 0x7E8000, .read = false},
                        {.address = 0x7FC000, .read = false},
                        {.address = 0xFE8000, .read = true},
                        {.address = 0xFFC000, .read = true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(reference_palette_at(rom, c.address).has_value(), c.read);
  }
}

TEST(BackdropOptions, EnvironmentBytesInOrder) {
  // The first three bytes set the ground and the last three the sky; each group is a switch, then
  // a material or style, then a motion.
  const render::BackdropOptions o = backdrop_options({1, 3, 2, 0, 4, 1});
  EXPECT_TRUE(o.enhanced_ground);
  EXPECT_EQ(o.ground_material, 3u);
  EXPECT_EQ(o.ground_motion, 2u);
  EXPECT_FALSE(o.enhanced_sky);
  EXPECT_EQ(o.sky_style, 4u);
  EXPECT_EQ(o.sky_motion, 1u);
}

TEST(CelestialScrollPair, KeepsThePreviousTicksFit) {
  simulation::TaviPpuState ppu;
  ppu.bg2_hofs = 10;
  CelestialScrollPair pair;
  pair.update(1, ppu);
  EXPECT_EQ(pair.previous().centre_x, pair.current().centre_x);
  const float first = pair.current().centre_x;
  ppu.bg2_hofs = 50;
  pair.update(1, ppu);  // same tick: unchanged
  EXPECT_EQ(pair.current().centre_x, first);
  // Only now does tick 1's fit move to previous. The scroll of 50 ignored above is taken in, and
  // 50 - 10 gives the 40 expected.
  pair.update(2, ppu);
  EXPECT_EQ(pair.previous().centre_x, first);
  EXPECT_EQ(pair.current().centre_x, first + 40);
  // Later ticks: previous follows the tick before, never the run's first fit.
  ppu.bg2_hofs = 90;
  pair.update(3, ppu);
  EXPECT_EQ(pair.previous().centre_x, first + 40);
  EXPECT_EQ(pair.current().centre_x, first + 80);
  ppu.bg2_hofs = 130;
  pair.update(4, ppu);
  EXPECT_EQ(pair.previous().centre_x, first + 80);
  EXPECT_EQ(pair.current().centre_x, first + 120);
}

// The OV menu on screen 2 shows backdrop 7, whose picture here is damaged.
render::BackdropFrame menu_space_frame(const simulation::TaviPpuState& ppu) {
  render::BackdropFrame frame;
  frame.ov = true;
  frame.ov_menu = true;
  frame.menu_choice = 2;
  frame.ppu = &ppu;
  frame.options = backdrop_options({1, 0, 0, 1, 0, 0});
  return frame;
}

TEST(SceneryRequest, DamagedPictureGivesNoBackdropAndOneWarning) {
  const std::vector<uint8_t> damaged = {0x89, 'P', 'N', 'G', 0, 1, 2};
  SceneryRequest scenery(assets::SymbolMap::parse(""),
                         [&](int) { return std::span<const uint8_t>(damaged); });
  simulation::TaviPpuState ppu;
  ppu.bg_mode = 1;
  const std::array<render::Rgba8, 256> palette{};
  diagnostics::ScopedCapture capture;
  for (int frame = 0; frame < 3; ++frame) {
    render::EnvironmentEffects effects;
    // A gain other than 1 is planted so that the check below shows fill resetting it even when no
    // backdrop results.
    effects.gain = 0.25F;
    scenery.fill(menu_space_frame(ppu), palette, effects);
    EXPECT_EQ(effects.backdrop, nullptr);
    EXPECT_EQ(effects.gain, 1.0F);
  }
  EXPECT_TRUE(scenery.warned());
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_THAT(capture.lines()[0], HasSubstr("enhanced backdrop unavailable"));
}

// An empty span counts as a failure just like undecodable bytes: no backdrop, and one logged line
// for the one fill.
TEST(SceneryRequest, MissingPictureGivesNoBackdrop) {
  SceneryRequest scenery(assets::SymbolMap::parse(""),
                         [](int) { return std::span<const uint8_t>(); });
  simulation::TaviPpuState ppu;
  ppu.bg_mode = 1;
  diagnostics::ScopedCapture capture;
  render::EnvironmentEffects effects;
  scenery.fill(menu_space_frame(ppu), {}, effects);
  EXPECT_EQ(effects.backdrop, nullptr);
  EXPECT_EQ(capture.lines().size(), 1u);
}

}  // namespace
}  // namespace zorvane::app
