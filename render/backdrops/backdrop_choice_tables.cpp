/*
 * Looks up fixed tables of menu landscapes and planet discs, and does the arithmetic that lays a
 * disc's picture over the body on the scrolling BG2 layer. The menu queries share one row search,
 * so an unlisted choice yields nullopt or false. The disc functions turn a picture region and a
 * screen diameter into projection scales and an ellipse, while register_body interpolates the
 * layer between two ticks and finds the body's place on it. Nothing here keeps state between
 * calls.
 */
#include "render/backdrops/backdrop_choice_tables.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render {

namespace {

struct MenuLandscape {
  uint32_t choice;
  int32_t origin;
  int32_t horizon;  // -1: none given, the origin + 128 applies
  int32_t picture;  // -1: none
};

// Every OV menu choice for which the landscape stage runs. The origin is the menu's landscape
// line in BG2 map space, where the menu scrolls its landscape: the horizon lies 112 or 128 lines
// below it.
constexpr MenuLandscape kMenuLandscapes[] = {
    {0, 320, 432, 1},   {1, 320, 432, 15},  {3, 320, 432, 2},   {4, 320, 432, 11},
    {5, 320, 432, 3},   {7, 240, 360, 8},   {8, 240, 360, 10},  {9, 248, 360, 6},
    {10, 248, 360, 17}, {11, 312, -1, 18},  {12, 240, 360, 9},  {13, 248, 360, 0},
    {14, 248, 360, 12}, {15, 248, 360, 0},  {16, 248, 360, 1},  {20, 288, -1, -1},
    {22, 240, 360, 9},  {26, 240, 360, 12}, {32, 248, 360, 13}, {33, 248, 360, 14},
    {34, 240, 344, 32}, {36, 312, 440, 22},
};

const MenuLandscape* menu_landscape(uint32_t choice) {
  for (const MenuLandscape& row : kMenuLandscapes)
    if (row.choice == choice) return &row;
  return nullptr;
}

int64_t nearest(double value) {
  return static_cast<int64_t>(std::round(value));
}

}  // namespace

bool menu_landscape_runs(uint32_t choice) {
  return menu_landscape(choice) != nullptr;
}

std::optional<uint32_t> menu_landscape_backdrop(uint32_t choice) {
  const MenuLandscape* row = menu_landscape(choice);
  // Choice 20 has a row but no picture, so it runs the landscape stage yet returns nullopt here;
  // casting its -1 would give a huge picture index.
  if (row == nullptr || row->picture < 0) return std::nullopt;
  return static_cast<uint32_t>(row->picture);
}

std::optional<int32_t> menu_landscape_origin(uint32_t choice) {
  const MenuLandscape* row = menu_landscape(choice);
  if (row == nullptr) return std::nullopt;
  return row->origin;
}

std::optional<int32_t> menu_landscape_horizon(uint32_t choice) {
  const MenuLandscape* row = menu_landscape(choice);
  if (row == nullptr || row->horizon < 0) return std::nullopt;
  return row->horizon;
}

const std::array<BackdropDisc, 5> backdrop_discs{{
    {19, 23, {31, 29}, {1217, 1210}, {384, 280}, {110, 110}, 5},
    {20, 26, {45, 72}, {1220, 1187}, {104, 288}, {48, 48}, 0},
    {27, 24, {44, 44}, {1210, 1204}, {112.5F, 415.5F}, {95, 95}, 1},
    {28, 23, {31, 29}, {1217, 1210}, {384, 152}, {110, 110}, 5},
    {31, 25, {53, 55}, {1200, 1192}, {124, 364.5F}, {70, 71}, 6},
}};

// Shares body number and geometry with the second table row but shows picture 30 instead of 26. It
// stays outside the array, so backdrop_disc(20) does not return it.
const BackdropDisc kRetailCloudDisc{20, 30, {45, 72}, {1220, 1187}, {104, 288}, {48, 48}, 0};

const BackdropDisc* backdrop_disc(uint32_t body) {
  for (const BackdropDisc& disc : backdrop_discs)
    if (disc.body == body) return &disc;
  return nullptr;
}

BackdropDescriptor disc_descriptor(const BackdropDisc& disc, float code) {
  // Picture span per screen pixel: body 19 gives (1217 - 31) / (110 * 1253), about 0.0086. The
  // third value is the region's middle row, (1210 + 29 - 1) / 2506, about 0.494.
  return {(disc.max[0] - disc.min[0]) / (disc.diameter[0] * 1253),
          (disc.max[1] - disc.min[1]) / (disc.diameter[1] * 1253),
          (disc.max[1] + disc.min[1] - 1) / 2506, code};
}

float disc_centre_offset(const BackdropDisc& disc) {
  // Dividing by the horizontal scale turns a picture fraction into screen pixels: for body 19,
  // 0.4976 / 0.0086048 is about 57.8. The code passed as 0 does not affect element 0.
  return ((disc.max[0] + disc.min[0] - 1) / 2506) / disc_descriptor(disc, 0)[0];
}

BackdropShape disc_ellipse(const BackdropDisc& disc, std::array<float, 2> centre) {
  return {centre[0], centre[1], disc.diameter[0] / 2 + 1, disc.diameter[1] / 2 + 1};
}

BodyRegistration register_body(const CelestialScroll& previous, const CelestialScroll& current,
                               float alpha, float body_x, float body_y) {
  const double a = alpha;
  const double sh = previous.skew_per_line + a * (current.skew_per_line - previous.skew_per_line);
  const double sv =
      previous.tilt_per_column + a * (current.tilt_per_column - previous.tilt_per_column);
  // The remainder takes the short way round the 512-pixel layer: from 500 to 10 is +22, not -490,
  // so alpha 0.5 gives 511.
  double ch =
      previous.centre_x + a * std::remainder(double{current.centre_x} - previous.centre_x, 512.0);
  double cv =
      previous.centre_y + a * std::remainder(double{current.centre_y} - previous.centre_y, 512.0);
  // The layer repeats every 512 pixels: take the copy nearest the body.
  ch += 512.0 * static_cast<double>(nearest((body_x - ch - 112 * sh) / 512));
  cv += 512.0 * static_cast<double>(nearest((body_y - cv - 112) / 512));
  BodyRegistration out;
  out.layer = {static_cast<float>(sh), static_cast<float>(sv), static_cast<float>(ch),
               static_cast<float>(cv)};
  // Solves sx + sh * sy = body_x - ch and sv * sx + sy = body_y - cv. When the determinant is
  // nearly zero the division would blow up, so the plain offsets stay.
  const double det = 1 - sh * sv;
  double sx = body_x - ch;
  double sy = body_y - cv;
  if (std::abs(det) >= 0.001) {
    sx = ((body_x - ch) - sh * (body_y - cv)) / det;
    sy = (body_y - cv) - sv * sx;
  }
  out.x = static_cast<float>(sx);
  out.y = static_cast<float>(sy);
  return out;
}

float fit_panorama(BackdropDescriptor& descriptor, float frame_width, float frame_height) {
  // The floor of 1 means the picture is only ever widened. A 300 by 400 frame has diagonal 500;
  // with p0 = 0.004, s is 2 and p0 becomes 0.002, so the diagonal spans one turn.
  const float s = std::max(std::hypot(frame_width, frame_height) * descriptor[0], 1.0F);
  descriptor[0] /= s;
  descriptor[1] /= s;
  return s;
}

}  // namespace zorvane::render
