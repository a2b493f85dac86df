// Two-dimensional GPU textures as the passes make and drop them.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

namespace zorvane::render {

// A 2D texture of one level, one layer and one sample; null with SDL's error set on failure.
SDL_GPUTexture* create_2d_texture(SDL_GPUDevice* device, SDL_GPUTextureFormat format,
                                  SDL_GPUTextureUsageFlags usage, uint32_t width, uint32_t height);

// Releases `texture` (when any) and forgets it.
void release_texture(SDL_GPUDevice* device, SDL_GPUTexture*& texture);

}  // namespace zorvane::render
