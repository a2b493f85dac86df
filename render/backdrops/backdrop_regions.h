// Where the atlas pictures lie, in atlas units (1/512 of the atlas side): the city's moon discs,
// the face tiles and the two cloud-limb rectangles. The atlas builder draws to the same tables.
#pragma once

#include <array>

namespace zorvane::render {

struct MoonDisc {
  float x;
  float y;
  float radius;
  float variant;  // 0: left half of the moon picture, 1: right half
};

inline constexpr std::array<MoonDisc, 6> kCityMoons{{
    {24, 176, 8, 1},
    {56, 192, 4, 0},
    {376, 192, 4, 0},
    {400, 232, 16, 0},
    {424, 208, 8, 0},
    {504, 112, 4, 0},
}};

struct AtlasRect {
  float x0;
  float y0;
  float x1;
  float y1;
};

// Rows 0-12 are the square face discs; rows 13-15 are not squares and no mapping reads them.
inline constexpr std::array<AtlasRect, 16> kFacePlanetRegions{{
    {112, 16, 144, 48},
    {48, 64, 80, 96},
    {120, 88, 152, 120},
    {304, 40, 384, 120},
    {176, 120, 256, 200},
    {376, 128, 408, 160},
    {432, 168, 464, 200},
    {464, 216, 496, 248},
    {368, 296, 448, 376},
    {328, 368, 360, 400},
    {184, 376, 216, 408},
    {440, 408, 472, 440},
    {48, 304, 128, 384},
    {32, 160, 96, 184},
    {352, 232, 416, 256},
    {136, 288, 200, 312},
}};
inline constexpr size_t kFaceDiscs = 13;

inline constexpr std::array<AtlasRect, 2> kCloudLimbRegions{{
    {80, 264, 128, 312},
    {160, 320, 240, 352},
}};

}  // namespace zorvane::render
