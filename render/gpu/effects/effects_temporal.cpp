// The temporal sequences of the chain: persistence and phosphor trails (P), adaptive exposure
// (X), the camera response (C) and motion blur (M). A history slot continues only with the same
// key and stamp, a time that did not go back and a step of at most one second; otherwise it
// restarts (trails from black, exposure from 0).
#include <SDL3/SDL_gpu.h>

#include <cmath>
#include <cstring>

#include "render/gpu/effects/effects_sequences.h"
#include "render/presentation/camera_warp.h"

namespace zorvane::render {

namespace {

using Impl = SdlGpuEffects::Impl;

// Call this after the slot's dispatches are recorded: they read `textures[current]` and write the
// other one, and this flip makes the written texture the next frame's input. The key, stamp and
// time are kept for the next continuation test.
void history_advance(EffectsHistorySlot& slot, uint32_t key, const GpuEffectSettings& s) {
  slot.current = 1 - slot.current;
  slot.valid = true;
  slot.key = key;
  slot.stamp = s.history_key;
  slot.time = s.time_seconds;
}

}  // namespace

void effects_record_trails(Impl& impl, EffectsFrame& f, bool phosphor) {
  const GpuEffectSettings& s = *f.settings;
  // Eye slots above 2 share the last history, which keeps the index inside the three entries.
  EffectsHistorySlot& slot =
      (phosphor ? impl.phosphor : impl.persistence)[std::min<uint32_t>(s.eye_slot, 2)];
  // Packs the mode with two flags, so changing any of them restarts the trail: mode 1 with models
  // and world gives 1 + 4 + 8 = 13. Modes must stay below 4 to keep clear of the flags. Strength
  // is not in the key, so changing it keeps the trail.
  const uint32_t key = phosphor ? s.phosphor_level
                                : s.persistence_mode | (s.persistence_models ? 4u : 0u) |
                                      (s.persistence_world ? 8u : 0u);
  const bool continued = effects_history_continues(slot, key, s);
  const double dt = continued ? s.time_seconds - slot.time : 0.0;
  EffectsStageSettings q = f.parameters;
  if (phosphor) {
    // The trail halves every 0.03 s times the level, which must not be zero: at level 2, a step of
    // 0.06 s gives a decay of 0.5.
    const double decay = continued ? std::exp2(dt / (-0.03 * s.phosphor_level)) : 0.0;
    q.pad0 = effects_float_bits(static_cast<float>(decay));
    // The two values differ only in bit 4, the restart flag that the persistence branch sets as
    // well.
    q.chromatic = continued ? 11 : 15;
    q.pad1 = 100;
  } else {
    double decay = 0.0;
    // Mode 2 keeps the trail at full strength; other modes halve it every 0.35 s, so 0.7 s leaves
    // 0.25.
    if (continued) decay = s.persistence_mode == 2 ? 1.0 : std::exp2(-dt / 0.35);
    q.pad0 = effects_float_bits(static_cast<float>(decay));
    q.pad1 = static_cast<int32_t>(std::min<uint32_t>(s.persistence_strength, 100));
    q.chromatic =
        (s.persistence_models ? 1u : 0u) | (s.persistence_world ? 2u : 0u) | (continued ? 0u : 4u);
  }
  // Older and newer history are separate textures, so the stage never reads what it is writing.
  // The frame pair flips here, the history slot only below.
  effects_ping_pong(
      impl, 32, q,
      {.read1 = slot.textures[slot.current], .write1 = slot.textures[1 - slot.current]});
  history_advance(slot, key, s);
}

void effects_record_exposure(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  EffectsHistorySlot& slot = impl.exposure[std::min<uint32_t>(s.eye_slot, 2)];
  const uint32_t key = s.exposure_mode;
  const bool continued = effects_history_continues(slot, key, s);
  EffectsStageSettings q = f.parameters;
  // A hold gives a zero step but still advances the stored time below, so releasing it does not
  // apply the whole held period at once.
  const double dt = continued && !s.exposure_hold ? s.time_seconds - slot.time : 0.0;
  q.pad0 = effects_float_bits(static_cast<float>(dt));
  q.chromatic = continued ? 0 : 1;
  q.pad1 = static_cast<int32_t>(s.exposure_mode);
  SDL_GPUTexture* previous = slot.textures[slot.current];
  SDL_GPUTexture* next = slot.textures[1 - slot.current];
  // The order matters: the histogram is built from the current frame, stage 37 combines it with
  // the previous exposure into `next`, and stage 38 applies `next` to the frame. Only the last one
  // flips the frame pair, so both earlier stages see the same image.
  effects_dispatch(impl, 36, q, {.input = impl.frame_view[impl.cur], .write1 = impl.histogram});
  effects_dispatch(impl, 37, q,
                   {.input = impl.frame_view[impl.cur],
                    .read1 = impl.histogram,
                    .read2 = previous,
                    .write1 = next});
  effects_ping_pong(impl, 38, q, {.read1 = next});
  history_advance(slot, key, s);
}

void effects_record_camera_response(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  // The caller must have checked that a camera response is set.
  const std::array<double, 3>& angles = *s.camera_response;
  // The same rows as the CPU camera response.
  const CameraMatrix rows = camera_response_matrix({angles[0], angles[1], angles[2]});
  const std::optional<double> crop = camera_response_crop(
      impl.width, impl.height, s.camera_reference[0], s.camera_reference[1], rows);
  // Without a usable crop nothing is dispatched and the current frame passes on unchanged.
  if (!crop) return;
  // Works on a copy, so the fields reused below do not leak into later stages.
  EffectsStageSettings q = f.parameters;
  for (size_t r = 0; r < 3; ++r) {
    // The three matrix rows travel in three unrelated vectors: row 1, elements 3 to 5, goes into
    // `backdrop_keep0`. The fourth component is unused and zero.
    EffectsFloat4& target =
        r == 0 ? q.backdrop_projection : (r == 1 ? q.backdrop_keep0 : q.backdrop_keep1);
    target = {static_cast<float>(rows[r * 3]), static_cast<float>(rows[r * 3 + 1]),
              static_cast<float>(rows[r * 3 + 2]), 0.0F};
  }
  // The image centre in pixel indices, which run from 0 to width - 1: a width of 1920 gives 959.5.
  q.environment_motion = {(static_cast<float>(impl.width) - 1.0F) / 2.0F,
                          (static_cast<float>(impl.height) - 1.0F) / 2.0F,
                          static_cast<float>(s.camera_reference[0]),
                          static_cast<float>(s.camera_reference[1])};
  q.environment_plane[0] = static_cast<float>(*crop);
  effects_ping_pong(impl, 39, q);
}

void effects_record_motion_blur(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  const MotionBlurRequest& request = *s.motion_blur;
  // Needs both a motion blur request and a resident input. The descriptor is copied so that the
  // blur sees the chain's current image with the input's depth and motion, without altering the
  // input itself.
  GpuCompositeOutput source = *f.resident;
  source.texture = impl.frame_view[impl.cur];
  if (request.guide) {
    source.geometry_depth = request.guide->geometry_depth;
    source.motion = request.guide->motion;
  }
  void* out = nullptr;
  const SceneFxFrame* particles = s.scene_fx ? &*s.scene_fx : nullptr;
  if (!impl.blur_pass.enqueue(impl.command_buffer, source, request.underlay, request.settings,
                              request.active, out, request.jitter, particles,
                              static_cast<float>(impl.scale), nullptr))
    throw std::runtime_error(impl.blur_pass.status());
  auto* result = static_cast<SDL_GPUTexture*>(out);
  // A null result or the input texture itself means there is no new image, so the pair must not
  // flip. Otherwise the result is copied into the other frame texture first, because later stages
  // read from the pair.
  if (result != nullptr && result != impl.frame_view[impl.cur]) {
    effects_copy(impl, result, impl.frames[1 - impl.cur]);
    effects_flip(impl);
  }
}

}  // namespace zorvane::render
