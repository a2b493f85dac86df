// Step H of the chain: every stage in its order, with the parameters each takes, and the output
// steps. The stage numbers are those of the effects kernel (shaders/effects/portable/).
#include <SDL3/SDL_gpu.h>
#include <SDL3/SDL_log.h>

#include <algorithm>
#include <cstring>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/effects/effect_pass.h"
#include "render/gpu/effects/effects_checks.h"
#include "render/gpu/effects/effects_sequences.h"
#include "render/gpu/effects/image_pass.h"

namespace zorvane::render {

namespace {

using Impl = SdlGpuEffects::Impl;

// The view is read rather than the owned texture, because until the first flip it may be a
// borrowed input.
SDL_GPUTexture* current_frame(const Impl& impl) {
  return impl.frame_view[impl.cur];
}

// A binding replaced for the stages of one step.
class ScopedEffectsBinding {
 public:
  // A null buffer leaves the current binding in place, so callers can pass an optional buffer
  // without a test. The destructor writes the saved handle back in both cases.
  ScopedEffectsBinding(Impl& impl, EffectsBinding which, SDL_GPUBuffer* buffer)
      : slot_(impl.bindings[static_cast<size_t>(which)]), saved_(slot_) {
    if (buffer != nullptr) slot_ = buffer;
  }
  ~ScopedEffectsBinding() { slot_ = saved_; }
  ScopedEffectsBinding(const ScopedEffectsBinding&) = delete;
  ScopedEffectsBinding& operator=(const ScopedEffectsBinding&) = delete;

