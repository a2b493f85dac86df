/*
 * Builds small shapes, faces, textures and poses in memory for drawing, and turns the resulting
 * framebuffer into text or a count that a test can compare. Both readers take one stored pixel for
 * each logical pixel.
 */
#include "tests/support/model_kit.h"

#include <algorithm>

namespace zorvane::render::testing {

assets::Shape flat_shape(std::vector<assets::Vec3i> points) {
  assets::Shape shape;
  shape.points = std::move(points);
  // Entry 0 becomes 0xC001 and entry 14 becomes 0xC00F.
  for (uint16_t nibble = 1; nibble < 16; ++nibble) shape.colours.push_back(0xC000 | nibble);
  return shape;
}

assets::Face face(std::initializer_list<uint8_t> vertices, uint8_t colour, int16_t visibility,
                  uint8_t kind) {
  assets::Face f;
  f.vertices = vertices;
  f.colour = colour;
  f.id = visibility;
  f.is_point = kind;
  return f;
}

assets::TextureImage texture(uint16_t id, uint32_t width, uint32_t height, uint8_t texel) {
  assets::TextureImage t;
  t.id = id;
  // The masks hold size minus one: a width of 64 gives 63, and 256 gives 255, the most a byte can
  // hold.
  t.mask_x = static_cast<uint8_t>(width - 1);
  t.mask_y = static_cast<uint8_t>(height - 1);
  t.pixels.assign(size_t{width} * height, texel);
  return t;
}

RenderPose front_pose(double z, double vx, double vy) {
  RenderPose pose;
  pose.z = z;
  pose.scale = 1;
  pose.vanish = {vx, vy};
  return pose;
}

std::string row_text(const Framebuffer& target, uint32_t y) {
  std::string row;
  const uint32_t s = target.scale;
  for (uint32_t x = 0; x < target.logical_width(); ++x) {
    // Reads the top left pixel of each s x s block; the block's other pixels are not looked at.
    const uint8_t index = target.pixels[size_t{y} * s * target.width + size_t{x} * s];
    if (index == 0) {
      row += '.';
    } else if (index <= kBase) {
      row += '#';
    } else {
      // With the base at 112, index 113 gives '1' and 127 gives 'f'; 128 and above clamp to the
      // final '#'.
      row += "0123456789abcdef#"[std::min(index - kBase, 16)];
    }
  }
  return row;
}

uint32_t painted(const Framebuffer& target) {
  uint32_t count = 0;
  const uint32_t s = target.scale;
  for (uint32_t y = 0; y < target.logical_height(); ++y) {
    for (uint32_t x = 0; x < target.logical_width(); ++x) {
      count += target.pixels[size_t{y} * s * target.width + size_t{x} * s] != 0 ? 1 : 0;
    }
  }
  return count;
}

}  // namespace zorvane::render::testing
