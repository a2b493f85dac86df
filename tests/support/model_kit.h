// Hand-built shapes and poses for the model renderer's tests:
//
//   assets::Shape shape = testing::flat_shape({{0, 0, 0}, {0, 40, 0}, {40, 40, 0}, {40, 0, 0}});
//   shape.faces = {testing::face({0, 1, 2, 3}, 0)};   // colour entry 0: nibble 1
//   render::SoftwareRenderer({}).draw(shape, testing::front_pose(), target, false);
//
// front_pose() puts the model's origin at the vanishing point, 256 units ahead, unturned, so a
// model point (x, y, 0) lands on screen at vanishing point + (x, y).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "assets/shape.h"
#include "render/software/framebuffer.h"
#include "render/software/render_pose.h"

namespace zorvane::render::testing {

inline constexpr uint8_t kBase = 112;

// A shape of the given points whose colour entries 0-14 are the plain nibbles 1-15.
assets::Shape flat_shape(std::vector<assets::Vec3i> points);

// A face over the given vertices with colour index `colour` and visibility record `visibility`
// (-1: none); kind 1 is a sprite face.
assets::Face face(std::initializer_list<uint8_t> vertices, uint8_t colour, int16_t visibility = -1,
                  uint8_t kind = 0);

// A texture of `width` x `height` texels, all `texel`, named by colour entry value `id`.
assets::TextureImage texture(uint16_t id, uint32_t width, uint32_t height, uint8_t texel);

// Angle mode, no turn, scale 1, origin (0, 0, z), vanishing point (vx, vy).
RenderPose front_pose(double z = 256, double vx = 20, double vy = 20);

// One character per logical pixel of row y: '.' for the clear colour 0, else the nibble above
// the colour base in hex ('1'-'f'), '#' for anything below the base.
std::string row_text(const Framebuffer& target, uint32_t y);

// The number of logical pixels that are not 0.
uint32_t painted(const Framebuffer& target);

}  // namespace zorvane::render::testing
