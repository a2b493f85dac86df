/*
 * Draws one background layer by two roads into pictures of the same form, so that tests can
 * compare them pixel by pixel. A synthetic state goes either through a scene recording replayed in
 * software or through the shared GPU pass, whose output is submitted, waited for and read back.
 * Both roads take the same state, settings, frame size and scale.
 */
#include "tests/render/gpu/geometry/background_kit.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/scene/scene_recording.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/ppu_kit.h"

namespace zorvane::render::testing {

namespace {

constexpr uint16_t kTileMapBase = 0x0000;
constexpr uint16_t kTileCharBase = 0x2000;

}  // namespace

GpuBackground& background_pass() {
  // Built on first use and then shared, so status() tells of the latest enqueue by any test.
  static GpuBackground pass;
  return pass;
}

simulation::TaviPpuState tile_layer_state(uint32_t layer, uint8_t mode, uint8_t map_size,
                                          bool large_tiles, uint32_t seed) {
  simulation::TaviPpuState s;
  s.bg_mode = mode;
  s.main_screen_layers = layer == 1 ? 0x01 : 0x04;
  // A tile takes 8 * bits bytes, so at 4 bits tile 1 starts 32 bytes past the base. The base
  // counts in words and is doubled for write_tile.
  const uint32_t bits = layer == 3 ? 2 : (mode == 3 ? 8 : 4);
  zorvane::testing::fill_distinct_palette(s);
  for (uint32_t tile = 1; tile <= 48; ++tile) {
    zorvane::testing::write_tile(s, kTileCharBase * 2 + tile * 8 * bits,
                                 zorvane::testing::pattern_tile(tile * 5 + seed, 1U << bits), bits);
  }
  if (layer == 1) {
    s.bg1_map_base = kTileMapBase, s.bg1_char_base = kTileCharBase, s.bg1_map_size = map_size;
    s.bg1_large_tiles = large_tiles, s.bg1_hofs = 13, s.bg1_vofs = -7;
  } else {
    s.bg3_map_base = kTileMapBase, s.bg3_char_base = kTileCharBase, s.bg3_map_size = map_size;
    s.bg3_large_tiles = large_tiles, s.bg3_hofs = -300, s.bg3_vofs = 21;
  }
  zorvane::testing::fill_pattern_map(s, {kTileMapBase, map_size}, seed);
  return s;
}

Picture software_layer(const simulation::TaviPpuState& state, const GpuBackgroundSettings& settings,
                       uint32_t width, uint32_t height, uint32_t scale) {
  Picture picture = blank_picture(width, height, scale);
  GpuSceneRecording recording;
  recording.reset(width, height);
  recording.draws.push_back(
      GpuBackgroundDraw{std::make_shared<const simulation::TaviPpuState>(state), settings, scale});
  recording.replay(picture.frame, nullptr);
  return picture;
}

Picture gpu_layer(const simulation::TaviPpuState& state, const GpuBackgroundSettings& settings,
                  uint32_t width, uint32_t height, uint32_t scale, GpuRasterOutput* output) {
  SDL_GPUDevice* device = zorvane::testing::shared_gpu_device();
  GpuRasterOutput drawn;
  submit_and_wait(device, [&](SDL_GPUCommandBuffer* commands) {
    drawn = background_pass().enqueue(device, commands, state, width, height, scale, settings);
  });
  // Handed over before the null check, so the caller sees a failed result too.
  if (output != nullptr) *output = drawn;
  // A failed draw is recorded without stopping the test, and the blank picture gives the caller
  // something of the right size to compare.
  if (drawn.pixels == nullptr) {
    ADD_FAILURE() << "no background output: " << background_pass().status();
    return blank_picture(width, height, scale);
  }
  return read_output(device, drawn, scale);
}

}  // namespace zorvane::render::testing
