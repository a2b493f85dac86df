/*
 * Computes the camera changes behind the mouse look and the player position they turn about. Pitch
 * and yaw offsets go into a snapshot's angles, while the orbit carries the camera's offset from
 * the player out of one matrix's axes and into another's. The zoom then needs only the turned view
 * matrix. All functions work on values passed in and keep no state.
 */
#include "app/driver/frame/mouse_look.h"

#include <algorithm>
#include <cstdint>

namespace zorvane::app {
namespace {

// Scales a raw Q15 matrix entry to a real factor, so 16384 counts as 0.5.
constexpr double kQ15 = 1.0 / 32768.0;

uint16_t turned_angle(uint16_t angle, double offset) {
  return static_cast<uint16_t>(static_cast<int64_t>(angle) + static_cast<int64_t>(offset));
}

}  // namespace

bool mouse_look_flow(simulation::GameFlowState flow) {
  return flow == simulation::GameFlowState::kLevel || flow == simulation::GameFlowState::kTraining;
}

timing::TransformSnapshot look_turned(timing::TransformSnapshot snapshot, const MouseLook& look) {
  snapshot.angles[0] = turned_angle(snapshot.angles[0], look.pitch);
  snapshot.angles[1] = turned_angle(snapshot.angles[1], look.yaw);
  return snapshot;
}

std::array<double, 3> orbit_camera(const std::array<double, 3>& camera,
                                   const std::array<double, 3>& player,
                                   const simulation::MatrixQ15& camera_matrix,
                                   const simulation::MatrixQ15& view_matrix) {
  const std::array<double, 3> d{camera[0] - player[0], camera[1] - player[1],
                                camera[2] - player[2]};
  std::array<double, 3> local{};  // Mᵀ d
  for (size_t i = 0; i < 3; ++i) {
    // Swapping the indices reads the matrix transposed, which undoes a rotation and gives the
    // offset in the camera's own axes.
    for (size_t j = 0; j < 3; ++j) local[i] += camera_matrix[j * 3 + i] * d[j] * kQ15;
  }
  // Starting from the player makes the loop add the turned offset to it. If both matrices are the
  // same rotation, the camera comes back to its place, apart from rounding.
  std::array<double, 3> moved = player;  // P + V local
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) moved[i] += view_matrix[i * 3 + j] * local[j] * kQ15;
  }
  return moved;
}

std::array<double, 3> zoom_camera(std::array<double, 3> camera,
                                  const simulation::MatrixQ15& view_matrix, double zoom) {
  for (size_t i = 0; i < 3; ++i) camera[i] -= view_matrix[i * 3 + 2] * zoom * kQ15;
  return camera;
}

bool player_position(const render::ObjectSnapshotTable& previous,
                     const render::ObjectSnapshotTable& current, uint16_t handle, double alpha,
                     std::array<double, 3>& position) {
  render::ObjectPresentationSnapshot before, now;
  // On failure this returns before the output is written, so the caller's position stays as it
  // was.
  if (!render::anchor_player_overlay(before, now, previous, current, handle)) return false;
  // Clamping keeps the blend between the two snapshots: 100 and 140 at 0.25 give 110, and an alpha
  // above 1 stops at 140.
  const double t = std::clamp(alpha, 0.0, 1.0);
  const auto blend = [t](int32_t a, int32_t b) { return a + (b - a) * t; };
  position = {blend(before.x, now.x), blend(before.y, now.y), blend(before.z, now.z)};
  return true;
}

}  // namespace zorvane::app
