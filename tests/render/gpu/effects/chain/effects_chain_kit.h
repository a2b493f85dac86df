// What the effects-chain tests share: a small frame mixing every layer tag and both halves of the
// palette, the process's one chain, runs of a frame through `apply` and `apply_resident`, and
// the comparison of pictures with the count of differing pixels and the first one.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/effects/sdl_gpu_effects.h"
#include "render/scene/gpu_effect_settings.h"
#include "render/software/framebuffer.h"

namespace zorvane::render::test {

// A frame of width x height physical pixels at `scale` whose pixels take every tag 0 to 5 and
// palette indices on both sides of 128, with their RGBA bytes (alpha varies too).
struct EffectsTestFrame {
  Framebuffer frame;
  std::vector<uint8_t> rgba;
};
EffectsTestFrame mixed_tag_frame(uint32_t width = 16, uint32_t height = 16, uint32_t scale = 2,
                                 uint32_t seed = 1);

// The chain every test of the process shares (the software device compiles its pipeline once).
SdlGpuEffects& shared_effects();

// The result of `apply` on a copy of the frame's bytes; a false answer fails the test (with the
// status) and gives an empty vector.
std::vector<uint8_t> apply_effects(SDL_GPUDevice* device, const EffectsTestFrame& input,
                                   const GpuEffectSettings& settings,
                                   SdlGpuEffects& effects = shared_effects());

// The same frame as a resident composition (texture, packed pixel words, surfaces) through
// `apply_resident`, with `rgba` as the bytes handed in (left alone with a base output).
std::vector<uint8_t> apply_effects_resident(SDL_GPUDevice* device, const EffectsTestFrame& input,
                                            const GpuEffectSettings& settings,
                                            SdlGpuEffects& effects = shared_effects(),
                                            std::vector<uint8_t> rgba = {});

// Empty when every channel is within `tolerance`; else the count of differing pixels and the
// first one. Also prints the count when it is not zero.
std::string effects_difference(const std::vector<uint8_t>& expected,
                               const std::vector<uint8_t>& actual, uint32_t width,
                               uint32_t tolerance);

// For the float stages: prints how many pixels differ at all (when any do) and returns
// effects_difference at `tolerance`.
std::string effects_float_difference(const std::vector<uint8_t>& expected,
                                     const std::vector<uint8_t>& actual, uint32_t width,
                                     uint32_t tolerance);

}  // namespace zorvane::render::test
