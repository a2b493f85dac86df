// The frame's world effects for the window: the scene effects (shock rings, sparks, lights and
// the exhaust trail, kept by the tracker from frame to frame and projected to the screen), the
// depth focus on the player's ship, and the camera response (the view's shake when the shield
// drops and its kick when the player fires). The trackers live for the run; a new temporal key
// restarts the camera response.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "app/driver/frame/effect_traces.h"
#include "app/driver/frame/scene_effect_items.h"
#include "app/window/presentation_effects.h"
#include "render/presentation/camera_response.h"
#include "render/presentation/scene_fx_tracker.h"
#include "render/presentation/temporal_camera.h"
#include "simulation/game/game_flow.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct FrameValues;
struct PresentationSymbols;
struct VisibleObject;

// The intro, training, levels and the results screen, not the controls screen's preview: where
// the scene effects and the camera response can run.
bool world_effect_flow(simulation::GameFlowState flow, bool controls_preview);
// Scene effects run in those flows when either enhancement mask is on.
bool scene_fx_on(simulation::GameFlowState flow, bool controls_preview, uint32_t scene_enhancements,
                 uint32_t particle_enhancements);

// The frame's clock in seconds: the tick clock between the last two ticks (the current tick
// while paused), over 60.
double world_effect_time(uint64_t tick, double alpha, bool paused);

// World units per second squared that pull the particles down; none on the quiet backgrounds.
float scene_fx_gravity(uint16_t background, std::span<const uint16_t> quiet_backgrounds);

// One emitter per visible object that is exploding, a shot or the player's ship, or per object
// when the particle mask asks for hit bursts (bits 0-1).
void collect_scene_fx_emitters(const simulation::GameSimulation& game,
                               std::span<const VisibleObject> visible,
                               const std::unordered_set<uint16_t>& beam_shapes,
                               uint32_t particle_enhancements,
                               std::vector<render::SceneFxEmitter>& out);

// The camera for the temporal passes: its position and its Q15 orientation as a matrix that
// takes view-space vectors to world vectors.
render::TemporalCamera temporal_camera(const std::array<double, 3>& position,
                                       const simulation::MatrixQ15& view);

class WorldEffects {
 public:
  void fill(const simulation::GameSimulation& game, const FrameValues& values,
            std::span<const VisibleObject> visible, const PresentationSymbols& symbols,
            bool controls_preview, const EffectTraceFrame& trace, PresentationEffects& effects);

 private:
  void fill_scene_fx(const simulation::GameSimulation& game, const FrameValues& values,
                     std::span<const VisibleObject> visible, const PresentationSymbols& symbols,
                     double time, const EffectTraceFrame& trace, PresentationEffects& effects);
  void fill_camera_response(const simulation::GameSimulation& game,
                            const PresentationSymbols& symbols, bool on, double time,
                            const EffectTraceFrame& trace, PresentationEffects& effects);

  render::SceneFxTracker tracker_;
  SceneFxPayloadCheck payload_check_;
  std::vector<render::SceneFxEmitter> emitters_;
  render::CameraShotTracker shots_;
  render::CameraResponse response_;
  std::vector<uint64_t> shot_ids_;
  uint32_t temporal_key_ = 0;
  bool key_seen_ = false;
};

}  // namespace zorvane::app
