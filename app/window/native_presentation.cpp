// Window::present_native: a frame rendered on the GPU composed, finished and presented without
// coming back to the CPU; every stage the GPU cannot do sends the frame to the CPU road. The
// steps are named in the order they run; each lives with its concern (native_*.h).
#include <SDL3/SDL.h>

#include <optional>
#include <string>

#include "app/window/anti_aliasing_choices.h"
#include "app/window/camera_response_road.h"
#include "app/window/motion_blur_underlay.h"
#include "app/window/native_composition.h"
#include "app/window/native_cpu_road.h"
#include "app/window/native_effect_inputs.h"
#include "app/window/native_effect_settings.h"
#include "app/window/native_finish_lines.h"
#include "app/window/native_fog_stage.h"
#include "app/window/native_frame_setup.h"
#include "app/window/native_layers.h"
#include "app/window/native_output_targets.h"
#include "app/window/render_jitter.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "app/window/window_temporal_world.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// Whether the chain can draw this frame's console effects, overlays and shadows itself; the
// reason it cannot is reported (traced) when it changes.
bool native_effects_representable(NativeRoad& road, const NativeEffectInputs& inputs,
                                  const PresentationEffects& effects,
                                  const simulation::CircleEffectState& circle,
                                  const PresentationSettings& options, bool owner_shadow_found) {
  // Both reports are marked as made only while tracing is on, so a fallback that happens untraced
  // can still be reported later.
  const bool traced = diagnostics::kTraceGpu.on();
  const std::string_view cpu_stage = native_unsupported_stage(effects, owner_shadow_found);
  if (effects.window_wipe.state.active && !inputs.representable && traced &&
      !road.wipe_fallback_reported) {
    diagnostics::write_line(native_wipe_fallback_line(circle, effects, options.model_layer));
    road.wipe_fallback_reported = true;
  }
  // The reason is compared with the last one written, and a frame without a reason does not clear
  // it. Stages A, A, B, A write three lines, while A, none, A writes one.
  if (!cpu_stage.empty() && traced && road.cpu_stage_reported != cpu_stage) {
    diagnostics::write_line("native-pipeline: CPU composition for " + std::string(cpu_stage));
    road.cpu_stage_reported = cpu_stage;
  }
  // The two answers are independent: the inputs may be representable while a stage still needs the
  // CPU, so both must agree before the GPU layers are used.
  return inputs.representable && cpu_stage.empty();
}

// The lines of a composed frame's layers, every frame.
void print_native_layer_lines(const PresentationEffects& effects) {
  if (!diagnostics::kTraceGpu.on()) return;
  if (effects.deferred_background != nullptr) {
    diagnostics::write_line("native-background: GPU resident ordered layers");
    if (effects.deferred_background->edge_fill) {
      diagnostics::write_line("native-background: GPU OV logo repair");
    }
  }
  if (effects.late_layers != nullptr) {
    diagnostics::write_line("native-pipeline: GPU late cartridge layers");
  }
}

}  // namespace

