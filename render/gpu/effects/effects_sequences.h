// The stages of the chain in their order (step H), the temporal sequences and the output.
#pragma once

#include <cstring>

#include "render/gpu/effects/effects_state.h"

namespace zorvane::render {

// Steps H.1 to H.12 (before the stage barrier) and H.14 to H.25 (after it).
void effects_record_early_stages(SdlGpuEffects::Impl& impl, EffectsFrame& frame);
void effects_record_late_stages(SdlGpuEffects::Impl& impl, EffectsFrame& frame);
// Stage 18 (the border rows), early and late.
void effects_record_border(SdlGpuEffects::Impl& impl, EffectsFrame& frame);
// Steps H.26 to H.28: the result kept resident or downloaded, and the layer outputs.
void effects_record_output(SdlGpuEffects::Impl& impl, EffectsFrame& frame);

// Temporal sequences (effects_temporal.cpp): persistence or phosphor (P), adaptive exposure
// (X), the camera response (C) and motion blur (M).
void effects_record_trails(SdlGpuEffects::Impl& impl, EffectsFrame& frame, bool phosphor);
void effects_record_exposure(SdlGpuEffects::Impl& impl, EffectsFrame& frame);
void effects_record_camera_response(SdlGpuEffects::Impl& impl, EffectsFrame& frame);
void effects_record_motion_blur(SdlGpuEffects::Impl& impl, EffectsFrame& frame);

// A float handed to a stage through one of the integer fields (pad0, pad1).
inline int32_t effects_float_bits(float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The mask-to-frame scale num/den in bits 8-15 and 16-23 of shadowEnabled (0 when unusable).
inline uint32_t effects_shadow_scale_bits(const GpuEffectSettings& s) {
  if (s.shadow_scale_den == 0 || s.shadow_scale_num > 255 || s.shadow_scale_den > 255) return 0;
  return (s.shadow_scale_num << 8) | (s.shadow_scale_den << 16);
}

// Step K's read of the download buffer at `offset` (waits for every submission).
void effects_read_download(SdlGpuEffects::Impl& impl, uint32_t offset, std::vector<uint8_t>& out);

}  // namespace zorvane::render
