/*
 * Builds the list of objects to draw for one presented frame. Each tracked handle passes the
 * visibility checks, its snapshots from the last two ticks are paired, the starting one is
 * corrected for special objects, and the two are blended at the frame's alpha. The result is then
 * moved into camera space with the blended camera, while a separate depth is measured from the
 * current tick's camera. Entries keep the order of the game's tracked handles.
 */
#include "app/driver/frame/visible_objects.h"

#include <algorithm>
#include <cmath>

#include "app/driver/frame/presentation_symbols.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using render::ObjectPresentationSnapshot;
using simulation::GameFlowState;

constexpr uint8_t kHiddenFlag = 0x08;  // AL_SFLAGS4 bit 3

// A handle may pass to a new object between two ticks, and blending across that change would slide
// one object into another. The count is left out because it may advance within the life of one
// object.
bool same_object(const ObjectPresentationSnapshot& a, const ObjectPresentationSnapshot& b) {
  return a.shape == b.shape && a.strategy == b.strategy && a.type == b.type &&
         a.generation == b.generation;
}

timing::TransformSnapshot transform_of(const ObjectPresentationSnapshot& s) {
  return {{s.x, s.y, s.z}, {s.angle_x, s.angle_y, s.angle_z}};
}

// Takes the short way round a 16-bit coordinate ring; the result lies from -32768 up to but not
// including 32768. A difference of 65000 becomes -536, and 32768 becomes -32768.
double wrapped(double difference) {
  return difference - 65536.0 * std::floor((difference + 32768.0) / 65536.0);
}

