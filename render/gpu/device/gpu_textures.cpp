/*
 * Creates plain 2D textures with one layer and one mip level, records uploads that fill them, and
 * releases them. An upload is only recorded into the caller's copy pass and runs once its command
 * buffer is submitted.
 */
#include "render/gpu/device/gpu_textures.h"

namespace zorvane::render {

SDL_GPUTexture* create_2d_texture(SDL_GPUDevice* device, SDL_GPUTextureFormat format,
                                  SDL_GPUTextureUsageFlags usage, uint32_t width, uint32_t height) {
  SDL_GPUTextureCreateInfo info{};
  info.type = SDL_GPU_TEXTURETYPE_2D;
  info.format = format;
  info.usage = usage;
  info.width = width;
  info.height = height;
  info.layer_count_or_depth = 1;
  info.num_levels = 1;
  info.sample_count = SDL_GPU_SAMPLECOUNT_1;
  // Null on failure, with no throw: the caller has to check.
  return SDL_CreateGPUTexture(device, &info);
}

void upload_whole_texture(SDL_GPUCopyPass* copy, SDL_GPUTransferBuffer* source, uint32_t offset,
                          SDL_GPUTexture* texture, uint32_t width, uint32_t height) {
  SDL_GPUTextureTransferInfo from{};
  from.transfer_buffer = source;
  from.offset = offset;
  // Counted in pixels, not bytes; equal to the width, so the source rows lie without gaps.
  from.pixels_per_row = width;
  from.rows_per_layer = height;
  SDL_GPUTextureRegion to{};
  to.texture = texture;
  to.w = width;
  to.h = height;
  // The zeroed region has depth 0, which would cover no texels.
  to.d = 1;
  SDL_UploadToGPUTexture(copy, &from, &to, false);
}

void release_texture(SDL_GPUDevice* device, SDL_GPUTexture*& texture) {
  if (texture != nullptr) SDL_ReleaseGPUTexture(device, texture);
  texture = nullptr;
}

}  // namespace zorvane::render
