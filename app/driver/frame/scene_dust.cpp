/*
 * Decides which dots a frame draws and how far the dust is shifted, from the arguments alone.
 */
#include "app/driver/frame/scene_dust.h"

namespace zorvane::app {

using simulation::GameFlowState;

DotsDrawing choose_dots_drawing(GameFlowState flow, int8_t dots_mode, bool grid_lines) {
  if (flow == GameFlowState::kPlanetMapFirstEntry || flow == GameFlowState::kPlanetMap ||
      flow == GameFlowState::kContinueScreen) {
    return DotsDrawing::kNothing;
  }
  // The sign alone matters: -1 and -5 both give dust.
  if (dots_mode < 0) return DotsDrawing::kDust;
  if (dots_mode == 0) return DotsDrawing::kNothing;
  return grid_lines ? DotsDrawing::kGridLines : DotsDrawing::kGridLattice;
}

DustOffset dust_offset(const DustOffsetInputs& in) {
  if (in.flow != GameFlowState::kControlsTestFlight && in.flow != GameFlowState::kControlsMenu) {
    return {};
  }
  // With vanish_y 96 and a scene 224 high, a 224-line viewport gives 96 + 16 - 112 = 0.
  const int32_t top = in.viewport_height == 224 ? 16 : 0;
  return {in.vanish_x + in.message_left - static_cast<int32_t>(in.scene_width / 2),
          in.vanish_y + top - static_cast<int32_t>(in.scene_height / 2)};
}

}  // namespace zorvane::app
