// A decoded backdrop picture: the high-resolution image that replaces a console background
// layer. Decoded from the PNG or BMP bytes carried inside the program, optionally faded into a
// flat colour at the top, sealed for upload, then sampled read-only by many row workers at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/backdrops/colour_maths.h"

namespace zorvane::render {

// Horizontal scale p0, vertical scale p1, vertical offset p2, projection code p3.
using BackdropDescriptor = std::array<float, 4>;
// Two records of four floats: ellipses {cx, cy, rx, ry} or an affine record {s1, s2, tx, ty}.
using BackdropShape = std::array<float, 4>;
using BackdropShapes = std::array<BackdropShape, 2>;

struct BackdropPosition {
  float u = 0;
  float v = 0;
};

// A position in atlas units (1/512 of the atlas side) and whether the screen point is covered.
struct AtlasHit {
  std::array<float, 2> position{};
  bool inside = false;
};

struct BackdropImage {
  uint32_t width = 0;
  uint32_t height = 0;
  // Row-major, top row first; red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
  std::vector<uint32_t> pixels;
  // 0: not sealed. Anything that changes the pixels leaves it 0 or seals again.
  uint64_t seal = 0;

  // Throws std::runtime_error on bytes that are neither a usable PNG nor a usable BMP.
  static BackdropImage decode(std::span<const uint8_t> bytes);

  // Fades the top `rows` rows from the mean colour of row 0 into the picture, so a panorama
  // seen overhead shows no seam. Clears the seal.
  void prepare_zenith(uint32_t rows);
  void seal_for_upload();

  // A band of `rows` rows from `top`, x in turns (wrapping with a cross-faded seam), y 0-1.
  Rgb sample_region(float x, float y, uint32_t rows, uint32_t top) const;
  Rgb sample(float x, float y, bool wrap_vertical) const;
  // By projection code; `params` are read only by code 10 (the ground disc's turn, scale and
  // offset).
  Rgb sample_projected(float u, float v, float code, const std::array<float, 3>& params) const;

  // Whether the replacement covers screen point (x, y) under the horizon line y = a + b x.
  static bool covers(float x, float y, float a, float b, const BackdropDescriptor& p,
                     const BackdropShapes& q);
  // The backdrop position of screen point (x, y), for sample_projected with code p[3].
  static BackdropPosition coordinates(float x, float y, float a, float b, float c,
                                      const BackdropDescriptor& p, const BackdropShapes& q);

  // Ramp colouring of planet limbs (by the red channel) and moons (by the moon variant).
  static Rgb limb_colour(const Rgb& colour, std::span<const uint32_t, 16> ramp);
  static Rgb moon_colour(const Rgb& colour, BackdropPosition position,
                         std::span<const uint32_t, 16> ramp);

  bool usable() const {
    return width != 0 && height != 0 && pixels.size() == size_t{width} * height;
  }
  // Bilinear fetch without wrapping, u and v in 0-1 across the picture.
  Rgb flat_lookup(float u, float v) const;
  // The blend every sampler ends in: texels (c0, r0) and (c1, r0) at fx, (c0, r1) and (c1, r1)
  // at fx, then those two at fy, each channel with interpolate().
  Rgb bilinear(uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1, float fx, float fy) const;
};

// The face tiles of the atlas: inside one of thirteen undistorted discs, or elsewhere on a
// sheared face tile (painted with the atlas's black corner texel).
AtlasHit face_planet_coordinates(float x, float y, const BackdropShape& affine);
// The two cloud-limb rectangles of the atlas; an unsheared layer repeats every 512 pixels.
AtlasHit cloud_limb_coordinates(float x, float y, const BackdropShape& affine);

}  // namespace zorvane::render
