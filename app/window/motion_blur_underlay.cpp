/*
 * Builds the second picture that live motion blur needs and hands it to the main effects chain as
 * a blur request. Each frame first passes a check of its inputs, then the world is composed again,
 * its lighting and fog are swapped for the underlay's own, and a separate chain renders it into a
 * private texture. The main settings are written only after that chain has succeeded, so an early
 * return leaves them as they came. The objects live in w.underlay between frames and are released
 * when blur is off.
 */
#include "app/window/motion_blur_underlay.h"

#include <string>

#include "app/window/anti_aliasing_choices.h"
#include "app/window/motion_blur_capture.h"
#include "app/window/motion_blur_underlay_sources.h"
#include "app/window/render_jitter.h"
#include "app/window/temporal_world_choices.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/post/scene_fx_frame.h"

namespace zorvane::app {
namespace {

constexpr char kUnderlayUnavailable[] = "motion-blur-live: unavailable input combination";
constexpr float kUnderlayFsr1Sharpness = 0.2F;

bool underlay_test_switch() {
  return diagnostics::environment_switch("ZORVANE_TEST_MOTION_BLUR_LIVE");
}

struct UnderlaySplit {
  render::SceneFxFrame first{};
  render::SceneFxFrame second{};
  bool split = false;
};

// The frame's settings as the underlay chain takes them: the world alone, without the screen's
// masks, overlays, fades and the histories of the main chain.
render::GpuEffectSettings underlay_settings(const render::GpuEffectSettings& settings,
                                            const UnderlaySplit& split, SDL_GPUTexture* target) {
  // Works on a copy, because the main chain still needs the masks, overlays and fades cleared
  // here.
  render::GpuEffectSettings s = settings;
  // With a split, the underlay gets the first part only; the second can go to the main chain as
  // scene_fx once the blur has history.
  if (split.split) s.scene = split.first;
  // Sends the result to the underlay's own texture instead of the main chain's target.
  s.base_output = target;
  s.bloom_layer_output = nullptr;
  s.model_layer_output = nullptr;
  s.circle.reset();
  s.colour_math.reset();
  s.border_mask.reset();
  s.window.reset();
  s.screen_dim.reset();
  s.background_fade = 0;
  s.host_overlays = {};
  s.setup_overlay.reset();
  s.persistence_mode = 0;
  s.exposure_mode = 0;
  // The underlay is an input of the blur, so its own chain must not carry a blur request.
  s.motion_blur.reset();
  s.scene_fx.reset();
  return s;
}

// The underlay's world composed at the frame's size; after FSR1, upscaled from the reduced size
// as the frame's world was.
std::optional<render::GpuCompositeOutput> underlay_world(
    MotionBlurUnderlay& u, const Window& window, const Window::Impl& w,
    const NativeWorldInputs& native, const TemporalResult* temporal, const WorldLayer& world) {
  const SceneSubmissionState& submission = w.native.submission;
  // Stays all zero unless upscale_region is set; its first value serves as the flag.
  std::array<uint32_t, 4> region{};
  if (submission.upscale_region[0] != 0) {
    region = {submission.upscale_region[0], submission.upscale_region[1], native.frame.width,
              native.frame.height};
  }
  // The frame's background was drawn at the TAA jitter; the underlay's world is not jittered.
  const render::GpuCompositeBackground* background = native.background;
  // Declared out here because background may point into it, and it has to live until compose has
  // run.
  std::optional<render::GpuCompositeBackground> unjittered;
  const NativeBackground* deferred = native.effects.deferred_background;
  if (temporal != nullptr && temporal->taa && background != nullptr && deferred != nullptr) {
    unjittered = underlay_background(u.scene, window.effect_device(), *background, *deferred,
                                     native.frame.width, native.frame.height);
    // Going on with the jittered background would put it out of step with the unjittered world, so
    // the frame gets no underlay.
    if (!unjittered) return std::nullopt;
    background = &*unjittered;
  }
  if (!u.composites[0].compose(native.raster, native.scale, world.frame, world.mask, native.layer,
                               native.palette, nullptr, background, {}, true, region, {})) {
    return std::nullopt;
  }
  render::GpuCompositeOutput output = u.composites[0].output();
  // Without a temporal result, or with TAA, the composition at frame size is final; only the
  // remaining case goes through the upscaler.
  if (temporal == nullptr || temporal->taa) return output;
  // Has the same origin pair as region, but with the reduced temporal size in place of the
  // frame's.
  const std::array<uint32_t, 4> reduced{submission.upscale_region[0], submission.upscale_region[1],
                                        submission.temporal_size[0], submission.temporal_size[1]};
  const std::array<float, 2> jitter =
      physical_jitter(submission.jitter, native.frame.width, native.frame.height,
                      submission.temporal_size[0], submission.temporal_size[1]);
  // The second composite works at the reduced size with the frame's jitter and its original
  // background. The first one is kept as a fallback: a failure from here on returns the
  // composition at frame size instead of dropping the blur.
  if (!u.composites[1].compose(native.raster, native.scale, world.frame, world.mask, native.layer,
                               native.palette, nullptr, native.background, {}, true, reduced,
                               jitter)) {
    return output;
  }
  SDL_GPUCommandBuffer* const commands = SDL_AcquireGPUCommandBuffer(output.device);
  if (commands == nullptr) return output;
  const render::GpuCompositeOutput upscaled = u.fsr1.enqueue_composite(
      commands, u.composites[1].output(), output, kUnderlayFsr1Sharpness, nullptr);
  if (upscaled.texture == nullptr) {
    // The upscaler produced nothing, so the command buffer is cancelled rather than left open.
    SDL_CancelGPUCommandBuffer(commands);
    return output;
  }
  return SDL_SubmitGPUCommandBuffer(commands) ? upscaled : output;
}

}  // namespace

void MotionBlurUnderlay::release() {
  chain.release_device();
  for (render::GpuComposite& composite : composites) composite.release_device();
  fsr1.release_device();
  fog.release_device();
  scene.release_device();
  destroy_texture(texture);
  // Must be cleared along with the texture, because only a size mismatch makes the next frame
  // create a new one.
  texture_size = {};
}

void apply_motion_blur_underlay(const Window& window, Window::Impl& w,
                                const NativeWorldInputs& native, const TemporalResult* temporal,
                                render::GpuEffectSettings& settings) {
  MotionBlurUnderlay& u = w.underlay;
  const PresentationSettings& options = w.settings;
  const PresentationEffects& effects = native.effects;
  if (!motion_blur_live(w.renderer_mode == simulation::RendererMode::kSoftware,
                        options.motion_blur_strength, underlay_test_switch())) {
    if (u.texture != nullptr) u.release();
    // Forgets the reported message, so a later spell of unusable inputs is reported again.
    u.unavailable.clear();
    return;
  }
  const bool traced = diagnostics::kTraceGpu.on();
  const SceneSubmissionState& submission = w.native.submission;
  const TemporalFrameInputs& inputs = w.native.temporal_inputs;
  std::optional<std::string> capture = motion_blur_capture_path(inputs.frame_number);
  // These frames lose only the capture; live blur may still go on for them. An eye frame, a
  // missing native world or a temporal size is enough to drop it.
  if (capture && (effects.stereo_eye != 0 || effects.native_world_frame == nullptr ||
                  submission.temporal_size[0] != 0)) {
    diagnostics::write_line(
        "motion-blur-reference: capture unavailable (requires native mono motion/background)");
    capture.reset();
  }
  UnderlaySplit split;
  // The fourth camera value holds the count of scene effects; at zero there is nothing to split,
  // and split.split stays false.
  const float count = effects.scene_fx.camera[3];
  if (count > 0)
    split.split = render::split_scene_exposure(effects.scene_fx, split.first, split.second);
  const bool taa = temporal != nullptr && temporal->taa;
  const UnderlayLighting lighting = underlay_lighting(w.rays, effects.stereo_eye);
  // Gathers what the frame uses and what the underlay can supply for it, such as a reflection
  // output next to its motion counterpart being ready. The decision is made in one place, before
  // GPU work starts for the underlay.
  const bool ready = underlay_inputs_ready(
      {.stereo_eye = effects.stereo_eye,
       .temporal_result = temporal != nullptr,
       .taa_result = taa,
       .taa_surfaces_aligned = taa && temporal->surfaces_aligned,
       .world_frame = effects.native_world_frame != nullptr,
       .temporal_render_size = submission.temporal_size[0] != 0,
       .fog_texture = settings.volumetric.buffer != nullptr,
       .fog_scene = effects.fog.scene != nullptr,
       .cpu_shadow_mask = effects.shadow_mask != nullptr && !effects.shadow_mask->empty(),
       .reflection_output = settings.resident_reflection.buffer != nullptr,
       .motion_reflection_ready = lighting.reflection_ready,
       .shadow_output = settings.resident_shadow.buffer != nullptr,
       .motion_shadow_ready = lighting.shadow_ready,
       .scene_fx_count = count,
       .scene_fx_split = split.split,
       .second_split_count = split.split ? split.second.camera[3] : 0.0F,
       .depth_enhancements = (effects.depth_enhancements.flags & 0xFU) != 0,
       .blocked_effects = options.distortion_effect != 0 || options.world_distortion_effect != 0 ||
                          options.special_effect != 0 || options.world_special_effect != 0 ||
                          options.global_enhancements != 0,
       .model_layer_texture = settings.model_layer_output != nullptr});
  if (!ready) {
    u.unavailable.report(kUnderlayUnavailable);
    return;
  }

  // The pointer is dereferenced without a check of its own, so underlay_inputs_ready has to refuse
  // a frame with no native world.
  const WorldLayer world = temporal_world_layer(*effects.native_world_frame, native.frame);
  const std::optional<render::GpuCompositeOutput> output =
      underlay_world(u, window, w, native, temporal, world);
  const uint32_t width = native.frame.width;
  const uint32_t height = native.frame.height;
  // The texture is kept while the size holds. Going from 1920x1080 to 2560x1440 replaces it, and a
  // failed creation stores a zero size so that the next frame tries again.
  if (output && u.texture_size != std::array<uint32_t, 2>{width, height}) {
    destroy_texture(u.texture);
    u.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                  static_cast<int>(width), static_cast<int>(height));
    u.texture_size =
        u.texture != nullptr ? std::array<uint32_t, 2>{width, height} : std::array<uint32_t, 2>{};
  }
  auto* const target = static_cast<SDL_GPUTexture*>(window.effect_texture(u.texture));
  render::GpuEffectSettings s = underlay_settings(settings, split, target);
  use_underlay_lighting(s, lighting);

