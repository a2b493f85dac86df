// A model's geometry handed over in view space instead of drawn: what the GPU model path and
// the lighting passes take from the software renderer's pipeline.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/shape.h"
#include "render/software/face_colour.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

enum class ShapePrimitiveKind : uint32_t { kPolygon = 0, kLine = 1, kSprite = 2 };

struct ShapePrimitiveVertex {
  double x = 0;  // view space
  double y = 0;
  double z = 0;
  double u = 0;  // texels, texture scroll included
  double v = 0;
};

struct ShapePrimitive {
  ShapePrimitiveKind kind = ShapePrimitiveKind::kPolygon;
  std::vector<ShapePrimitiveVertex> vertices;
  FaceColour colour;
  const assets::TextureImage* texture = nullptr;  // points into the shape
  double half_size = 0;       // sprites: half the on-screen size, back in view units
  bool sprite_model = false;  // a whole-model sprite, not a sprite face
};

// Textures are referenced, not copied: the primitives must not outlive the Shape.
struct PreparedShapePrimitives {
  RenderPose pose;
  uint8_t colour_base = 0;
  double focal_length = 0;
  std::vector<ShapePrimitive> primitives;
};

}  // namespace zorvane::render
