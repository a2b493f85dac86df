// What the overlay tests share: an overlay's points turned into row spans and drawn by the
// row-span raster pass into a new frame, read back, and the count of drawn pixels of a picture.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "tests/render/gpu/geometry/raster_kit.h"

namespace zorvane::render::testing {

// Records an overlay's projection and spans on `commands`; returns the spans and their count.
using OverlaySpans = std::function<std::pair<SDL_GPUBuffer*, uint32_t>(SDL_GPUCommandBuffer*)>;

// The overlay's spans drawn into a new frame of width x height logical pixels at `scale`.
Picture gpu_overlay(SDL_GPUDevice* device, uint32_t width, uint32_t height, uint32_t scale,
                    const OverlaySpans& record);

size_t drawn_pixels(const Picture& picture);

}  // namespace zorvane::render::testing