  bool fog_ready = true;
  // Fog is rendered anew for the underlay when the main frame has it. A frame without fog frees
  // the fog objects and counts as ready.
  if (settings.volumetric.buffer != nullptr) {
    const std::optional<render::ResidentFogImage> fog =
        render_underlay_fog(u.fog, window.effect_device(), effects, width, height);
    fog_ready = fog.has_value();
    if (fog) s.volumetric = *fog;
  } else {
    u.fog.release_device();
  }
  // The order matters: output is tested before it is dereferenced, and the chain runs only when
  // the target and fog are there.
  if (!output || target == nullptr || !fog_ready ||
      !u.chain.apply_resident(*output, world.frame, u.rgba, s)) {
    u.unavailable.report(kUnderlayUnavailable);
    return;
  }
  u.unavailable.clear();

  render::MotionBlurRequest request{.underlay = *output, .active = true};
  // Device and size come from the composition, but the picture to blur against is the chain's
  // finished texture, so only that handle is replaced.
  request.underlay.texture = target;
  request.settings = motion_blur_request(options.motion_blur_strength, w.frame_scale);
  // An interval of zero means there is no usable history; the capture, the split below and the
  // trace lines all read it that way.
  request.settings.interval = u.timeline.interval(options.frame_time, inputs.frame_number,
                                                  inputs.history_key, options.game_paused);
  // A TAA frame was drawn with jitter while the underlay was not, so the request carries the
  // offset and the temporal world as its guide.
  if (taa) {
    request.jitter = physical_jitter(submission.jitter, width, height, submission.temporal_size[0],
                                     submission.temporal_size[1]);
    request.guide = temporal->world;
  }
  const bool history = request.settings.interval > 0;
  settings.motion_blur = request;
  // Runs after apply_resident because it reads the underlay back from the chain, which must hold
  // this frame's result.
  if (capture) {
    capture_motion_blur({.composite = native.composite,
                         .underlay_chain = u.chain,
                         .request = request,
                         .path = *capture});
  }
  // Both fields change together: the main scene drops to the first part just when the second is
  // handed over separately. Without history the main scene keeps its effects unsplit.
  if (split.split && split.second.camera[3] > 0 && history) {
    settings.scene = split.first;
    settings.scene_fx = split.second;
    if (traced) {
      diagnostics::write_line("particle-shutter-live: count=" +
                              std::to_string(static_cast<uint32_t>(split.second.camera[3])) +
                              " history=1");
    }
  }
}

bool Window::read_back_underlay_fog(std::vector<std::array<float, 4>>& out) {
  MotionBlurUnderlay& u = impl_->underlay;
  // The buffer test comes first, so readback is not called when no fog has been rendered, and out
  // is left alone.
  return u.fog.output().buffer != nullptr && u.fog.readback(out);
}

std::string motion_blur_applied_line(bool applied, const render::MotionBlurRequest& request,
                                     uint32_t stereo_eye, const std::string& status) {
  // The slot is the raw eye number, 0 for mono and 1 or 2 for the eyes, unlike the fog source
  // line, which subtracts one.
  return std::string("motion-blur-live: applied=") + (applied ? "1" : "0") +
         " history=" + (request.settings.interval > 0 ? "1" : "0") +
         " slot=" + std::to_string(stereo_eye) + " status=" + status;
}

}  // namespace zorvane::app
