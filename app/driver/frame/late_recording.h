// The GPU road's late console layers: when composition starts recording them (the layers the
// console shows over the driver's own are then recorded into a holder of their own instead of
// being drawn into the canvas), and the layer draws that exist only as records.
#pragma once

#include <cstdint>

#include "render/software/framebuffer.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/game_flow.h"

namespace zorvane::render {
class RecordingBackgroundRenderer;
}

namespace zorvane::app {

struct LateRecordingInputs {
  bool scene_resident = false;
  bool gpu_recording = false;
  bool late_cartridge = false;  // ZORVANE_DISABLE_GPU_LATE_CARTRIDGE unset
  simulation::GameFlowState flow = simulation::GameFlowState::kLevel;
  bool gpu_background = false;
  bool hud_sprites = false;
  bool ov_hud_sprites = false;
  bool end_sequence_scene = false;
  bool isolated_layers = false;
  // After the driver's layers: what still goes over them.
  uint8_t bg_mode = 0;
  bool bg3_priority = false;
  bool main_screen_sprites = false;
  bool briefing = false;
};

// Late layers are recorded only over a resident, recorded scene, unless switched off.
bool late_recording_allowed(const LateRecordingInputs& in);
// Layer 1 goes over the enhanced HUD as a recorded layer instead of the ink layer.
bool record_layer1_late(const LateRecordingInputs& in);
// After the scene layer: the intro's deferred background, the HUD sprites, or layer 1 late.
bool late_layers_after_scene(const LateRecordingInputs& in);
// After the message layer: layer 3's priority tiles or the title, top sprites that nothing else
// takes, or the briefing texts.
bool late_layers_after_messages(const LateRecordingInputs& in);

// Layer 1 of both priorities recorded over the canvas, see-through where its colours are black
// and clipped by the mosaic, as the ink layer shows it on the software road.
void record_layer1(render::RecordingBackgroundRenderer& backgrounds,
                   const render::Framebuffer& canvas, int32_t game_left);

// The title's foreground as recorded layers: layer 2's high tiles, layer 1 and layer 3's high
// tiles, with the arguments the software title foreground draws them with.
void record_title_layers(render::RecordingBackgroundRenderer& backgrounds,
                         const simulation::TaviPpuState& ppu, int16_t scroll_x, int16_t scroll_y,
                         render::Framebuffer& canvas, int32_t game_left, bool title_flag);

}  // namespace zorvane::app
