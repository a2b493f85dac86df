// The built-in asteroids' geometry: lumpy bodies of sphere topology around the origin, one mesh
// per body and level of detail, with face normals and shade-row colours.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zorvane::tools {

enum class AsteroidBody : uint8_t {
  kRock,    // the grey and orange asteroids
  kFace,    // a rock with a face painted in four flat colours
  kCrater,  // a rounder rock pitted with rimmed craters
};

struct AsteroidMesh {
  std::vector<std::array<int16_t, 3>> vertices;
  std::vector<std::array<uint8_t, 3>> faces;   // (B - A) x (C - A) points out of the body
  std::vector<std::array<int8_t, 3>> normals;  // that vector's unit vector times -127, rounded
  std::vector<uint8_t> colours;                // shade rows 0-5; the face body's flat colours 6-9
};

// The level's mesh of `vertex_count` vertices (2 x vertex_count - 4 faces). Throws
// std::runtime_error when the result breaks a property the renderer relies on.
AsteroidMesh asteroid_mesh(AsteroidBody body, uint32_t vertex_count);

}  // namespace zorvane::tools
