/*
 * Each call of fill first restarts the shot and response state when the temporal key changes, then
 * derives one clock value that drives both the scene effects and the camera response. Visible
 * objects become emitters, the tracker turns them into a world frame, and that is projected with
 * the same camera position and view matrix the temporal passes get. The kick is found from the
 * whole object pool, not the visible list. The free functions decide without kept state; what must
 * last between frames lives in WorldEffects, so one instance has to serve successive frames.
 */
#include "app/driver/frame/world_effects.h"

#include <algorithm>
#include <cmath>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/model_pose.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/visible_objects.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;

constexpr float kSceneFxGravity = 400.0f;
// Stands in for the ship's depth when the player is not in the visible list or lies no farther
// than kSceneFxNearest.
constexpr double kDefaultFocus = 500.0;
constexpr uint32_t kHitBursts = 0x03;   // PARTICLE_ENHANCEMENTS bits 0-1: sparks
constexpr uint32_t kKickLevels = 0x0C;  // CAMERA_RESPONSE bits 2-3: the kick when firing
constexpr uint32_t kDepthModes = 0x0F;  // DEPTH_ENHANCEMENTS bits 0-3

// The result points into the caller's list, so it holds only until that list is rebuilt; null
// means the player is not in it.
const VisibleObject* player_entry(std::span<const VisibleObject> visible, uint16_t player) {
  const auto it = std::find_if(visible.begin(), visible.end(),
                               [&](const VisibleObject& entry) { return entry.handle == player; });
  return it == visible.end() ? nullptr : &*it;
}

// The generation sits above the 16-bit handle, so a slot reused under a new generation gets a new
// key: handle 5 at generation 2 gives 0x20005.
uint64_t object_key(const simulation::GameSimulation& game, uint16_t handle) {
  return game.pool.generation(handle) << 16 | handle;
}

}  // namespace

bool world_effect_flow(GameFlowState flow, bool controls_preview) {
  const bool scene_flow = flow == GameFlowState::kIntro || flow == GameFlowState::kTraining ||
                          flow == GameFlowState::kLevel || flow == GameFlowState::kStageResults;
  return scene_flow && !controls_preview;
}

bool scene_fx_on(GameFlowState flow, bool controls_preview, uint32_t scene_enhancements,
                 uint32_t particle_enhancements) {
  return world_effect_flow(flow, controls_preview) &&
         (scene_enhancements != 0 || particle_enhancements != 0);
}

double world_effect_time(uint64_t tick, double alpha, bool paused) {
  // Tick 120 at alpha 0.5 gives (119 + 0.5) / 60, about 1.992 s; paused, it gives 120 / 60 = 2 s.
  // Clamping keeps the clock from running past the current tick.
  const double fraction = paused ? 1.0 : std::clamp(alpha, 0.0, 1.0);
  // Tick 0 has no tick before it and its unsigned subtraction would wrap, so the time there is 0
  // whatever alpha says.
  const double previous = tick == 0 ? 0.0 : static_cast<double>(tick - 1);
  return (previous + (tick == 0 ? 0.0 : fraction)) / 60.0;
}

float scene_fx_gravity(uint16_t background, std::span<const uint16_t> quiet_backgrounds) {
  // Background 0 keeps the normal gravity even if the list contains a 0.
  const bool quiet = background != 0 &&
                     std::find(quiet_backgrounds.begin(), quiet_backgrounds.end(), background) !=
                         quiet_backgrounds.end();
  return quiet ? 0.0f : kSceneFxGravity;
}

