// The small steps the camera, the aim point and the circle effect share: vectors and matrices in
// ROM RAM, an object's forward offset and the cartridge's perspective division.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "simulation/map/map_vm.h"
#include "simulation/math/fixed_point.h"
#include "simulation/math/trig_tables.h"
#include "simulation/objects/game_object.h"

namespace zorvane::simulation::view_projection {

// Consecutive signed words of ROM RAM: a vector is three, a matrix nine.
template <size_t N>
std::array<int16_t, N> read_words(const MapVm& vm, uint32_t address) {
  std::array<int16_t, N> words{};
  for (size_t i = 0; i < N; ++i) {
    words[i] = static_cast<int16_t>(vm.read_native_word(address + 2 * static_cast<uint32_t>(i)));
  }
  return words;
}

template <size_t N>
void write_words(MapVm& vm, uint32_t address, const std::array<int16_t, N>& words) {
  for (size_t i = 0; i < N; ++i) {
    vm.write_native_word(address + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(words[i]));
  }
}

inline VectorQ15 read_vector(const MapVm& vm, uint32_t address) {
  return read_words<3>(vm, address);
}

inline MatrixQ15 read_matrix(const MapVm& vm, uint32_t address) {
  return read_words<9>(vm, address);
}

inline VectorQ15 add(const VectorQ15& a, const VectorQ15& b) {
  return {add16(a[0], b[0]), add16(a[1], b[1]), add16(a[2], b[2])};
}

inline VectorQ15 subtract(const VectorQ15& a, const VectorQ15& b) {
  return {subtract16(a[0], b[0]), subtract16(a[1], b[1]), subtract16(a[2], b[2])};
}

inline VectorQ15 position(const GameObject& object) {
  return {object.world_x, object.world_y, object.world_z};
}

// The point `distance` along the object's heading: its two rotation bytes as whole steps of a
// turn, no roll.
inline VectorQ15 heading_offset(const TrigTables& trig, const GameObject& object,
                                int16_t distance) {
  const MatrixQ15 rotation =
      rotation_matrix_q15(trig, wrap16(object.rot_x * 256), wrap16(object.rot_y * 256), 0);
  return transform_q15(rotation, {0, 0, distance});
}

// value x 256 / depth, truncated towards zero. A depth that is 0 or 1 read unsigned divides by 1;
// any other depth, negative ones included, divides as a signed value.
inline int32_t perspective_ratio(int16_t value, int16_t depth) {
  const int32_t divisor = static_cast<uint16_t>(depth) >= 2 ? depth : 1;
  return value * 256 / divisor;
}

}  // namespace zorvane::simulation::view_projection
