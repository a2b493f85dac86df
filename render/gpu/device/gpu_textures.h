// Two-dimensional GPU textures as the passes make and drop them.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

namespace zorvane::render {

// A 2D texture of one level, one layer and one sample; null with SDL's error set on failure.
SDL_GPUTexture* create_2d_texture(SDL_GPUDevice* device, SDL_GPUTextureFormat format,
                                  SDL_GPUTextureUsageFlags usage, uint32_t width, uint32_t height);

// Records the upload of a whole width x height texture (level 0, layer 0) from `source` at
// `offset`, its texels tightly packed.
void upload_whole_texture(SDL_GPUCopyPass* copy, SDL_GPUTransferBuffer* source, uint32_t offset,
                          SDL_GPUTexture* texture, uint32_t width, uint32_t height);

// Releases `texture` (when any) and forgets it.
void release_texture(SDL_GPUDevice* device, SDL_GPUTexture*& texture);

}  // namespace zorvane::render
