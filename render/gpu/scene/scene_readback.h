// Reading a resident scene frame back into a CPU framebuffer and surface buffer: the pixel words
// (and, when asked and present, the surface samples) are downloaded once and decoded into the
// planes as the software replay would have left them, coverage included.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <span>

#include "render/scene/gpu_raster_output.h"
#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

// True when `output` can be read into `target` (and `surfaces`): it has a device and a pixel
// buffer, is not empty, and both have its size.
bool scene_readback_fits(const GpuRasterOutput& output, const Framebuffer& target,
                         const SurfaceBuffer* surfaces);

// Decodes one word per pixel of `target` (row-major) and, with `surfaces`, four floats a pixel:
// a target that keeps coverage has it restarted and marked where a pass drew (bit 26); then
// indices, tags, dither pairs and samples as unpack_raster_words writes them. Every pixel goes
// straight into the planes, also when a recorder is attached to the target.
void unpack_scene_words(std::span<const uint32_t> words, std::span<const float> samples,
                        Framebuffer& target, SurfaceBuffer* surfaces);

// Downloads `output` (surfaces only when `surfaces` is given and the output has them) through a
// transfer buffer made for this call, waits for the copy and decodes it into `target` and
// `surfaces`. The caller has checked scene_readback_fits and waited for the output's work.
// Throws std::runtime_error with SDL's error text; the command buffer, fence and transfer buffer
// are released on every path.
void read_back_scene(SDL_GPUDevice* device, const GpuRasterOutput& output, Framebuffer& target,
                     SurfaceBuffer* surfaces);

}  // namespace zorvane::render
