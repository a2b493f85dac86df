// The OV edition's mouse look: while the right button holds the mouse, its motion turns the view
// about the player's ship (pitch and yaw offsets) and the wheel moves the camera along the view.
// Only in a level or in training; elsewhere the camera is the game's own.
#pragma once

#include <array>

#include "render/presentation/object_snapshots.h"
#include "simulation/game/game_flow.h"
#include "simulation/math/fixed_point.h"
#include "timing/transform_interpolation.h"

namespace zorvane::app {

struct MouseLook {
  double pitch = 0.0;  // added to the camera's first angle
  double yaw = 0.0;    // added to its second
  double zoom = 0.0;   // units along the view's forward axis, towards the back when positive
  bool turned() const { return pitch != 0.0 || yaw != 0.0; }
};

bool mouse_look_flow(simulation::GameFlowState flow);

// The snapshot with the offsets added to its first two angles, truncated to 16 bits.
timing::TransformSnapshot look_turned(timing::TransformSnapshot snapshot, const MouseLook& look);

// The camera orbited about the player P: C' = P + V (Mᵀ (C - P)), M the game's camera matrix and V
// the turned view's, every Q15 product scaled by 2^-15.
std::array<double, 3> orbit_camera(const std::array<double, 3>& camera,
                                   const std::array<double, 3>& player,
                                   const simulation::MatrixQ15& camera_matrix,
                                   const simulation::MatrixQ15& view_matrix);
// The camera moved by the wheel's zoom along the view's forward axis: C - (V[2], V[5], V[8]) zoom
// 2^-15.
std::array<double, 3> zoom_camera(std::array<double, 3> camera,
                                  const simulation::MatrixQ15& view_matrix, double zoom);

// The player's position between its two snapshots at `alpha`; false when the current table has
// no entry for `handle`.
bool player_position(const render::ObjectSnapshotTable& previous,
                     const render::ObjectSnapshotTable& current, uint16_t handle, double alpha,
                     std::array<double, 3>& position);

}  // namespace zorvane::app
