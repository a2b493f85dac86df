// Window::present_native: a frame rendered on the GPU composed, finished and presented without
// coming back to the CPU; every stage the GPU cannot do sends the frame to the CPU road.
#include <SDL3/SDL.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "app/window/anti_aliasing_choices.h"
#include "app/window/motion_blur_underlay.h"
#include "app/window/native_cpu_road.h"
#include "app/window/native_effect_inputs.h"
#include "app/window/native_effect_settings.h"
#include "app/window/native_finish_lines.h"
#include "app/window/native_layers.h"
#include "app/window/render_jitter.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "app/window/window_temporal_world.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/raylight/volumetric_fog.h"

namespace zorvane::app {
namespace {

using Clock = std::chrono::steady_clock;

bool serial_stereo_layers() {
  return diagnostics::environment_switch("ZORVANE_TEST_SERIAL_STEREO_LAYERS");
}
bool stereo_wait() {
  return diagnostics::environment_switch("ZORVANE_TEST_STEREO_WAIT");
}
bool stereo_ordered_queue() {
  return diagnostics::environment_switch("ZORVANE_TEST_STEREO_ORDERED_QUEUE");
}
bool stereo_result() {
  return diagnostics::environment_switch("ZORVANE_TEST_STEREO_RESULT");
}
bool duplicate_cpu_inputs() {
  return diagnostics::environment_switch("ZORVANE_TEST_STEREO_DUPLICATE_CPU_INPUTS");
}
bool stereo_snapshot() {
  return diagnostics::environment_switch("ZORVANE_TEST_STEREO_SNAPSHOT");
}
// Makes the GPU fog fail, so a fog frame shows the CPU road.
bool fail_fog_gpu() {
  return diagnostics::environment_switch("ZORVANE_TEST_FAIL_FOG_GPU");
}

// The compositor and chain of the path (mono or an eye) and their queue policy.
size_t native_path(const render::GpuRasterOutput* eye_raster, uint32_t stereo_eye) {
  if (eye_raster == nullptr || (stereo_eye != 1 && stereo_eye != 2) || serial_stereo_layers()) {
    return 0;
  }
  return stereo_eye;
}

void set_queue_policy(NativeRoad& road, size_t path) {
  render::GpuComposite& composite = road.composites[path];
  render::SdlGpuEffects& chain = road.effects_chains[path];
  if (path == 0) {
    composite.ordered_queue = false;
    chain.ordered_queue = 0;
    return;
  }
  const bool bounded = !stereo_wait();
  const char* owner = diagnostics::environment_value("ZORVANE_TEST_STEREO_ORDERED_OWNER");
  const std::string owner_text = owner != nullptr ? owner : "";
  const bool ordered = stereo_ordered_queue();
  composite.ordered_queue = bounded && !(ordered && owner_text == "effects");
  chain.ordered_queue = bounded && !(ordered && owner_text == "composite") ? 1 : 0;
  if (diagnostics::kTraceGpu.on() || stereo_result()) {
    const std::string policy =
        !bounded ? "forced synchronous" : (ordered ? "forced bounded" : "automatic bounded");
    if (policy != road.queue_policy_reported) {
      diagnostics::write_line("stereo-layer-queue-policy: " + policy);
      road.queue_policy_reported = policy;
    }
  }
}

// The frame texture (or an eye's) the chain writes, with its bloom texture; false when one of
// them cannot be made.
struct NativeTargets {
  SDL_GPUTexture* frame = nullptr;
  SDL_GPUTexture* bloom = nullptr;
  SDL_GPUTexture* model_layer = nullptr;
  bool model_layer_used = false;
  int eye = -1;  // the eye texture drawn, or -1
};

bool eye_texture(SDL_Renderer* renderer, SDL_Texture*& texture, uint32_t width, uint32_t height,
                 SDL_BlendMode blend) {
  if (texture == nullptr) {
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                static_cast<int>(width), static_cast<int>(height));
  }
  return texture != nullptr && SDL_SetTextureBlendMode(texture, blend);
}

std::chrono::microseconds::rep micros(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

}  // namespace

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
  const bool traced = diagnostics::kTraceGpu.on();
  const NativeCpuRoadCall cpu_call{frame, palette, circle,     effects, commands,
                                   scale, layer,   eye_raster, present, force_cpu_composition};

