/*
 * Turns the planet's picture into a bit mask and the planet record into a spotlight for the
 * window. The mask is made by drawing layer 1 into a frame the size of the box and testing its
 * pixels; the spotlight takes whatever mask the record holds and uses it only when the record
 * marks it valid.
 */
#include "app/driver/frame/planet_spotlight.h"

#include "render/scene/recording_background_renderer.h"
#include "render/software/framebuffer.h"

namespace zorvane::app {

std::array<uint32_t, 32> planet_marker_mask(const simulation::TaviPpuState& ppu,
                                            const std::array<int16_t, 4>& planet_box,
                                            render::RecordingBackgroundRenderer& backgrounds) {
  // Layer 1 scrolled so that the box's corner lands on the small frame's origin.
  simulation::TaviPpuState moved = ppu;
  // Only the local copy is scrolled, so the caller's picture state stays as it was.
  moved.bg1_hofs = static_cast<int16_t>(moved.bg1_hofs + planet_box[0]);
  moved.bg1_vofs = static_cast<int16_t>(moved.bg1_vofs + planet_box[1]);
  render::Framebuffer picture(kPlanetMarkerSize, kPlanetMarkerSize, 1);
  backgrounds.draw_bg1(moved, picture, render::TilePriorityPass::kBoth, 0, false, 0, false);
  // 30 of the 32 rows are filled and the last two stay 0. The leftmost pixel is bit 0, so a row
  // with only pixels 0 and 2 set gives 5.
  std::array<uint32_t, 32> mask{};
  for (uint32_t row = 0; row < kPlanetMarkerSize; ++row) {
    for (uint32_t column = 0; column < kPlanetMarkerSize; ++column) {
      if (picture.pixels[row * kPlanetMarkerSize + column] != 0) mask[row] |= 1u << column;
    }
  }
  return mask;
}

Spotlight planet_spotlight(const simulation::PlanetPresentationState& planet, int32_t game_left) {
  // Only x moves, as the game area is offset sideways; the y values and the mask pass through
  // unchanged.
  const auto shift = [game_left](int16_t x) { return static_cast<int16_t>(x + game_left); };
  return {.active = planet.zoomed,
          .level = planet.fade_level,
          .x0 = shift(planet.planet_box[0]),
          .y0 = planet.planet_box[1],
          .x1 = shift(planet.planet_box[2]),
          .y1 = planet.planet_box[3],
          .masked = planet.mask_valid,
          .mask = planet.planet_mask};
}

}  // namespace zorvane::app