const ObjectPresentationSnapshot* find(const render::ObjectSnapshotTable& table, uint16_t handle) {
  const auto it = table.find(handle);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<double> explosion_phase(const ExplosionPhaseInputs& in) {
  // The phase is blended only for the same object with a running count that did not go back and
  // rose by less than 5, strictly between two ticks. A count that restarts, as from 9 to 1, is
  // therefore not blended backwards.
  const bool blend = in.presentation_fps >= 21 && !in.trail && in.previous_same_object &&
                     in.current != 0 && in.previous <= in.current && in.alpha > 0.0 &&
                     in.alpha < 1.0 && in.current - in.previous < 5;
  if (!blend) return std::nullopt;
  // Counts 2 and 4 at alpha 0.25 give phase 2.5.
  return in.previous + (in.current - in.previous) * in.alpha;
}

double reticle_float(int16_t previous, int16_t current, double alpha) {
  const double a = std::clamp(alpha, 0.0, 1.0);
  const double p = previous;
  const double c = current;
  // True when the values lie on opposite sides of zero or one of them is zero. Both formulas are
  // linear; the weighted sum serves this case.
  const bool sign_change = (c >= 0 && p < 1) || (c < 1 && p >= 0);
  if (sign_change) return (1.0 - a) * p + a * c;
  if (a == 1.0) return c;
  const double value = p + a * (c - p);
  // Rounding must not carry the value past its target, so it is held at `c` from the side it comes
  // from. From 100 to 200 at alpha 0.25 it is 125.
  return c > p ? std::min(value, c) : std::max(value, c);
}

std::array<double, 3> camera_space(const std::array<double, 3>& world,
                                   const std::array<double, 3>& eye,
                                   const simulation::MatrixQ15& view) {
  // The difference is wrapped before it is rotated, so objects across the coordinate seam stay
  // near: world -32760 seen from eye 32760 is 16 away, not -65520.
  const std::array<double, 3> d = {wrapped(world[0] - eye[0]), wrapped(world[1] - eye[1]),
                                   wrapped(world[2] - eye[2])};
  std::array<double, 3> out{};
  for (size_t row = 0; row < 3; ++row) {
    // Matrix entries are Q15, where 32768 stands for 1, hence the division.
    out[row] =
        (view[row * 3] * d[0] + view[row * 3 + 1] * d[1] + view[row * 3 + 2] * d[2]) / 32768.0;
  }
  return out;
}

void build_visible_objects(const simulation::GameSimulation& game,
                           const render::ObjectSnapshotTable& previous,
                           const render::ObjectSnapshotTable& current,
                           const PresentationSymbols& symbols,
                           const render::ExteriorShipVisibility& exterior_ships,
                           const VisibleObjectFrame& frame, std::vector<VisibleObject>& list) {
  list.clear();
  const simulation::ObjectPool& pool = game.pool;
  const uint16_t player = game.player_handle;
  const bool player_active = pool.is_active(player);
  // The pool is asked for the player only while it is active; otherwise the strategy is 0.
  const uint32_t player_strategy = player_active ? pool.at(player).strategy : 0;
  const bool playing =
      game.flow_state == GameFlowState::kLevel || game.flow_state == GameFlowState::kTraining;
  const ObjectPresentationSnapshot* player_now = find(current, player);
  const ObjectPresentationSnapshot* player_before = find(previous, player);
  const std::array<double, 3> lod_eye = {static_cast<double>(frame.current_camera.position[0]),
                                         static_cast<double>(frame.current_camera.position[1]),
                                         static_cast<double>(frame.current_camera.position[2])};

  for (const uint16_t handle : game.tracked_handles) {
    if (!pool.is_active(handle)) continue;
    const simulation::GameObject& object = pool.at(handle);
    // Tested before the hidden flag, so a ship hidden here is reported even if its flag would hide
    // it as well.
    if (exterior_ships.hides(player_active, handle == player, player_strategy, object.strategy)) {
      render::ExteriorShipVisibility::report_hidden(handle, object.strategy);
      continue;
    }
    if ((object.strategy_flags[3] & kHiddenFlag) != 0) continue;
    // The test against 0 matters: without it, an absent symbol would match objects whose strategy
    // is 0. The overlay, trail and door checks below guard in the same way.
    const bool reticle = symbols.test_istrat != 0 && object.strategy == symbols.test_istrat;
    if (reticle && !playing) continue;
    const ObjectPresentationSnapshot* now = find(current, handle);
    if (now == nullptr) continue;
    const ObjectPresentationSnapshot* before = find(previous, handle);
    // A reused handle is treated like a new object from here on, for the position and for the
    // explosion phase.
    if (before != nullptr && !same_object(*before, *now)) before = nullptr;

    // Without an earlier snapshot both ends are the same, so the object stands still unless a case
    // below moves its start.
    ObjectPresentationSnapshot from = before != nullptr ? *before : *now;
    ObjectPresentationSnapshot to = *now;
    if (reticle) {
      if (const ObjectPresentationSnapshot* r =
              render::reticle_previous_snapshot(*now, current, previous, player)) {
        from = *r;
      }
    } else if (before == nullptr && player_now != nullptr && player_before != nullptr) {
      // Born this tick beside the moving player: it moved with the player.
      const timing::TransformSnapshot born = timing::relative_birth_snapshot(
          transform_of(*now), transform_of(*player_before), transform_of(*player_now));
      // Only the position is taken over; angles and matrix stay at the current tick, so a new
      // object does not turn during its first blend.
      from.x = born.position[0];
      from.y = born.position[1];
      from.z = born.position[2];
    }
    if (symbols.flashplayer_strat != 0 && object.strategy == symbols.flashplayer_strat) {
      render::anchor_player_overlay(from, to, previous, current, player);
    }

    const bool trail = symbols.trail_strategy != 0 && object.strategy == symbols.trail_strategy;
    // Trails are shown at their current tick's place, without blending.
    const double a = trail ? 1.0 : frame.alpha;
    VisibleObject entry;
    entry.handle = handle;
    entry.world = timing::interpolate(transform_of(from), transform_of(to), a);
    if (reticle) {
      entry.world.position[1] += reticle_float(frame.previous_float, frame.current_float, a);
    }
    const bool door = symbols.up_door != 0 && now->shape == symbols.up_door;
    // A door takes its current matrix as it is and so turns in whole ticks; other models blend
    // between the two rotations.
    entry.model_rotation = door ? to.matrix
                                : simulation::interpolate_rotation_matrix_q15(
                                      from.matrix, to.matrix, std::clamp(a, 0.0, 1.0));
    // Lighting uses the current tick's rotation, so it changes once per tick even while the model
    // turns smoothly.
    entry.lighting_rotation = now->matrix;
    entry.camera_space = camera_space(entry.world.position, frame.camera.position, frame.view);
    // The position is the blended one but the eye and rotation are the current tick's, so this
    // depth can differ from the third value of camera_space.
    entry.depth = camera_space(entry.world.position, lod_eye, frame.current_camera_rotation)[2];
    entry.explosion_phase =
        explosion_phase({.presentation_fps = frame.presentation_fps,
                         .trail = trail,
                         .previous_same_object = before != nullptr,
                         .previous = before != nullptr ? before->count : uint8_t{0},
                         .current = now->count,
                         .alpha = frame.alpha});
    list.push_back(entry);
  }
}

bool drop_shadows_on(bool shadowless_background, bool training, bool level,
                     uint8_t player_fly_mode) {
  // A shadowless background overrides everything else. Training then needs no more, while a level
  // also needs bit 3 of the fly mode: 0x0A turns the shadows on, 0x07 does not.
  if (shadowless_background) return false;
  return training || (level && (player_fly_mode & 0x08) != 0);
}

}  // namespace zorvane::app
