#include "app/window/camera_response_road.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "app/window/anti_aliasing_choices.h"
#include "app/window/temporal_world_choices.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// The world of the frame at the frame's size: the temporal road's resolved world when it kept
// one, else the world composed again without jitter (upscaled from a reduced scene as the frame
// was). Nothing when it cannot be had at the frame's size.
std::optional<render::GpuCompositeOutput> camera_world(CameraResponseRoad& camera,
                                                       const Window::Impl& w,
                                                       const CameraResponseFrame& in,
                                                       const WorldLayer& world) {
  const NativeWorldInputs& native = in.native;
  const uint32_t width = native.frame.width;
  const uint32_t height = native.frame.height;
  render::GpuCompositeOutput output{};
  if (in.temporal != nullptr) {
    if (in.temporal->kept_world == nullptr) return std::nullopt;
    // An upscaled world has no words of its own at the frame's size: the frame's serve.
    const render::GpuCompositeOutput& words =
        in.temporal->world.width == width && in.temporal->world.height == height
            ? in.temporal->world
            : native.composite.output();
    output = words;
    output.texture = in.temporal->kept_world;
  } else {
    const SceneSubmissionState& submission = w.native.submission;
    std::array<uint32_t, 4> region{};
    if (submission.upscale_region[0] != 0) {
      region = {submission.upscale_region[0], submission.upscale_region[1], width, height};
    }
    if (!camera.composite.compose(native.raster, native.scale, world.frame, world.mask,
                                  native.layer, native.palette, native.late, native.background, {},
                                  true, region, {})) {
      return std::nullopt;
    }
    output = camera.composite.output();
  }
  if (output.texture == nullptr || output.width != width || output.height != height) {
    return std::nullopt;
  }
  return output;
}

// The frame's settings as the world chain takes them: the world turned by the pose at the
// software road's reference (256 per unit of scale), without the host overlays and the menu
// text, which go over the merged picture. The whole world goes to the camera texture: the bloom
// and model layers are not presented separately under the response.
render::GpuEffectSettings camera_world_settings(const render::GpuEffectSettings& settings,
                                                const PresentationEffects& effects, uint32_t scale,
                                                SDL_GPUTexture* target) {
  render::GpuEffectSettings s = settings;
  s.base_output = target;
  s.bloom_layer_output = nullptr;
  s.model_layer_output = nullptr;
  s.host_overlays = {};
  s.setup_overlay.reset();
  s.camera_response = {effects.camera_pose.x, effects.camera_pose.y, effects.camera_pose.z};
  const double reference = 256.0 * std::max<uint32_t>(scale, 1);
  s.camera_reference = {reference, reference};
  return s;
}

// Lays the HUD of the finished frame (`frame_texture`) over the turned world; the merged
// picture, or null.
SDL_GPUTexture* camera_merge_hud(CameraResponseRoad& camera, void* device,
                                 SDL_GPUTexture* frame_texture, SDL_GPUTexture* world,
                                 const render::GpuCompositeOutput& composition) {
  auto* const gpu = static_cast<SDL_GPUDevice*>(device);
  SDL_GPUCommandBuffer* const commands = SDL_AcquireGPUCommandBuffer(gpu);
  if (commands == nullptr) return nullptr;
  void* const merged =
      camera.hud_restore.restore_hud(device, commands, frame_texture, world, composition.pixels,
                                     composition.width, composition.height, false, true, false);
  if (merged == nullptr) {
    SDL_CancelGPUCommandBuffer(commands);
    return nullptr;
  }
  return SDL_SubmitGPUCommandBuffer(commands) ? static_cast<SDL_GPUTexture*>(merged) : nullptr;
}

