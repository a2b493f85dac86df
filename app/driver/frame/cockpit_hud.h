// The cockpit view's guide lines in the HUD layer: drawn while the ship is flown from the
// cockpit in a level, turned by the roll blended between the last two ticks.
#pragma once

#include <cstdint>
#include <optional>

namespace zorvane::render {
class Framebuffer;
class SoftwareRenderer;
}  // namespace zorvane::render
namespace zorvane::simulation {
class TrigTables;
}

namespace zorvane::app {

// "HUDROT" carries the cockpit flag in bit 15 and the roll (1/256 turn) in its low byte.
inline constexpr uint16_t kCockpitViewFlag = 0x8000;
// The guide's colour when the player chose a crosshair colour other than the default green.
inline constexpr uint8_t kCockpitOverrideColour = 207;

struct CockpitHudFrame {
  uint16_t previous_roll = 0;  // "HUDROT" of the previous and the current tick
  uint16_t current_roll = 0;
  bool in_level = false;
  double alpha = 1.0;      // the frame's interpolation fraction
  uint8_t hud_colour = 0;  // "M_HUDCOLOUR"
  uint8_t hud_flags = 0;   // "M_HUDFLAGS"
  int32_t message_left = 16;
  uint32_t crosshair_colour = 0;  // the CROSSHAIR_COLOUR setting
};

// The roll to draw the guide at; none when the current tick is not in the cockpit view or the
// frame is not in a level.
std::optional<double> cockpit_roll(const CockpitHudFrame& frame);

// 207 for the crosshair colours 1 to 7, else 0 (the cartridge's own HUD colour).
uint8_t cockpit_override_colour(uint32_t crosshair_colour);

void draw_cockpit_overlay(const render::SoftwareRenderer& renderer,
                          const simulation::TrigTables& trig, const CockpitHudFrame& frame,
                          render::Framebuffer& hud_layer);

}  // namespace zorvane::app
