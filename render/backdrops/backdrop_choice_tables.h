// The fixed tables of the per-frame backdrop choice (its option labels live with the other
// setting names): the OV menu's background choices, the planet discs, and the geometry that
// places a body's picture on the console's own body while BG2 scrolls and shears.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "catalogue/setting_names.h"
#include "render/backdrops/backdrop_image.h"
#include "render/backdrops/backdrop_palette.h"

namespace zorvane::render {

// The OV menu's background choice (0-36): its landscape picture, scan origin and horizon row.
std::optional<uint32_t> menu_landscape_backdrop(uint32_t choice);
bool menu_landscape_runs(uint32_t choice);
std::optional<int32_t> menu_landscape_origin(uint32_t choice);
std::optional<int32_t> menu_landscape_horizon(uint32_t choice);

// A body picture in a 1254-pixel square and where the console draws the body.
struct BackdropDisc {
  uint32_t body;             // the OV menu choice that shows it
  uint32_t image;            // library index
  std::array<float, 2> min;  // region in image pixels
  std::array<float, 2> max;
  std::array<float, 2> centre;    // BG2 layer pixels
  std::array<float, 2> diameter;  // screen pixels
  uint32_t palette_row;           // the game's 16-entry palette row of the body
};

// Bodies 19, 20, 27, 28 and 31; the retail "BG_1_4" uses kRetailCloudDisc.
extern const std::array<BackdropDisc, 5> backdrop_discs;
extern const BackdropDisc kRetailCloudDisc;
const BackdropDisc* backdrop_disc(uint32_t body);

// Scales and offset of the disc's picture for projection `code`, and the horizontal offset
// that puts the image centre on the body.
BackdropDescriptor disc_descriptor(const BackdropDisc& disc, float code);
float disc_centre_offset(const BackdropDisc& disc);
// The body's ellipse {cx, cy, rx, ry} around `centre`.
BackdropShape disc_ellipse(const BackdropDisc& disc, std::array<float, 2> centre);

// The sheared BG2 layer between two logic ticks and the body's screen position on it.
struct BodyRegistration {
  std::array<float, 4> layer{};  // s_h, s_v, C_h, C_v
  float x = 0;
  float y = 0;
};

BodyRegistration register_body(const CelestialScroll& previous, const CelestialScroll& current,
                               float alpha, float body_x, float body_y);

// Widens the picture so its width covers the screen diagonal: returns the scale s and divides
// p0 and p1 by it (the caller multiplies the scroll by s).
float fit_panorama(BackdropDescriptor& descriptor, float frame_width, float frame_height);

}  // namespace zorvane::render