bool camera_response_applied(CameraResponseRoad& camera, const Window& window, Window::Impl& w,
                             const CameraResponseFrame& in) {
  const NativeWorldInputs& native = in.native;
  const PresentationEffects& effects = native.effects;
  const WorldLayer world = temporal_world_layer(*effects.native_world_frame, native.frame);
  const std::optional<render::GpuCompositeOutput> output = camera_world(camera, w, in, world);
  if (!output) return false;

  const uint32_t width = native.frame.width;
  const uint32_t height = native.frame.height;
  if (camera.texture_size != std::array<uint32_t, 2>{width, height}) {
    destroy_texture(camera.texture);
    camera.texture = w.create_streaming_texture(width, height);
    camera.texture_size = camera.texture != nullptr ? std::array<uint32_t, 2>{width, height}
                                                    : std::array<uint32_t, 2>{};
  }
  auto* const target = static_cast<SDL_GPUTexture*>(window.effect_texture(camera.texture));
  SDL_GPUTexture* const frame_texture = in.settings.base_output;
  if (target == nullptr || frame_texture == nullptr) return false;

  const render::GpuEffectSettings world_settings =
      camera_world_settings(in.settings, effects, native.frame.scale, target);
  if (!camera.world_chain.apply_resident(*output, world.frame, camera.rgba, world_settings)) {
    return false;
  }
  const render::GpuCompositeOutput composition = native.composite.output();
  SDL_GPUTexture* const merged =
      camera_merge_hud(camera, window.effect_device(), frame_texture, target, composition);
  if (merged == nullptr) return false;

  // The host overlays and the menu text over the merged picture, into the frame texture.
  render::GpuEffectSettings final_settings;
  final_settings.base_output = frame_texture;
  final_settings.host_overlays = in.settings.host_overlays;
  final_settings.setup_overlay = in.setup;
  render::GpuCompositeOutput input = composition;
  input.texture = merged;
  return camera.final_chain.apply_resident(input, native.frame, camera.rgba, final_settings);
}

}  // namespace

bool camera_response_defers_setup(const PresentationEffects& effects) {
  return effects.camera_response_active && effects.menu_text.frame != nullptr &&
         effects.native_world_frame != nullptr && effects.overlay_layers[0].frame == nullptr &&
         effects.overlay_layers[1].frame == nullptr;
}

void CameraResponseRoad::release() {
  world_chain.release_device();
  final_chain.release_device();
  composite.release_device();
  hud_restore.release_device();
  destroy_texture(texture);
  texture_size = {};
  applied = false;
}

// The camera response's objects, the underlay's, the temporal road's HUD restoration and kept
// world, and the software road's world-frame histories: everything the response and the
// world-only roads hold.
void Window::release_camera_resources() {
  Impl& w = *impl_;
  if (w.native.presented_chain == &w.camera.final_chain) w.native.presented_chain = nullptr;
  w.camera.release();
  w.temporal.hud_restore.release_device();
  w.underlay.release();
  w.temporal.fsr1.release_world_output();
  w.presentation.reset_world_temporal_states();
}

bool present_camera_response(const Window& window, Window::Impl& w, const CameraResponseFrame& in) {
  CameraResponseRoad& camera = w.camera;
  camera.applied = false;
  const PresentationEffects& effects = in.native.effects;
  const SceneSubmissionState& submission = w.native.submission;
  if (!camera_response_runs(
          {.active = effects.camera_response_active,
           .world_frame = effects.native_world_frame != nullptr,
           .overlay_layers = effects.overlay_layers[0].frame != nullptr ||
                             effects.overlay_layers[1].frame != nullptr,
           .temporal_inputs = submission.temporal,
           .temporal_result = in.temporal != nullptr,
           .fsr1_active = fsr1_active(w.settings.fsr1_mode, window.native_gpu_enabled()),
           .taa_enabled = window.taa_enabled(),
           .jittered = submission.jitter[0] != 0.0F || submission.jitter[1] != 0.0F})) {
    return false;
  }
  camera.applied = camera_response_applied(camera, window, w, in);
  if (camera.applied) {
    w.bloom_layer_active = false;
    w.model_layer_presented = false;
  }
  if (diagnostics::kTraceGpu.on()) {
    diagnostics::write_line(std::string("camera-response: resident world/HUD=") +
                            (camera.applied ? "1" : "0"));
  }
  return camera.applied;
}

}  // namespace zorvane::app
