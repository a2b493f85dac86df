/*
 * Turns the model state captured from the game into a render pose and draws that model into the
 * scene layer. The pose is built first, from the state, an optional z, the message offset and the
 * model modes; the draw step takes it as given, finds the shape through the shared cache and hands
 * both to the common scene-model draw.
 */
#include "app/driver/frame/coprocessor_model.h"

#include "render/software/software_renderer.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::app {
namespace {

// The coprocessor's angles are bytes: 256 steps per turn.
int16_t byte_angle(uint16_t word) {
  // The low byte becomes the high byte, so a turn spans 16 bits: 0x40 gives 0x4000, a quarter
  // turn, and 0x80 gives -32768, half a turn.
  return static_cast<int16_t>((word & 0xFF) << 8);
}

}  // namespace

bool coprocessor_model_flow(simulation::GameFlowState flow) {
  return flow == simulation::GameFlowState::kOvPregameMenu ||
         flow == simulation::GameFlowState::kContinueScreen;
}

render::RenderPose coprocessor_model_pose(const simulation::NativeModelDrawState& state,
                                          std::optional<int16_t> bigz, int32_t message_left,
                                          const ModelModes& modes,
                                          const simulation::TrigTables& trig) {
  render::RenderPose pose;
  pose.x = state.x;
  pose.y = state.y;
  pose.z = bigz ? *bigz : state.z;
  pose.scale = 1.0;
  pose.rotation =
      simulation::rotation_matrix_q15(trig, byte_angle(state.rotation_x),
                                      byte_angle(state.rotation_y), byte_angle(state.rotation_z));
  pose.matrix = true;
  pose.vanish = {static_cast<double>(state.vanish_x + message_left),
                 static_cast<double>(state.vanish_y)};
  pose.frame = state.frame;
  pose.colour_frame = state.colour_frame;
  apply_model_modes(modes, pose);
  return pose;
}

void draw_coprocessor_model(const simulation::NativeModelDrawState& state,
                            const render::RenderPose& pose, const ModelPassFrame& frame,
                            const ModelPassTargets& targets, ShapeCache& cache) {
  if (!state.active || state.shape == 0) return;
  // Shape 0x12 with shape_key 0x34 gives 0x120034, so one shape under two shape keys has two cache
  // entries.
  const uint64_t key = uint64_t{state.shape} << 16 | state.shape_key;
  const assets::Shape* shape = cache.base(key, state.shape, state.shape_key, 0);
  if (shape == nullptr) return;
  // The draw road keeps laser shapes out of the surface samples and the caster scene.
  draw_scene_model(frame, targets, *shape, pose, *targets.scene_layer, targets.surfaces,
                   targets.scene, std::nullopt);
}

}  // namespace zorvane::app
