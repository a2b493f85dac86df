// Clipped screen polygons turned into pixels the way the coprocessor filled them: integer
// corners, two edge tracers stepping 8.8 fixed-point x (16-bit on framebuffers at most 224
// logical pixels wide), one span per row, a checkerboard for two-colour faces and affine
// texture mapping with masked texel addresses; plus the enhanced edition's wire, wobble, cel
// and wabble modes, dither pairs, surface samples and recording as raster commands.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "assets/shape.h"
#include "render/software/face_colour.h"
#include "render/software/framebuffer.h"
#include "render/software/render_pose.h"
#include "render/software/screen_clip.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

// A solid or two-colour face. `hi_res` draws rows whose edges crossed (reversed winding) with
// the edges swapped instead of skipping them. Surface samples take `sample`'s attributes.
void fill_source_polygon(Framebuffer& target, const std::vector<RasterVertex>& polygon,
                         const FaceColour& colour, uint8_t colour_base, const RenderPose& pose,
                         bool hi_res, SurfaceBuffer* surfaces, const SurfaceSample& sample);

// An affine-textured face, tagged Textured; texel 0 is transparent. The wire, wobble, cel and
// wabble modes do not apply and no dither pairs are written.
void fill_source_textured_polygon(Framebuffer& target, const std::vector<RasterVertex>& polygon,
                                  const assets::TextureImage& texture,
                                  std::array<uint32_t, 2> texture_scroll, uint8_t colour_base,
                                  bool hi_res, SurfaceBuffer* surfaces,
                                  const SurfaceSample& sample);

}  // namespace zorvane::render
