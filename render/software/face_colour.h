// How a model face is coloured: two 4-bit palette nibbles (equal for a plain face, a
// checkerboard when they differ) or a texture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "assets/shape.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

// Nibbles before the colour base is added.
struct FaceColour {
  uint8_t first = 0;
  uint8_t second = 0;
  bool dithered = false;  // first differs from second: a checkerboard

  bool operator==(const FaceColour&) const = default;
};

struct FaceMaterial {
  FaceColour colour;
  const assets::TextureImage* texture = nullptr;  // points into the shape
};

// The colour of one face: flat and forced colours first, then the face's colour entry (or the
// colour-warp value), animated by the colour frame, read as a texture, a plain nibble, a shade
// row lit by `light`, a depth-table entry or a colour byte.
FaceMaterial face_material(const assets::Shape& shape, const assets::Face& face,
                           uint32_t colour_frame, int band, std::array<int8_t, 3> light,
                           const RenderPose& pose, std::optional<uint16_t> colour_warp,
                           uint8_t colour_base);

// The light turned into model space, as shade rows read it: the fixed direction (18917, 18917,
// 18917) through the transposed model (or lighting) matrix, the high byte of each component;
// (73, 73, 73) for a pose turned by angles.
std::array<int8_t, 3> model_light(const RenderPose& pose);

// The texture named by colour entry `colour` (animated by `frame`), or null; the entry's class
// is not checked.
const assets::TextureImage* texture_for_colour(const assets::Shape& shape, uint8_t colour,
                                               uint32_t frame);

}  // namespace zorvane::render