void collect_scene_fx_emitters(const simulation::GameSimulation& game,
                               std::span<const VisibleObject> visible,
                               const std::unordered_set<uint16_t>& beam_shapes,
                               uint32_t particle_enhancements,
                               std::vector<render::SceneFxEmitter>& out) {
  out.clear();
  const bool every_object = (particle_enhancements & kHitBursts) != 0;
  for (const VisibleObject& entry : visible) {
    if (!game.pool.is_active(entry.handle)) continue;
    const simulation::GameObject& object = game.pool.at(entry.handle);
    const bool player = entry.handle == game.player_handle;
    // The flag bit alone is not enough: the counter must be running as well.
    const bool exploding = (object.flags & 0x01) != 0 && object.count != 0;
    // The player's own ship is never taken for a shot, even when its shape is among the beam
    // shapes.
    const bool shot = !player && beam_shapes.contains(object.shape);
    if (!exploding && !shot && !player && !every_object) continue;
    // This is the interpolated position, so an effect starts where the model is drawn rather than
    // at the tick's raw position.
    const std::array<double, 3>& at = entry.world.position;
    out.push_back({.id = object_key(game, entry.handle),
                   .x = at[0],
                   .y = at[1],
                   .z = at[2],
                   .exploding = exploding,
                   .shot = shot,
                   .player = player,
                   .hit_points = object.hp});
  }
}

render::TemporalCamera temporal_camera(const std::array<double, 3>& position,
                                       const simulation::MatrixQ15& view) {
  render::TemporalCamera camera{.x = position[0], .y = position[1], .z = position[2]};
  // Q15 to real numbers, entry by entry in the same order: 16384 becomes 0.5 and -32768 becomes
  // -1.
  for (size_t i = 0; i < camera.matrix.size(); ++i) camera.matrix[i] = view[i] / 32768.0;
  return camera;
}

void WorldEffects::fill(const simulation::GameSimulation& game, const FrameValues& v,
                        std::span<const VisibleObject> visible, const PresentationSymbols& symbols,
                        bool controls_preview, const EffectTraceFrame& trace,
                        PresentationEffects& effects) {
  // key_seen_ makes the first frame enter here even when its key equals the initial 0. The scene
  // effect tracker is not reset with the others; it is handed the scene serial on each update
  // instead.
  if (!key_seen_ || v.temporal_key != temporal_key_) {
    shots_ = {};
    response_ = {};
    temporal_key_ = v.temporal_key;
    key_seen_ = true;
  }
  const bool flow_on = world_effect_flow(game.flow_state, controls_preview);
  const bool on = scene_fx_on(game.flow_state, controls_preview, game.scene_enhancements,
                              game.particle_enhancements);
  const double time = world_effect_time(v.tick, v.interpolation_alpha, game.paused);
  if (on) fill_scene_fx(game, v, visible, symbols, time, trace, effects);

  const VisibleObject* player = player_entry(visible, game.player_handle);
  // fill_scene_fx may already have set the centre and focal length in this same struct, so only
  // the flags and the focus are written here; assigning a whole new struct would lose them.
  render::DepthEnhancements& depth = effects.depth_enhancements;
  depth.flags = on ? game.depth_enhancements : 0;
  const double focus =
      player != nullptr && player->depth > kSceneFxNearest ? player->depth : kDefaultFocus;
  depth.focus_distance = static_cast<float>(focus);
  if (trace.test_run && kTraceSceneFx.on() && (depth.flags & kDepthModes) != 0) {
    diagnostics::write_line(depth_fx_line(depth.flags, focus));
  }
  fill_camera_response(game, symbols, flow_on, time, trace, effects);
  effects.temporal_camera = temporal_camera(v.render_transform.position, v.view_matrix);
}

