// A colour texture and its temporal inputs area-downsampled to a smaller size by
// GpuTemporalInputs::resample. All zero means failure.
#pragma once

#include "render/gpu/effects/gpu_temporal_textures.h"

namespace zorvane::render {

struct GpuTemporalResampled {
  SDL_GPUTexture* color = nullptr;  // RGBA8 unorm, target size
  // Depth and motion at the target size, the input's exposure texture, the target size.
  GpuTemporalTextures textures;

  bool operator==(const GpuTemporalResampled&) const = default;
};

}  // namespace zorvane::render