  // Set-up.
  w.frame_scale = scale;
  const bool cost_trace = diagnostics::environment_switch("ZORVANE_TRACE_GPU_PASS_COST");
  const Clock::time_point start = Clock::now();
  const size_t path = native_path(eye_raster, effects.stereo_eye);
  set_queue_policy(road, path);
  render::GpuComposite& composite = road.composites[path];
  render::SdlGpuEffects& chain = road.effects_chains[path];
  void* const device = effect_device();
  const bool native = native_gpu_enabled();
  const bool fsr1 = fsr1_active(options.fsr1_mode, native);

  // The scene raster, with this frame's palette resolved into retained MSAA samples.
  render::GpuRasterOutput raster{};
  if (eye_raster != nullptr) {
    raster = *eye_raster;
  } else if (road.submission.recording != nullptr) {
    raster = road.main_scene.resident_output();
  } else {
    raster = w.scene_raster.resident_output();
  }
  render::GpuScene::MsaaSettings msaa_settings{};
  const render::GpuScene::MsaaSettings* msaa = nullptr;
  if (options.anti_aliasing_type == kAntiAliasingMsaa && options.anti_aliasing_quality != 0 &&
      eye_raster == nullptr && road.submission.recording != nullptr && !force_cpu_composition &&
      native && !fsr1) {
    if (road.main_scene.resolve_msaa_palette(palette)) {
      raster = road.main_scene.resident_output();
    } else if (!road.msaa_fallback_reported) {
      diagnostics::write_line("MSAA scene fallback: " + road.main_scene.status());
      road.msaa_fallback_reported = true;
    }
    if (road.main_scene.msaa_output() == nullptr) raster.msaa_colour = nullptr;
    msaa_settings = {.samples = 1U << std::min<uint32_t>(options.anti_aliasing_quality, 3),
                     .palette = palette,
                     .retain_samples = false};
    msaa = &msaa_settings;
  }

  // The effects the chain draws itself, and whether it can draw this frame's.
  const NativeEffectInputs inputs = native_effect_inputs(frame, circle, effects, layer);
  const std::string_view cpu_stage = native_unsupported_stage(effects);
  const bool representable = inputs.representable && cpu_stage.empty();
  if (effects.window_wipe.state.active && !inputs.representable && traced &&
      !road.wipe_fallback_reported) {
    diagnostics::write_line(native_wipe_fallback_line(circle, effects, options.model_layer));
    road.wipe_fallback_reported = true;
  }
  if (!cpu_stage.empty() && traced && road.cpu_stage_reported != cpu_stage) {
    diagnostics::write_line("native-pipeline: CPU composition for " + std::string(cpu_stage));
    road.cpu_stage_reported = cpu_stage;
  }
  const SceneSubmissionState& submission = road.submission;
  const NativeLayerFrame layers{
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
      .msaa = msaa,
      .convergence = options.stereo_convergence,
      .policy_reported = &road.fixed_policy_reported};
  const bool gpu_layers = representable && !force_cpu_composition;

  // Late layers, background layers and the isolated sources.
  bool layers_done = true;
  std::optional<render::GpuRasterOutput> late;
  if (effects.late_layers != nullptr || effects.margin_stars != nullptr) {
    if (gpu_layers) late = render_late_layers(road, effects, layers, fsr1 || taa_enabled());
    layers_done = late.has_value();
  }
  std::optional<render::GpuCompositeBackground> background;
  if (layers_done && effects.deferred_background != nullptr) {
    if (gpu_layers) background = render_background_layers(road, effects, layers);
    layers_done = background.has_value();
  }
  NativeSettingsFrame settings_frame{
      .frame = frame, .inputs = inputs, .sdl_gpu_renderer = w.gpu_renderer};
  for (size_t k = 0; k < 2 && layers_done; ++k) {
    if (effects.isolated_recordings[k] == nullptr) continue;
    if (gpu_layers) settings_frame.isolated[k] = render_isolated_source(road, effects, layers, k);
    layers_done = settings_frame.isolated[k].has_value();
  }
  const Clock::time_point layers_end = Clock::now();
  if (!layers_done || !gpu_layers) return present_native_cpu_road(*this, w, cpu_call);

