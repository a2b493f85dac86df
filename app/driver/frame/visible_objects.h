// The frame's list of visible objects: the simulation's culled objects in its order, each moved
// to the presentation instant between its previous and current tick's pose, with its
// camera-space position for the model pass. Also the per-object decisions as pure functions: the
// explosion phase, the floating reticle's height and where an object lies before the camera.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/presentation/object_snapshots.h"
#include "render/terrain/exterior_ship_visibility.h"
#include "simulation/math/fixed_point.h"
#include "timing/transform_interpolation.h"

namespace zorvane::assets {
class SymbolMap;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct PresentationSymbols;

struct VisibleObject {
  uint16_t handle = 0;
  timing::RenderTransform world;
  std::array<double, 3> camera_space{};
  double depth = 0.0;
  simulation::MatrixQ15 model_rotation{};
  simulation::MatrixQ15 lighting_rotation{};
  std::optional<double> explosion_phase;
};

struct ExplosionPhaseInputs {
  uint32_t presentation_fps = 60;
  bool trail = false;
  bool previous_same_object = false;
  uint8_t previous = 0;  // the explosion counter of the previous tick
  uint8_t current = 0;
  double alpha = 0.0;
};

// Between the two ticks' counters; none at 20 frames per second or below, at the ticks
// themselves, or across a jump of 5 or more, where blending would show phases never drawn.
std::optional<double> explosion_phase(const ExplosionPhaseInputs& in);

// The float height of the aiming reticle between the two ticks' "VIEWFLOATY" values.
double reticle_float(int16_t previous, int16_t current, double alpha);

// World position relative to the eye (each difference wrapped into [-32768, 32767]), turned by
// the Q15 matrix `view` and scaled by 2^-15.
std::array<double, 3> camera_space(const std::array<double, 3>& world,
                                   const std::array<double, 3>& eye,
                                   const simulation::MatrixQ15& view);

struct VisibleObjectFrame {
  double alpha = 1.0;
  uint32_t presentation_fps = 60;
  timing::RenderTransform camera;            // the interpolated camera
  simulation::MatrixQ15 view{};              // its rotation with the mouse look
  timing::TransformSnapshot current_camera;  // for the level of detail
  simulation::MatrixQ15 current_camera_rotation{};
  int16_t previous_float = 0;  // "VIEWFLOATY"
  int16_t current_float = 0;
};

// Rebuilds `list` (its capacity kept) from the culled objects of `game`.
void build_visible_objects(const simulation::GameSimulation& game,
                           const render::ObjectSnapshotTable& previous,
                           const render::ObjectSnapshotTable& current,
                           const PresentationSymbols& symbols,
                           const render::ExteriorShipVisibility& exterior_ships,
                           const VisibleObjectFrame& frame, std::vector<VisibleObject>& list);

// Drop shadows show under a low-flying ship in level and always in training, never on the
// shadowless space backgrounds.
bool drop_shadows_on(bool shadowless_background, bool training, bool level,
                     uint8_t player_fly_mode);

}  // namespace zorvane::app
