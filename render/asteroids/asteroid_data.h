// The four built-in asteroids: which cartridge texture each replaces (by the FNV-1a hash of its
// texels), its colour ramp and flat colours, and its three levels of detail. The geometry is
// generated at build time (tools/asteroid_meshes); the hashes and ramps are fixed here.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zorvane::render::asteroid_data {

// One level of detail: a closed triangle mesh of sphere topology around the origin.
struct Level {
  std::span<const std::array<int16_t, 3>> vertices;
  std::span<const std::array<uint8_t, 3>> faces;   // (B - A) x (C - A) points out of the body
  std::span<const std::array<int8_t, 3>> normals;  // that vector's unit vector times -127
  std::span<const uint8_t> colours;                // an index into the built shape's colour entries
};

struct Model {
  uint32_t texture_hash = 0;
  std::array<uint8_t, 12> ramp{};  // palette nibbles, darkest first
  uint8_t ramp_length = 0;
  std::array<uint8_t, 8> flat_colours{};
  uint8_t flat_count = 0;
  std::span<const Level, 3> levels;  // 240, 82 and 32 vertices
};

// Generated: the grey and orange models share the rock's levels.
extern const Level rock_levels[3];
extern const Level face_levels[3];
extern const Level crater_levels[3];

// Grey, orange, face, crater.
extern const std::array<Model, 4> models;

}  // namespace zorvane::render::asteroid_data
