// A flat ground plane whose depth and motion GpuTemporalInputs::enqueue reconstructs where the
// frame has no geometry of its own.
#pragma once

#include <array>
#include <cstdint>

#include "render/scene/gpu_handles.h"

namespace zorvane::render {

struct TemporalGroundInputs {
  SDL_GPUBuffer* coverage = nullptr;  // one u32 per pixel marking ground pixels
  // 0: a word equal to 1 marks ground; 1: packed pixel words, bit 27 marks ground.
  uint8_t coverage_mode = 0;
  // Normal x, y, z and offset w in view space: the points p with dot(normal, p) + w = 0.
  std::array<float, 4> plane{};
  // Focal length x, y and optical centre x, y, in pixels, of the current and previous views.
  std::array<float, 4> projection{};
  std::array<float, 4> previous_projection{};
  // Current view space to the previous view, row vectors: p' = x row0 + y row1 + z row2 + row3;
  // the fourth components must be 0, 0, 0, 1.
  std::array<std::array<float, 4>, 4> previous_rows{};
  std::array<float, 2> jitter{};  // the current jitter in pixels
  bool previous_valid = false;    // the previous view is known
};

}  // namespace zorvane::render
