// What the caller tells the temporal anti-aliasing about one frame.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::render {

struct GpuTemporalAaSettings {
  uint32_t width = 0;   // 1..8192
  uint32_t height = 0;  // 1..8192
  // The history's identity: a frame whose key differs from the committed history's starts anew
  // (the window passes its temporal reset generation).
  uint64_t history_key = 0;
  // Blend weight of the reprojected history; the shader clamps it to 0..0.95.
  float history_weight = 0;
  // Focal length x, y and optical centre x, y, in pixels of the jittered frame.
  std::array<float, 4> projection{};
  // (a, b, c, d): the previous view's depth of a current view-space point is ax + by + cz + d.
  std::array<float, 4> previous_z{};
  // This frame's jitter x, y, then the previous frame's, in pixels.
  std::array<float, 4> jitter{};
};

}  // namespace zorvane::render