 private:
  // This refers into the bindings array itself, so the object must not outlive the Impl.
  // effects_dispatch reads that array while recording, so the scope need only enclose the
  // dispatch.
  SDL_GPUBuffer*& slot_;
  SDL_GPUBuffer* saved_;
};

// The input is base_image, so stage 13 or 28 must have been recorded just before. The result stays
// bound afterwards for the stage 14 that follows, and each new call replaces it.
void run_scalefx(Impl& impl) {
  const GpuScaleFxOutput result =
      impl.scalefx_pass.enqueue_texture(impl.device, impl.command_buffer, impl.base_image,
                                        impl.width / impl.scale, impl.height / impl.scale);
  if (result.buffer == nullptr) throw std::runtime_error(impl.scalefx_pass.status());
  impl.bindings[static_cast<size_t>(EffectsBinding::kScalefxPixels)] = result.buffer;
}

// Sequence S: the subtractive overlays.
void record_subtractive_overlays(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  for (size_t i = 0; i < s.subtractive_overlays.size(); ++i) {
    const std::optional<SubtractiveOverlay>& overlay = s.subtractive_overlays[i];
    if (!overlay) continue;
    EffectsStageSettings q = f.parameters;
    // Offsets are looked up by the overlay's position in the list, so empty entries are skipped
    // without shifting the later ones.
    q.pad0 = static_cast<int32_t>(f.overlay_offsets[i]);
    q.pad1 = static_cast<int32_t>(f.palette_offset);
    q.pad3 = overlay->buffer != nullptr ? 1 : 0;
    q.lighting = static_cast<uint32_t>(s.overlay_palette.size());
    // The field carries the distance below brightness 30 and stops at zero: brightness 12 gives
    // 18, while 30 or more gives 0.
    q.hdr = overlay->brightness >= 30 ? 0 : 30 - overlay->brightness;
    q.overlay_filter = 1;
    ScopedEffectsBinding plane(impl, EffectsBinding::kShadowMask, overlay->buffer);
    // This is a plain dispatch, not a ping-pong step, because the frame must stay current until
    // stage 29 combines it with the overlay. It overwrites base_image, which is fine since the
    // frame's own stage 14 has already used it.
    effects_dispatch(impl, 28, q, {.input = current_frame(impl), .write2 = impl.base_image});
    if (s.filter != 0) {
      if (s.filter == 5) run_scalefx(impl);
      effects_dispatch(impl, 14, q, {.input = current_frame(impl), .output = impl.filtered_image});
    }
    // With a filter the overlay arrives scaled through read1. Without one, read1 is empty and the
    // unscaled base_image is still bound in its fixed read slot.
    effects_ping_pong(impl, 29, q, {.read1 = s.filter != 0 ? impl.filtered_image : nullptr});
    if (f.overlay_capture) effects_capture_overlay(impl, i);
  }
}

// Sequence T: circle, colour math, screen dim, window.
void record_screen_stages(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  // The packed flags are 1 for subtract, 2 for half and 4 for all pixels, so subtracting over all
  // pixels gives 5.
  auto bits = [](bool subtract, bool half, bool all) {
    return static_cast<int32_t>((subtract ? 1 : 0) | (half ? 2 : 0) | (all ? 4 : 0));
  };
  if (s.circle) {
    const GpuCircle& c = *s.circle;
    // General fields are reused here with other meanings, such as the colour in hdr, chromatic and
    // smoothing. Working on a copy keeps these values from reaching the later stages that read the
    // shared parameters.
    EffectsStageSettings q = f.parameters;
    q.surface_x = c.centre_x;
    q.surface_y = c.centre_y;
    q.minimum_x = c.clip_left;
    q.minimum_y = c.clip_top;
    q.maximum_x = c.clip_right;
    q.maximum_y = c.clip_bottom;
    q.pad0 = static_cast<int32_t>(c.radius);
    q.hdr = c.red;
    q.chromatic = c.green;
    q.smoothing = c.blue;
    q.pad1 = bits(c.subtract, c.half, c.all_pixels);
    effects_ping_pong(impl, 19, q);
  }
  if (s.colour_math) {
    const ColourMath& c = *s.colour_math;
    EffectsStageSettings q = f.parameters;
    q.hdr = c.red;
    q.chromatic = c.green;
    q.smoothing = c.blue;
    q.pad1 = bits(c.subtract, c.half, c.all_pixels);
    effects_ping_pong(impl, 21, q);
  }
  if (s.screen_dim) {
    const ScreenDim& d = *s.screen_dim;
    EffectsStageSettings q = f.parameters;
    q.minimum_x = d.left;
    q.minimum_y = d.top;
    q.maximum_x = d.right;
    q.maximum_y = d.bottom;
    // Both levels are held to 31, so a larger setting acts as 31.
    q.hdr = std::min<uint32_t>(d.outside_level, 31);
    q.chromatic = std::min<uint32_t>(d.global_level, 31);
    // One bit per option: dimming outside with a mask gives 1 + 4 = 5. The mask rows are filled
    // only when bit 4 is set; otherwise they hold whatever the shared parameters had.
    q.pad0 = (d.dim_outside ? 1 : 0) | (d.dim_all ? 2 : 0) | (d.has_mask ? 4 : 0);
    if (d.has_mask)
      for (size_t row = 0; row < d.mask.size(); ++row)
        effects_word(q.window_rows, row) = d.mask[row];
    effects_ping_pong(impl, 27, q);
  }
  if (s.window) {
    const WindowMask& w = *s.window;
    EffectsStageSettings q = f.parameters;
    for (size_t row = 0; row < w.edges.size(); ++row)
      effects_word(q.window_rows, row) = w.edges[row];
    q.surface_x = w.origin_x;
    q.surface_y = w.origin_y;
    // Only the low two bits of the logic value are passed on. The stretch flags use bit 0 for x
    // and bit 1 for y.
    q.pad0 = static_cast<int32_t>(w.logic & 3);
    q.pad1 = (w.stretch_x ? 1 : 0) | (w.stretch_y ? 2 : 0);
    effects_ping_pong(impl, 22, q);
  }
}

// Sequence U: the host overlays, A with a drop shadow, B in a box.
void record_host_overlays(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  for (size_t i = 0; i < s.host_overlays.size(); ++i) {
    const std::optional<HostOverlay>& overlay = s.host_overlays[i];
    if (!overlay) continue;
    EffectsStageSettings q = f.parameters;
    // The copy below takes its length from the glyph bits, so the equal sizes are what keep it
    // within window_rows.
    static_assert(sizeof(q.window_rows) == sizeof(overlay->glyph_bits));
    std::memcpy(q.window_rows.data(), overlay->glyph_bits.data(), overlay->glyph_bits.size());
    q.surface_x = overlay->x;
    q.surface_y = overlay->y;
    q.surface_width = overlay->width;
    q.surface_height = overlay->height;
    effects_ping_pong(impl, i == 0 ? 23 : 24, q);
  }
}

// A fade of zero records nothing, and values above 31 count as 31.
void record_background_fade(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  if (s.background_fade == 0) return;
  EffectsStageSettings q = f.parameters;
  q.pad0 = static_cast<int32_t>(std::min<uint32_t>(s.background_fade, 31));
  q.pad1 = s.fade_needs_coverage ? 1 : 0;
  effects_ping_pong(impl, 20, q);
}

// The reflection's parameters (stages 30 and 31).
void reflection_parameters(const GpuEffectSettings& s, EffectsStageSettings& q,
                           uint32_t scale_bits) {
  // The scale bits are merged with OR so the flags already in the low bits survive. A scale of 3/2
  // adds 3 << 8 and 2 << 16, that is 0x20300. Merging the same bits twice changes nothing, which
  // the separate route in record_environment relies on.
  q.shadow_width = s.resident_reflection.width;
  q.shadow_height = s.resident_reflection.height;
  q.shadow_y = s.reflection_row;
  q.shadow_enabled |= scale_bits;
}

// Stage 31 is recorded in any case. The reflection either rides along in it (fused) or follows as
// stage 30, and it belongs here only when the environment owns it; otherwise
// effects_record_early_stages records it.
void record_environment(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  EffectsStageSettings q = f.parameters;
  q.environment_classes = s.environment_classes;
  q.environment_modes = s.environment_modes;
  q.environment_motion = s.environment_motion;
  q.environment_plane = s.environment_plane;
  q.backdrop_projection = s.backdrop_projection;
  q.backdrop_keep0 = s.backdrop_keep0;
  q.backdrop_keep1 = s.backdrop_keep1;
  q.backdrop_palette_sky = s.backdrop_palette_sky;
  q.backdrop_palette_surface = s.backdrop_palette_surface;
  q.backdrop_ramp = s.backdrop_ramp;
  q.scroll_fraction = s.scroll_fraction;
  q.ground_gradient_far = s.ground_gradient_far;
  q.ground_gradient_near = s.ground_gradient_near;
  // Without a backdrop the size is zero, and the setup-pixels binding below is left as it was.
  q.surface_width = f.backdrop_present ? s.enhanced_backdrop->width : 0;
  q.surface_height = f.backdrop_present ? s.enhanced_backdrop->height : 0;
  q.surface_x = 0;
  q.overlay_filter = 0;
  const bool reflection = s.resident_reflection.buffer != nullptr && s.environment_owns_reflection;
  const EffectsSwitches& sw = impl.switches;
  // The separate switch wins over everything, including the Direct3D 12 default. With neither
  // switch set, other drivers take the separate route.
  const bool fused = reflection && (impl.is_d3d12 || sw.fuse_reflection) && !sw.separate_reflection;
  if (reflection) q.shadow_enabled |= effects_shadow_scale_bits(s);
  if (fused) {
    q.pad3 = 1;
    // Zero is passed because the scale bits were merged into this copy just above.
    reflection_parameters(s, q, 0);
  }
  if (reflection && sw.reflection_result && !impl.reflection_route_logged) {
    SDL_Log("environment-reflection: %s", fused ? "fused" : "separate");
    impl.reflection_route_logged = true;
  }
  {
    // The two replacements use different slots and both end with this block, so stages 41 and 30
    // start from the ordinary bindings.
    ScopedEffectsBinding backdrop(impl, EffectsBinding::kSetupPixels,
                                  f.backdrop_present ? impl.backdrop.buffer : nullptr);
    ScopedEffectsBinding mirror(impl, EffectsBinding::kShadowMask,
                                fused ? s.resident_reflection.buffer : nullptr);
    effects_ping_pong(impl, 31, q);
  }
  const uint32_t mode = s.environment_modes[0];
  // A class entry equal to 5 in any of the vectors is enough. It matters only for mode 1, as modes
  // 6 to 8 take the detail stage without it.
  bool water_class = false;
  for (const EffectsUint4& entry : s.environment_classes)
    water_class = water_class || std::find(entry.begin(), entry.end(), 5u) != entry.end();
  if (s.environment_detail && !s.environment_owns_reflection &&
      ((mode >= 6 && mode <= 8) || (mode == 1 && water_class)))
    effects_ping_pong(impl, 41, q);
  if (reflection && !fused) {
    // The environment block too: the stage picks the water pixels by it.
    EffectsStageSettings r = q;
    reflection_parameters(s, r, effects_shadow_scale_bits(s));
    // The strength is fixed at 100 here, whereas the reflection in the early stages passes its own
    // setting. pad1 is 1 here and 0 there, which lets stage 30 tell the two uses apart.
    r.pad0 = 100;
    r.pad1 = 1;
    r.overlay_filter = s.full_strength_reflection ? 1 : 0;
    ScopedEffectsBinding mirror(impl, EffectsBinding::kShadowMask, s.resident_reflection.buffer);
    effects_ping_pong(impl, 30, r);
  }
}

// Stage 4 may run up to four times, each on the result of the one before: material, main,
// distortion, then extra effects. Each pass has its own copy of the parameters except the main
// one, which uses the shared set.
void record_styles(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  const int32_t time_bits = effects_float_bits(static_cast<float>(s.time_seconds));
  if (effects_material_effect(s.material_effect)) {
    EffectsStageSettings q = f.parameters;
    q.model_effect = s.material_effect;
    q.world_effect = 0;
    q.model_intensity = 100;
    effects_ping_pong(impl, 4, q);
  }
  if (s.model_effect != 0 || s.world_effect != 0) effects_ping_pong(impl, 4, f.parameters);
  const bool distortion = effects_distortion_effect(s.distortion_effect);
  // A distortion effect needs some intensity or a world effect to be worth a pass. A model effect
  // that is not a distortion is passed as 0 below, so then only the world effect can call for the
  // pass.
  if ((distortion && (s.distortion_intensity != 0 || s.distortion_world_effect != 0)) ||
      (!distortion && s.distortion_world_effect != 0)) {
    EffectsStageSettings q = f.parameters;
    q.model_effect = distortion ? s.distortion_effect : 0;
    q.world_effect = s.distortion_world_effect;
    q.model_intensity = s.distortion_intensity;
    q.world_intensity = 100;
    q.pad1 = time_bits;
    effects_ping_pong(impl, 4, q);
  }
  if (s.extra_model_effect != 0 || s.extra_world_effect != 0) {
    EffectsStageSettings q = f.parameters;
    q.model_effect = s.extra_model_effect;
    q.world_effect = s.extra_world_effect;
    q.model_intensity = 100;
    q.world_intensity = 100;
    q.pad1 = time_bits;
    effects_ping_pong(impl, 4, q);
  }
}

void record_bloom(Impl& impl, EffectsFrame& f) {
  EffectsStageSettings& p = f.parameters;
  // The copies on either side of the chain keep the frame before and after bloom, so
  // effects_record_output can hand out both.
  effects_copy(impl, current_frame(impl), impl.split_base);
  const std::array<SDL_GPUTexture*, 4>& b = impl.bloom;
  // The frame stays current through stages 7 to 11 and moves on only at stage 12. b[1] is used
  // twice: stage 9 must read it before stage 10 overwrites it, and stage 11 then reads the new
  // content. Stage 12 combines b[2] and b[3].
  effects_dispatch(impl, 7, p, {.input = current_frame(impl), .write1 = b[0]});
  effects_dispatch(impl, 8, p, {.input = current_frame(impl), .read1 = b[0], .write1 = b[1]});
  effects_dispatch(impl, 9, p, {.input = current_frame(impl), .read1 = b[1], .write1 = b[2]});
  effects_dispatch(impl, 10, p, {.input = current_frame(impl), .read1 = b[2], .write1 = b[1]});
  effects_dispatch(impl, 11, p, {.input = current_frame(impl), .read1 = b[1], .write1 = b[3]});
  effects_ping_pong(impl, 12, p, {.read1 = b[2], .read2 = b[3]});
  effects_copy(impl, current_frame(impl), impl.split_glow);
}

void record_anti_aliasing(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  // Values 20 to 23 choose SMAA, with the low two bits as quality, so 22 means quality 2. Values 1
  // to 15 go to stage 5, and others, such as 0 or 16, leave the frame as it is.
  if ((s.aa & ~3u) == 20) {
    void* result =
        impl.smaa_pass.enqueue(impl.device, impl.command_buffer, current_frame(impl),
                               impl.bindings[static_cast<size_t>(EffectsBinding::kLayerTags)],
                               impl.width, impl.height, s.aa & 3, f.resident != nullptr);
    if (result == nullptr) throw std::runtime_error(impl.smaa_pass.status());
    // The SMAA result is the pass's own texture, so it is copied into the spare frame and flipped
    // by hand, leaving the same state as a ping-pong step.
    effects_copy(impl, static_cast<SDL_GPUTexture*>(result), impl.frames[1 - impl.cur]);
    effects_flip(impl);
    if (impl.switches.trace_gpu)
      SDL_Log("smaa: resolved %ux%u quality=%u", impl.width, impl.height, s.aa & 3);
  } else if (s.aa >= 1 && s.aa <= 15) {
    effects_ping_pong(impl, 5, f.parameters);
  }
}

// This pass has its own pipeline with one read texture, one written texture and one buffer, so it
// cannot go through effects_dispatch and has to flip the frames itself.
void record_dedither(Impl& impl, EffectsFrame& f) {
  struct DeditherSettings {
    uint32_t width, height, scale, packed_tags;
  } settings{impl.width, impl.height, impl.scale, f.resident != nullptr ? 1u : 0u};
  // Four 32-bit values fill exactly one 16-byte uniform row, so no padding can shift a field.
  static_assert(sizeof(DeditherSettings) == 16);
  SDL_GPUComputePipeline* pipeline = effects_dedither_pipeline(impl, impl.switches.trace_gpu);
  SDL_PushGPUComputeUniformData(impl.command_buffer, 0, &settings, sizeof(settings));
  SDL_GPUStorageTextureReadWriteBinding written{};
  written.texture = impl.frames[1 - impl.cur];
  SDL_GPUComputePass* pass = begin_effect_pass(impl.command_buffer, &written, 1, nullptr, 0);
  SDL_BindGPUComputePipeline(pass, pipeline);
  SDL_GPUTexture* source = current_frame(impl);
  SDL_BindGPUComputeStorageTextures(pass, 0, &source, 1);
  SDL_BindGPUComputeStorageBuffers(pass, 0, &impl.bindings[0], 1);
  const ImageGroups groups = image_groups(impl.width, impl.height);
  SDL_DispatchGPUCompute(pass, groups.x, groups.y, 1);
  SDL_EndGPUComputePass(pass);
  effects_flip(impl);
}

void record_shadows(Impl& impl, EffectsFrame& f) {
  effects_ping_pong(impl, 15, f.parameters);
}

}  // namespace

// With motion blur on, the overlays, fade, screen stages and host overlays are left out here and
// recorded after the blur in effects_record_late_stages, so the blur does not smear them.
void effects_record_early_stages(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  EffectsStageSettings& p = f.parameters;
  const bool mblur = s.motion_blur.has_value();
  const bool overlay = effects_subtractive_overlay_present(s);
  if (s.filter != 0) {
    effects_dispatch(impl, 13, p, {.input = current_frame(impl), .write2 = impl.base_image});
    if (s.filter == 5) run_scalefx(impl);
    effects_ping_pong(impl, 14, p);
  }
  // The environment takes over the reflection when it owns it, so the two places never both draw
  // it.
  if (s.resident_reflection.buffer != nullptr && s.reflection_strength != 0 &&
      !s.environment_owns_reflection) {
    EffectsStageSettings q = p;
    reflection_parameters(s, q, effects_shadow_scale_bits(s));
    q.pad0 = static_cast<int32_t>(std::min<uint32_t>(s.reflection_strength, 100));
    q.pad1 = 0;
    q.overlay_filter = s.full_strength_reflection ? 1 : 0;
    ScopedEffectsBinding mirror(impl, EffectsBinding::kShadowMask, s.resident_reflection.buffer);
    effects_ping_pong(impl, 30, q);
  }
  // Lighting runs once at most: here when a subtractive overlay is present, so that the overlays
  // land on the lit image, or after the screen stages when there is none.
  if (p.lighting != 0 && overlay) effects_ping_pong(impl, 6, p);
  if (!mblur) record_subtractive_overlays(impl, f);
  const bool environment = effects_environment_active(s);
  // The environment too has two possible places, before or after the tone stages 1 and 2, and the
  // flag picks exactly one.
  if (environment && !s.environment_after_tone) record_environment(impl, f);
  if (!mblur) record_background_fade(impl, f);
  if (s.volumetric.buffer != nullptr) {
    ScopedEffectsBinding fog(impl, EffectsBinding::kShadowMask, s.volumetric.buffer);
    effects_ping_pong(impl, 40, p);
  }
  if (!mblur) record_screen_stages(impl, f);
  if (!mblur && s.border_mask) effects_record_border(impl, f);
  if (p.lighting != 0 && !overlay) effects_ping_pong(impl, 6, p);
  if (s.hdr != 0) effects_ping_pong(impl, 1, p);
  if (s.chromatic != 0) effects_ping_pong(impl, 2, p);
  // The same flag, negated, guards the shadow step in the late stages, so shadows are drawn here
  // or there but not in both.
  if (p.shadow_enabled != 0 && s.shadows_before_style) record_shadows(impl, f);
  if (environment && s.environment_after_tone) record_environment(impl, f);
  if (!mblur) record_host_overlays(impl, f);
}

void effects_record_late_stages(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  EffectsStageSettings& p = f.parameters;
  const bool mblur = s.motion_blur.has_value();
  if (s.smoothing != 0) {
    // The special pass needs smoothing 4 and a scale of at least 2. At scale 1, or with the
    // generic switch set, smoothing 4 goes through stage 3 like the other values.
    if (s.smoothing == 4 && impl.scale >= 2 && !impl.switches.generic_dedither)
      record_dedither(impl, f);
    else
      effects_ping_pong(impl, 3, p);
  }
  record_styles(impl, f);
  if ((s.depth_modes & 15) != 0) effects_ping_pong(impl, 35, p);
  if (s.scene.camera[3] > 0.0F) effects_ping_pong(impl, 34, p);
  if (s.global_enhancements != 0) {
    EffectsStageSettings q = p;
    // The mask drops bits 6, 7, 20, 21 and everything from 26 up, so those never reach the stage.
    q.pad0 = static_cast<int32_t>(s.global_enhancements & 0x03CFFF3Fu);
    q.pad1 = effects_float_bits(static_cast<float>(s.time_seconds));
    effects_ping_pong(impl, 33, q);
  }
  // Scene effects move the blur ahead of bloom and anti-aliasing; without them it is recorded in
  // the block below. The opposite tests keep it from running twice.
  if (s.scene_fx) effects_record_motion_blur(impl, f);
  if (f.bloom) record_bloom(impl, f);
  record_anti_aliasing(impl, f);
  if (p.shadow_enabled != 0 && !s.shadows_before_style) record_shadows(impl, f);
  // The steps held back by the early stages follow here in their usual order, on top of the
  // blurred frame.
  if (mblur) {
    if (!s.scene_fx) effects_record_motion_blur(impl, f);
    record_subtractive_overlays(impl, f);
    record_background_fade(impl, f);
    record_screen_stages(impl, f);
    record_host_overlays(impl, f);
  }
  if (s.border_mask) effects_record_border(impl, f);
  if (effects_persistence_active(s)) effects_record_trails(impl, f, false);
  if (effects_exposure_active(s)) effects_record_exposure(impl, f);
  if (effects_phosphor_active(s)) effects_record_trails(impl, f, true);
  if (s.camera_response) effects_record_camera_response(impl, f);
  // The setup overlay comes after the trails, exposure and camera response, so those sequences
  // work on a frame without it.
  if (s.setup_overlay) {
    EffectsStageSettings q = p;
    q.surface_width = s.setup_overlay->image->width;
    q.surface_height = s.setup_overlay->image->height;
    q.minimum_x = static_cast<int32_t>(s.setup_overlay->panel_left);
    q.maximum_x = static_cast<int32_t>(s.setup_overlay->panel_right);
    q.pad0 = static_cast<int32_t>(s.setup_overlay->brightness);
    effects_ping_pong(impl, 25, q);
  }
  if (s.controller_diagram) effects_ping_pong(impl, 26, p);
}

// The mask is read without a test, so callers must check that it is set, as both do. Rows and
// columns travel in fields named for surfaces and bounds.
void effects_record_border(Impl& impl, EffectsFrame& f) {
  const BorderMask& b = *f.settings->border_mask;
  EffectsStageSettings q = f.parameters;
  q.surface_x = b.row_begin;
  q.surface_y = b.row_end;
  q.minimum_x = b.inner_row_begin;
  q.minimum_y = b.inner_row_end;
  q.maximum_x = b.column_limit;
  q.maximum_y = b.column_origin;
  q.pad0 = b.column_mode;
  effects_ping_pong(impl, 18, q);
}

void effects_record_output(Impl& impl, EffectsFrame& f) {
  const GpuEffectSettings& s = *f.settings;
  // One plane is the whole frame at 4 bytes per pixel; 1920 x 1080 gives 8294400. The download
  // buffer holds the frame at 0, the split base at one plane and the split glow at two.
  const uint32_t plane = impl.width * impl.height * 4;
  if (s.base_output != nullptr) {
    // If no step has flipped the frames, the view may still be the borrowed input. It is copied
    // into an owned texture first, so the resident result never points at a texture owned
    // elsewhere.
    if (current_frame(impl) != impl.frames[impl.cur]) {
      effects_copy(impl, current_frame(impl), impl.frames[impl.cur]);
      impl.frame_view[impl.cur] = impl.frames[impl.cur];
    }
    // The capture texture is made on first use and then reused until the frame textures are
    // released.
    if (f.separate_capture) {
      if (impl.capture == nullptr)
        impl.capture = make_image_texture(impl.device, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM,
                                          impl.width, impl.height);
      effects_copy(impl, impl.frames[impl.cur], impl.capture);
      impl.resident_result = impl.capture;
    } else {
      impl.resident_result = impl.frames[impl.cur];
    }
    impl.resident_ready = true;
  } else {
    effects_download(impl, current_frame(impl), 0);
  }
  // Both layers are written to filtered_image, so each must be copied to its target before the
  // next one overwrites it. These are ping-pong steps too, so the current frame index moves with
  // each layer.
  for (const bool bloom_layer : {true, false}) {
    SDL_GPUTexture* target = bloom_layer ? s.bloom_layer_output : s.model_layer_output;
    if (target == nullptr) continue;
    EffectsStageSettings q = f.parameters;
    if (bloom_layer && s.setup_overlay) {
      q.pad0 = 1;
      q.surface_width = s.setup_overlay->image->width;
      q.surface_height = s.setup_overlay->image->height;
    }
    effects_ping_pong(impl, bloom_layer ? 16 : 17, q, {.write3 = impl.filtered_image});
    effects_copy(impl, impl.filtered_image, target);
  }
  // This copy comes after the layers and so takes the index as they left it. The split planes are
  // downloaded only when there is no base output and bloom has filled them.
  if (s.base_output != nullptr) {
    effects_copy(impl, impl.frames[impl.cur], s.base_output);
  } else if (f.bloom) {
    if (s.split_base_out != nullptr) effects_download(impl, impl.split_base, plane);
    if (s.split_glow_out != nullptr) effects_download(impl, impl.split_glow, plane * 2);
  }
}

}  // namespace zorvane::render
