/*
 * Decides whether the cockpit guide shows, at what roll and in which colour, and passes that to
 * the software renderer. An empty roll ends the draw before the HUD layer is touched.
 */
#include "app/driver/frame/cockpit_hud.h"

#include "render/software/software_renderer.h"
#include "timing/transform_interpolation.h"

namespace zorvane::app {

std::optional<double> cockpit_roll(const CockpitHudFrame& frame) {
  // Just the current tick's flag is tested, so the guide appears on the first cockpit tick even if
  // the previous one lacked the flag.
  if ((frame.current_roll & kCockpitViewFlag) == 0 || !frame.in_level) return std::nullopt;
  return timing::interpolate_cockpit_roll(frame.previous_roll, frame.current_roll, frame.alpha);
}

uint8_t cockpit_override_colour(uint32_t crosshair_colour) {
  return crosshair_colour >= 1 && crosshair_colour <= 7 ? kCockpitOverrideColour : uint8_t{0};
}

void draw_cockpit_overlay(const render::SoftwareRenderer& renderer,
                          const simulation::TrigTables& trig, const CockpitHudFrame& frame,
                          render::Framebuffer& hud_layer) {
  const std::optional<double> roll = cockpit_roll(frame);
  if (!roll) return;
  renderer.draw_cockpit_hud(trig, *roll, frame.hud_colour, frame.hud_flags, frame.message_left,
                            hud_layer, cockpit_override_colour(frame.crosshair_colour));
}

}  // namespace zorvane::app