  // Composition.
  std::array<uint32_t, 4> region{};
  if (submission.upscale_region[0] != 0 && eye_raster == nullptr) {
    region = {submission.upscale_region[0], submission.upscale_region[1], frame.width,
              frame.height};
  }
  const render::GpuRasterOutput* late_raster = late ? &*late : nullptr;
  const render::GpuCompositeBackground* background_layer = background ? &*background : nullptr;
  bool composed = false;
  if (path == 2 && !duplicate_cpu_inputs()) {
    composed = composite.compose_with_cpu_inputs(road.composites[1], raster, scale, layer,
                                                 late_raster, background_layer, false, region, {});
    if (traced) diagnostics::write_line("stereo-cpu-inputs: shared right eye");
  } else {
    composed = composite.compose(raster, scale, frame, frame.coverage, layer, palette, late_raster,
                                 background_layer, {}, false, region, {});
  }
  if (!composed) return present_native_cpu_road(*this, w, cpu_call);
  const Clock::time_point compose_end = Clock::now();

  // The chain's description of the frame.
  if (traced) {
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
  w.frame_scale = scale;
  w.direct_presented = false;
  w.model_layer_presented = false;
  ensure_dimensions(frame.width, frame.height);
  const std::vector<uint32_t> overlay_palette = overlay_palette_words(palette);
  settings_frame.overlay_palette = overlay_palette;
  render::GpuEffectSettings settings = native_effect_settings(options, effects, settings_frame);
  settings.base_output = static_cast<SDL_GPUTexture*>(effect_texture(w.frame_texture));

  // Fog.
  settings.volumetric = effects.fog_output;
  if (settings.volumetric.buffer == nullptr && eye_raster == nullptr &&
      effects.fog.scene != nullptr && w.gpu_renderer) {
    const bool fogged =
        !fail_fog_gpu() &&
        road.fog.render(device, *effects.fog.scene, effects.fog.projection, frame.width,
                        frame.height, render::presentation_fog_medium(effects.fog.quality),
                        effects.fog.light, effects.fog.ground, false, {});
    if (traced) {
      diagnostics::write_line(std::string("volumetric-fog: gpu=") + (fogged ? "1" : "0") + " " +
                              road.fog.status());
    }
    settings.volumetric = {};
    if (fogged) {
      const render::GpuVolumetricFogOutput out = road.fog.output();
      settings.volumetric = {out.device, out.buffer, out.width, out.height};
    }
  }
  // The CPU road has the CPU fog: a frame whose GPU fog failed is not lost.
  if (effects.fog.scene != nullptr && settings.volumetric.buffer == nullptr) {
    return eye_raster == nullptr ? present_native_cpu_road(*this, w, cpu_call) : false;
  }

  // Output textures.
  NativeTargets targets;
  try {
    w.bloom_layer_active = options.bloom_3d != 0 || options.bloom_2d != 0;
    if (w.bloom_layer_active) {
      ensure_bloom_texture(frame.width, frame.height);
      settings.bloom_layer_output = static_cast<SDL_GPUTexture*>(effect_texture(w.bloom_texture));
    }
    const bool surface_commands =
        std::any_of(commands.commands.begin(), commands.commands.end(),
                    [](const render::RasterCommand& c) { return c.has_surface != 0; });
    if (options.model_layer == 1 && raster.surfaces != nullptr &&
        (submission.recording != nullptr || surface_commands)) {
      ensure_1440p_model_textures(frame.width, frame.height);
      settings.model_layer_output =
          static_cast<SDL_GPUTexture*>(effect_texture(w.model_layer_upload));
      targets.model_layer_used = true;
    } else if (eye_raster != nullptr && path != 0 && !stereo_snapshot()) {
      if (frame.width == 0 || frame.height == 0) return false;
      if (road.eye_texture_size != std::array<uint32_t, 2>{frame.width, frame.height}) {
        release_stereo_textures();
        road.eye_texture_size = {frame.width, frame.height};
      }
      const size_t eye = path - 1;
      if (!eye_texture(w.renderer, road.eye_frame_textures[eye], frame.width, frame.height,
                       SDL_BLENDMODE_NONE)) {
        return false;
      }
      settings.base_output =
          static_cast<SDL_GPUTexture*>(effect_texture(road.eye_frame_textures[eye]));
      if (w.bloom_layer_active) {
        if (!eye_texture(w.renderer, road.eye_bloom_textures[eye], frame.width, frame.height,
                         SDL_BLENDMODE_ADD)) {
          return false;
        }
        settings.bloom_layer_output =
            static_cast<SDL_GPUTexture*>(effect_texture(road.eye_bloom_textures[eye]));
      }
      targets.eye = static_cast<int>(eye);
    }
  } catch (const std::runtime_error& error) {
    // A texture that cannot be made: the chain has nowhere to write.
    if (traced) diagnostics::write_line(std::string("native-pipeline: ") + error.what());
    return present_native_cpu_road(*this, w, cpu_call);
  }
  SDL_FlushRenderer(w.renderer);

  // The world resolved temporally; a jittered scene it did not resolve is replayed unjittered.
  const NativeWorldInputs world{frame,  palette,     effects,          scale,    layer,
                                raster, late_raster, background_layer, composite};
  const TemporalWorldStep temporal = temporal_world_step(*this, w, world, eye_raster, settings);
  if (temporal.replay_unjittered) {
    return present_native(frame, palette, circle, effects, commands, scale, layer, eye_raster,
                          present, true, nullptr);
  }
  const Clock::time_point setup_end = Clock::now();
  apply_motion_blur_underlay(*this, w, world, temporal.result ? &*temporal.result : nullptr,
                             settings);

  // The effects chain.
  if (settings.base_output == nullptr ||
      (w.bloom_layer_active && settings.bloom_layer_output == nullptr) ||
      (targets.model_layer_used && settings.model_layer_output == nullptr)) {
    return present_native_cpu_road(*this, w, cpu_call);
  }
  const bool deferred_setup = effects.camera_response_active && effects.menu_text.frame &&
                              effects.native_world_frame != nullptr &&
                              effects.overlay_layers[0].frame == nullptr &&
                              effects.overlay_layers[1].frame == nullptr;
  std::optional<render::SetupOverlay> setup = settings.setup_overlay;
  if (deferred_setup) settings.setup_overlay.reset();
  const render::GpuCompositeOutput input =
      temporal.result ? temporal.result->output : composite.output();
  const bool applied = chain.apply_resident(input, frame, w.rgba, settings);
  if (settings.motion_blur && traced) {
    diagnostics::write_line(motion_blur_applied_line(applied, *settings.motion_blur,
                                                     effects.stereo_eye, chain.status()));
  }
  if (!applied) return present_native_cpu_road(*this, w, cpu_call);
  // The camera response is not part of this build: a deferred setup overlay is drawn now.
  if (deferred_setup) {
    settings.setup_overlay = setup;
    if (!chain.apply_resident(input, frame, w.rgba, settings)) {
      return present_native_cpu_road(*this, w, cpu_call);
    }
  }
  const Clock::time_point effects_end = Clock::now();

  // Finish.
  w.direct_presented = true;
  road.presented_chain = &chain;
  print_native_finish_lines(road, settings, effects, options, static_cast<SDL_GPUDevice*>(device),
                            traced);
  w.model_layer_presented = targets.model_layer_used;
  if (present) {
    present_rgba_pixels(frame.width, frame.height, w.rgba, true, effects.touch_overlay_request != 0,
                        false, true);
  }
  if (targets.eye >= 0) road.eye_presented[static_cast<size_t>(targets.eye)] = true;
  if (cost_trace) {
    const Clock::time_point end = Clock::now();
    if (static_cast<uint64_t>(micros(end - start)) >= native_pass_cost_threshold_us()) {
      diagnostics::write_line(
          "gpu-native-cost-us layers=" + std::to_string(micros(layers_end - start)) +
          " compose=" + std::to_string(micros(compose_end - layers_end)) +
          " setup=" + std::to_string(micros(setup_end - compose_end)) +
          " effects=" + std::to_string(micros(effects_end - setup_end)) +
          " draw=" + std::to_string(micros(end - effects_end)));
    }
  }
  return true;
}

}  // namespace zorvane::app
