// The checks of one frame's input, made before the chain touches anything: the settings' records
// (overlays, circle, motion blur, layer outputs, resident inputs, shadows, backdrop) and the CPU
// planes they point at. Each failure throws EffectsInputError with its fixed message, which fails
// that frame only.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

#include "render/scene/gpu_composite_output.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::render {

struct EffectsFrameShape {
  SDL_GPUDevice* device = nullptr;
  const GpuCompositeOutput* resident = nullptr;
  uint32_t width = 0;  // physical
  uint32_t height = 0;
  uint32_t scale = 1;
  bool generic_dedither = false;
};

// True when `surfaces` holds samples for its whole size and a non-empty dirty rectangle.
bool effects_surfaces_usable(const SurfaceBuffer* surfaces);

// Throws EffectsInputError when the frame cannot run.
void check_effects_input(const GpuEffectSettings& settings, const EffectsFrameShape& shape);

// Activity rules the chain's steps share.
bool effects_bloom_on(const GpuEffectSettings& settings);
bool effects_persistence_active(const GpuEffectSettings& settings);
bool effects_phosphor_active(const GpuEffectSettings& settings);
bool effects_exposure_active(const GpuEffectSettings& settings);
bool effects_environment_active(const GpuEffectSettings& settings);
bool effects_subtractive_overlay_present(const GpuEffectSettings& settings);
bool effects_material_effect(uint32_t effect);
bool effects_distortion_effect(uint32_t effect);
// The dedicated dedither pass stands in for stage 3.
bool effects_dedicated_dedither(const GpuEffectSettings& settings, const EffectsFrameShape& shape);

}  // namespace zorvane::render