// Most failures leave through cpu_road() and return its result. Three cases return false directly:
// an eye whose fog failed, an eye whose targets cannot be prepared, and a failed second run of the
// chain for the menu text. The presentation flags are cleared after composition and set again only
// once the last chain has drawn, so an early exit in between does not claim a frame on the GPU.
bool Window::present_native(const render::Framebuffer& frame,
                            std::span<const render::Rgba8> palette,
                            const simulation::CircleEffectState& circle,
                            const PresentationEffects& effects,
                            const render::RasterCommands& commands, uint32_t scale,
                            const render::LayerCompositeSettings& layer,
                            const render::GpuRasterOutput* eye_raster, bool present,
                            bool force_cpu_composition, StereoFixedLayers* fixed_layers) {
  Impl& w = *impl_;
  NativeRoad& road = w.native;
  const PresentationSettings& options = w.settings;
  // The arguments are gathered once, so every fallback point below hands the CPU road the same
  // call.
  const NativeCpuRoadCall cpu_call{frame, palette, circle,     effects, commands,
                                   scale, layer,   eye_raster, present, force_cpu_composition};
  const auto cpu_road = [&] { return present_native_cpu_road(*this, w, cpu_call); };

  // Set-up: the path's compositor and chain with their queue policy.
  w.frame_scale = scale;
  // The marks collected along the way are printed just before the successful return, so a frame
  // that leaves early gets no cost line from this function.
  NativeStageTimes times{.on = diagnostics::environment_switch("ZORVANE_TRACE_GPU_PASS_COST")};
  times.start = NativeStageTimes::mark(times.on);
  // The path indexes both road.composites and road.effects_chains, so mono and each eye work with
  // their own compositor and chain.
  const size_t path = native_path(eye_raster, effects.stereo_eye);
  set_native_queue_policy(road, path);
  void* const device = effect_device();
  const bool native = native_gpu_enabled();
  // Decided once and passed to both the scene raster and the layer step, so the two agree on
  // whether FSR1 is in use for this frame.
  const bool fsr1 = fsr1_active(options.fsr1_mode, native);

  // The scene raster, with this frame's palette resolved into retained MSAA samples.
  const NativeSceneRaster scene =
      native_scene_raster(road, options,
                          {.palette = palette,
                           .eye_raster = eye_raster,
                           .rasteriser = w.scene_raster.resident_output(),
                           .force_cpu_composition = force_cpu_composition,
                           .native_gpu = native,
                           .fsr1 = fsr1});

  // The effects the chain draws itself, and whether it can draw this frame's.
  const NativeEffectInputs inputs = native_effect_inputs(frame, circle, effects, layer);
  // Empty both when the frame names no shadow owner and when no mask was found for the one it
  // names. The effects still carry the owner, so they are passed on together with the found flag.
  const std::optional<render::ResidentShadowMask> owner_shadow =
      effects.shadow_owner ? w.rays.owner_shadow_mask(*effects.shadow_owner) : std::nullopt;
  const bool representable = native_effects_representable(road, inputs, effects, circle, options,
                                                          owner_shadow.has_value());

  // Late layers, background layers and the isolated sources.
  const SceneSubmissionState& submission = road.submission;
  // On the mono path the eye is forced to 0, whatever the effects say, so the layers are not
  // treated as belonging to an eye.
  const NativeLayerFrame layer_frame{
      .device = device,
      .width = frame.width,
      .height = frame.height,
      .scale = scale,
      .eye_raster = eye_raster != nullptr,
      .stereo_eye = path == 0 ? 0 : effects.stereo_eye,
      .fixed_layers = fixed_layers,
      .parallax_shift = effects.parallax_shift,
      .physical_jitter = physical_jitter(submission.jitter, frame.width, frame.height,
                                         submission.temporal_size[0], submission.temporal_size[1]),
      .msaa = scene.layer_msaa(),
      .convergence = options.stereo_convergence,
      .policy_reported = &road.fixed_policy_reported};
  // False either because the chain cannot draw this frame's effects or because the caller demands
  // CPU composition.
  const bool gpu_layers = representable && !force_cpu_composition;
  // This step runs even when gpu_layers is false; the frame turns to the CPU road only after it,
  // at the check below.
  const NativeLayerOutputs layers =
      render_native_layers(road, effects, layer_frame, gpu_layers, fsr1 || taa_enabled());
  times.layers = NativeStageTimes::mark(times.on);
  if (!layers.done || !gpu_layers) return cpu_road();

  // Composition.
  if (!compose_native_frame(road, {.path = path,
                                   .raster = scene.raster,
                                   .frame = frame,
                                   .palette = palette,
                                   .scale = scale,
                                   .layer = layer,
                                   .eye_raster = eye_raster != nullptr,
                                   .late = layers.late,
                                   .background = layers.background})) {
    return cpu_road();
  }
  times.compose = NativeStageTimes::mark(times.on);

  // The chain's description of the frame.
  print_native_layer_lines(effects);
  w.frame_scale = scale;
  // Cleared before the steps that can still fail. While direct_presented is false, rgba() returns
  // the CPU pixels in w.rgba and does not ask a chain for a read-back.
  w.direct_presented = false;
  w.model_layer_presented = false;
  ensure_dimensions(frame.width, frame.height);
  const std::vector<uint32_t> overlay_palette = overlay_palette_words(palette);
  const NativeSettingsFrame settings_frame{.frame = frame,
                                           .inputs = inputs,
                                           .sdl_gpu_renderer = w.gpu_renderer,
                                           .isolated = layers.isolated,
                                           .overlay_palette = overlay_palette,
                                           .owner_shadow = owner_shadow,
                                           .backdrop = &road.backdrop_upload};
  // Not const, because the fog, output texture, temporal and motion blur steps are handed these
  // settings in turn before the chain reads them.
  render::GpuEffectSettings settings = native_effect_settings(options, effects, settings_frame);

  // Fog: the CPU road has the CPU fog, so a frame whose GPU fog failed is not lost.
  if (!prepare_native_fog(road, effects,
                          {.device = device,
                           .width = frame.width,
                           .height = frame.height,
                           .eye_raster = eye_raster != nullptr,
                           .sdl_gpu_renderer = w.gpu_renderer},
                          settings)) {
    // Only a mono frame falls back here. An eye frame returns false and is not drawn on the CPU
    // road.
    return eye_raster == nullptr ? cpu_road() : false;
  }

  // Output textures.
  const NativeTargets targets = prepare_native_targets(*this, w, road,
                                                       {.width = frame.width,
                                                        .height = frame.height,
                                                        .path = path,
                                                        .eye_raster = eye_raster != nullptr,
                                                        .raster = scene.raster,
                                                        .commands = commands},
                                                       settings);
  // The two failures differ: an eye without usable textures is dropped, while a texture error
  // raised as an exception still gets its picture from the CPU road.
  if (targets.outcome == NativeTargetsOutcome::kNotShown) return false;
  if (targets.outcome == NativeTargetsOutcome::kCpuRoad) return cpu_road();

  // The temporal world road (FSR1 or TAA over the world); a jittered scene it did not resolve is
  // replayed unjittered on the CPU.
  render::GpuComposite& composite = road.composites[path];
  // The late and background entries point into the optionals held by layers, or are null when the
  // frame has none, so layers must outlive every use of world.
  const NativeWorldInputs world{frame,
                                palette,
                                effects,
                                scale,
                                layer,
                                scene.raster,
                                layers.late ? &*layers.late : nullptr,
                                layers.background ? &*layers.background : nullptr,
                                composite};
  const TemporalWorldStep temporal = temporal_world_step(*this, w, world, eye_raster, settings);
  if (temporal.replay_unjittered) {
    // The forced flag makes gpu_layers false in the nested call, which therefore returns at the
    // layer check and never reaches this point again: the replay goes one level deep. It also
    // passes no fixed layers.
    return present_native(frame, palette, circle, effects, commands, scale, layer, eye_raster,
                          present, true, nullptr);
  }
  times.setup = NativeStageTimes::mark(times.on);
  // Follows the temporal step because it takes that step's result, or null when the world was not
  // resolved there.
  apply_motion_blur_underlay(*this, w, world, temporal.result ? &*temporal.result : nullptr,
                             settings);

  // The effects chain. A frame with the camera response keeps its menu text for the response,
  // which draws it over the turned world; without the response the chain runs again with it.
  render::SdlGpuEffects& chain = road.effects_chains[path];
  // The last check before the chain writes: a missing handle for a texture in use sends the frame
  // to the CPU road.
  if (!native_targets_complete(w, targets, settings)) return cpu_road();
  const render::GpuCompositeOutput input =
      temporal.result ? temporal.result->output : composite.output();
  // Copied before the reset below empties the settings' own overlay; the camera response and the
  // possible second run both need it.
  const std::optional<render::SetupOverlay> setup = settings.setup_overlay;
  const bool deferred_setup = camera_response_defers_setup(effects);
  if (deferred_setup) settings.setup_overlay.reset();
  const bool applied = chain.apply_resident(input, frame, w.rgba, settings);
  if (settings.motion_blur && diagnostics::kTraceGpu.on()) {
    diagnostics::write_line(motion_blur_applied_line(applied, *settings.motion_blur,
                                                     effects.stereo_eye, chain.status()));
  }
  if (!applied) return cpu_road();
  // The settings given here lack a deferred overlay, so the menu text travels separately in setup.
  const bool camera_applied =
      present_camera_response(*this, w,
                              {.native = world,
                               .temporal = temporal.result ? &*temporal.result : nullptr,
                               .settings = settings,
                               .setup = setup});
  if (deferred_setup) {
    // Restored even when the camera response drew the text, so the finish lines below are printed
    // from the full settings. The second run uses the same input as the first.
    settings.setup_overlay = setup;
    if (!camera_applied && !chain.apply_resident(input, frame, w.rgba, settings)) return false;
  }
  times.effects = NativeStageTimes::mark(times.on);

  // Finish.
  w.direct_presented = true;
  // rgba() reads back from this chain while direct_presented is true, so it must be the one that
  // drew last: the camera's final chain when the response was applied, otherwise the path's own.
  road.presented_chain = camera_applied ? &w.camera.final_chain : &chain;
  print_native_finish_lines(road, settings, effects, options, static_cast<SDL_GPUDevice*>(device),
                            diagnostics::kTraceGpu.on());
  w.model_layer_presented = targets.model_layer_used && !camera_applied;
  // Without present, the finished frame stays on the GPU with its flags set, and rgba() can still
  // fetch it.
  if (present) {
    present_rgba_pixels(frame.width, frame.height, w.rgba, true, effects.touch_overlay_request != 0,
                        false, true);
  }
  // An eye is marked only after everything has succeeded; -1 means that no eye texture was the
  // target.
  if (targets.eye >= 0) road.eye_presented[static_cast<size_t>(targets.eye)] = true;
  print_native_cost_line(times);
  return true;
}

}  // namespace zorvane::app
