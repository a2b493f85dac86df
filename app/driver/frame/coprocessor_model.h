// The model the game last asked the graphics coprocessor to draw (the ship turning in the
// enhanced edition's pre-game menu and on the continue screen): the driver draws it itself into
// the scene layer, after the visible objects, from the state the processor bridge captured.
#pragma once

#include <optional>

#include "app/driver/frame/model_pass.h"
#include "render/software/render_pose.h"
#include "simulation/console/native_model_draw_state.h"
#include "simulation/game/game_flow.h"

namespace zorvane::simulation {
class TrigTables;
}

namespace zorvane::app {

// The enhanced edition's pre-game menu and the continue screen.
bool coprocessor_model_flow(simulation::GameFlowState flow);

// The pose: the captured position (z from "M_BIGZ" when the cartridge binds it), the rotation
// from the low byte of each angle word (256 steps per turn), the captured vanishing point moved
// into the message area, the captured frames and the frame's model modes.
render::RenderPose coprocessor_model_pose(const simulation::NativeModelDrawState& state,
                                          std::optional<int16_t> bigz, int32_t message_left,
                                          const ModelModes& modes,
                                          const simulation::TrigTables& trig);

// Draws the captured model when one is active; a shape that fails to decode is remembered and
// skipped from then on.
void draw_coprocessor_model(const simulation::NativeModelDrawState& state,
                            const render::RenderPose& pose, const ModelPassFrame& frame,
                            const ModelPassTargets& targets, ShapeCache& cache);

}  // namespace zorvane::app
