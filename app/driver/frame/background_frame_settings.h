// The per-frame options of the driver's background renderer: which special backgrounds show and
// which layer-2 rows form a surface band. Written every frame from the flow state and the current
// background, so nothing carries over from the previous frame.
#pragma once

#include <array>
#include <cstdint>

#include "simulation/game/game_flow.h"

namespace zorvane::render {
class RecordingBackgroundRenderer;
}

namespace zorvane::app {

// The current background, each true when it is the named one (a missing name is never shown).
// The retail run binds "BG_1_5", "BG_2_5", "BG_3_6" and "BG_2_2" only; an OV run leaves them 0.
struct ShownBackground {
  bool credits = false;  // "BG_CRED"
  bool bg_3_5 = false;
  bool bg_1_4 = false;
  bool bg_1_14 = false;
  bool bg_2_2 = false;
  bool bg_2_5 = false;
  bool bg_3_6 = false;
  bool bg_1_5 = false;
};

struct BackgroundFrameInputs {
  simulation::GameFlowState flow = simulation::GameFlowState::kPregameMenu;
  bool ov = false;
  bool environment_sky = false;  // ENVIRONMENT_3
  bool shadowless_background = false;
  ShownBackground shown{};
};

struct BackgroundFrameSettings {
  bool credits = false;
  bool game_over = false;
  bool menu_tag = false;          // layer 2 is tagged as background
  bool menu_environment = false;  // the enhanced menu over its backdrop
  uint32_t bg2_value = 0;
  bool bg2_shadow = false;
  std::array<uint32_t, 2> bg2_pair{};
  bool operator==(const BackgroundFrameSettings&) const = default;
};

BackgroundFrameSettings background_frame_settings(const BackgroundFrameInputs& in);

// Hands the settings to the renderer's options of every draw, in the renderer's field order.
void apply_background_frame_settings(const BackgroundFrameSettings& settings,
                                     render::RecordingBackgroundRenderer& renderer);

}  // namespace zorvane::app