void WorldEffects::fill_scene_fx(const simulation::GameSimulation& game, const FrameValues& v,
                                 std::span<const VisibleObject> visible,
                                 const PresentationSymbols& symbols, double time,
                                 const EffectTraceFrame& trace, PresentationEffects& effects) {
  collect_scene_fx_emitters(game, visible, symbols.laser_shapes, game.particle_enhancements,
                            emitters_);
  const render::SceneFxWorldFrame world = tracker_.update_world(
      game.scene_enhancements, time, game.scene_serial, emitters_, game.particle_enhancements,
      scene_fx_gravity(game.map_vm.background(), symbols.quiet_backgrounds));
  // A world frame that is turned down ends the scene effects for this frame: nothing is projected,
  // and the depth centre and focal length keep the values they came in with. A traced test run
  // still prints a line, for an empty payload.
  if (!payload_check_.accept(world)) {
    if (trace.test_run && kTraceSceneFx.on()) diagnostics::write_line(scene_fx_line({}));
    return;
  }

  // A symbol address of 0 reads as the value 0 without touching the map's memory.
  const auto word = [&](uint32_t a) {
    return a != 0 ? game.map_vm.read_native_word(a) : uint16_t{0};
  };
  const std::array<double, 2> vanish = model_vanishing_point(
      word(symbols.m_vanishx), word(symbols.m_vanishy), v.message_left, v.geometry.viewport_height);
  // The vanishing point and the focal length of 256 are in unscaled pixels, and both must grow
  // with the render scale to match the picture: at scale 3 a centre of 128 becomes 384 and the
  // focal length 768.
  const double scale = v.render_scale;
  const VisibleObject* player = player_entry(visible, game.player_handle);
  const uint32_t count = project_scene_fx(world,
                                          {.camera_position = v.render_transform.position,
                                           .camera = v.view_matrix,
                                           .render_scale = scale,
                                           .vanish = {vanish[0] * scale, vanish[1] * scale},
                                           .player_depth = player != nullptr ? player->depth : 0.0},
                                          effects.scene_fx);
  effects.depth_enhancements.centre_x = static_cast<float>(vanish[0] * scale);
  effects.depth_enhancements.centre_y = static_cast<float>(vanish[1] * scale);
  effects.depth_enhancements.focal_x = static_cast<float>(256.0 * scale);
  if (!trace.test_run) return;
  if (kTraceSceneFx.on()) diagnostics::write_line(scene_fx_line(effects.scene_fx));
  if (kTraceSceneFxPoints.on()) {
    for (uint32_t i = 0; i < count; ++i) {
      diagnostics::write_line(scene_fx_point_line(effects.scene_fx, i));
    }
  }
}

void WorldEffects::fill_camera_response(const simulation::GameSimulation& game,
                                        const PresentationSymbols& symbols, bool on, double time,
                                        const EffectTraceFrame& trace,
                                        PresentationEffects& effects) {
  // When the flow is wrong or the player's slot is inactive, level, health and shots all become 0,
  // but the response is still updated below, so its clock does not stand still.
  const bool active = on && game.pool.is_active(game.player_handle);
  const uint32_t level = active ? game.camera_response : 0;
  const uint32_t health = active ? game.peek_meter_state().shield : 0;
  shot_ids_.clear();
  // The pool is searched only when a kick level is chosen. A shot counts if it is linked to the
  // player and its strategy, cut to the low 24 bits, is one of the laser strategies.
  if ((level & kKickLevels) != 0) {
    for (const uint16_t handle : game.pool.active_handles()) {
      const simulation::GameObject& object = game.pool.at(handle);
      if (object.linked_object != game.player_handle) continue;
      if (!symbols.laser_strategies.contains(object.strategy & 0xFFFFFF)) continue;
      shot_ids_.push_back(object_key(game, handle));
    }
  }
  // With the kick off the shot tracker is not called at all, so it keeps what it last observed.
  const uint64_t shots =
      (level & kKickLevels) != 0 ? shots_.observe(game.scene_serial, shot_ids_) : 0;
  render::CameraResponsePose pose =
      response_.update(time, game.scene_serial, level, health, shots, game.paused);
  if (trace.test_run && kTraceGpu.on()) {
    diagnostics::write_line(camera_response_pose_line(pose, health, shots));
  }
  // The test override comes after the update and the trace line, so it changes only the pose
  // handed on; the response's own state and the printed pose stay the computed ones.
  if (trace.camera_bank) pose = camera_bank_pose(*trace.camera_bank);
  // A pose with an infinite or NaN part, or one that moves nothing, leaves the effects untouched,
  // so the response is marked active only when there is something to apply.
  const bool finite = std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.z);
  if (finite && (pose.x != 0 || pose.y != 0 || pose.z != 0)) {
    effects.camera_pose = pose;
    effects.camera_response_active = true;
  }
}

}  // namespace zorvane::app
