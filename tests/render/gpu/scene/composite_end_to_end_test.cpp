// A whole frame the way the GPU road composes it: a console background layer as a resident
// background raster, a model in the scene raster, and a HUD in the CPU layer over both. It must
// equal the software road's frame for the same layers (the layers composed in painter's order,
// then expanded to RGBA): indices, tags and colours exactly.
#include <gtest/gtest.h>

#include "render/layers/background_renderer.h"
#include "render/post/rgba_expansion.h"
#include "render/software/software_renderer.h"
#include "tests/render/gpu/scene/composite_kit.h"
#include "tests/support/model_kit.h"
#include "tests/support/ppu_kit.h"

namespace zorvane::render::testing {
namespace {

using zorvane::testing::GpuDeviceTest;

constexpr uint32_t kFrameWidth = 64;  // logical
constexpr uint32_t kFrameHeight = 48;
constexpr uint16_t kMapBase = 0x0400;
constexpr uint16_t kCharBase = 0x1000;

// Layer 3 on screen in mode 1: a map of patterned 2bpp tiles, some entries empty.
simulation::TaviPpuState layer3_state() {
  using namespace ::zorvane::testing;
  simulation::TaviPpuState state;
  state.bg_mode = 1;
  state.main_screen_layers = 0x04;
  state.bg3_map_base = kMapBase;
  state.bg3_char_base = kCharBase;
  fill_distinct_palette(state);
  for (uint32_t tile = 1; tile <= 6; ++tile) {
    write_tile(state, kCharBase * 2 + tile * 16, pattern_tile(tile * 11, 4), 2);
  }
  for (uint32_t ty = 0; ty < 32; ++ty) {
    for (uint32_t tx = 0; tx < 32; ++tx) {
      const uint32_t tile = (tx * 5 + ty * 3) % 7;  // 0 leaves the entry empty
      write_map_entry(state, {kMapBase, 0}, tx, ty, map_entry(tile, (tx + ty) % 8));
    }
  }
  return state;
}

// A raster's words from a framebuffer drawn on the CPU: index, tag or dither pair.
RasterPlanes raster_of(const Framebuffer& frame, bool drawn_everywhere) {
  RasterPlanes raster;
  raster.width = frame.width;
  raster.height = frame.height;
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    uint32_t word = frame.pixels[i];
    const uint16_t pair = frame.dither_pairs.empty() ? 0 : frame.dither_pairs[i];
    if ((pair & kDitherPair) != 0 && frame.layer_tags[i] == 0) {
      word |= uint32_t(pair & 0xFF) << 8 | 1U << 31;
    } else {
      word |= uint32_t{frame.layer_tags[i]} << 8;
    }
    if (drawn_everywhere) word |= 1U << 26;
    raster.words.push_back(word);
  }
  return raster;
}

class CompositeEndToEnd : public GpuDeviceTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CompositeEndToEnd, EqualsTheSoftwareRoad) {
  const uint32_t scale = GetParam();
  const std::vector<Rgba8> palette = distinct_palette();

  Framebuffer background(kFrameWidth, kFrameHeight, scale);
  background.enable_layer_tags(true);
  {
    const ScopedPixelLayer layer(background, PixelLayer::Background);
    BackgroundRenderer().draw_bg3(layer3_state(), background, TilePriorityPass::kBoth, 0, true);
  }
  ASSERT_GT(painted(background), kFrameWidth * kFrameHeight / 3);

  Framebuffer scene(kFrameWidth, kFrameHeight, scale);
  scene.enable_layer_tags(true);
  if (scale > 1) scene.enable_dither_pairs(true);
  assets::Shape square = flat_shape({{-14, -10, 0}, {-14, 12, 0}, {16, 12, 0}, {16, -10, 0}});
  square.faces = {face({0, 1, 2, 3}, 3)};
  RenderSettings settings;
  settings.scale = scale;
  SoftwareRenderer(settings).draw(square, front_pose(256, 30, 22), scene, false);
  ASSERT_GT(painted(scene), 100U);

  Framebuffer hud(kFrameWidth, kFrameHeight, scale);
  hud.enable_layer_tags(true);
  hud.begin_write_coverage();
  const std::vector<uint8_t> glyph = {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x00, 0xFF};
  hud.glyph8(22, 16, glyph, 201, 12);
  hud.set_solid_indexed_row(0, 44, kFrameWidth, 202);

  // The software road.
  Framebuffer frame = background;
  composite_transparent_layer(scene, frame, {});
  composite_transparent_layer(hud, frame, {});
  std::vector<uint8_t> software_rgba;
  expand_rgba(frame, software_rgba, palette);

  // The GPU road.
  CompositeCase composite;
  composite.scene = raster_of(scene, false);
  composite.source_scale = scale;
  composite.cpu_layer = hud;
  composite.coverage = hud.coverage;
  composite.palette = palette;
  BackgroundPlanes resident;
  resident.raster = raster_of(background, true);
  composite.background = resident;
  const CompositeResult result = compose_on_gpu(device(), shared_compositor(), composite);
  ASSERT_EQ(result.words.size(), frame.pixels.size());
  size_t differing = 0;
  for (size_t i = 0; i < frame.pixels.size() && differing < 5; ++i) {
    const uint32_t word = result.words[i];
    const bool same =
        (word & 0xFF) == frame.pixels[i] && ((word >> 8) & 0xFF) == frame.layer_tags[i];
    if (!same) {
      ++differing;
      ADD_FAILURE() << "pixel (" << i % frame.width << ", " << i / frame.width << "): word 0x"
                    << std::hex << word << ", software index " << std::dec << +frame.pixels[i]
                    << " tag " << +frame.layer_tags[i];
    }
  }
  EXPECT_EQ(result.rgba, software_rgba);
}

INSTANTIATE_TEST_SUITE_P(Scales, CompositeEndToEnd, ::testing::Values(1U, 2U));

}  // namespace
}  // namespace zorvane::render::testing
