// What the driver asks of one software frame's presentation beyond the frame and its palette: the
// overlays and console colour effects, the per-pixel data of the lighting and ray-traced passes,
// and the camera response. Built by the driver each frame and read by const reference. A null
// pointer, a zero level or a clear active flag means "not this frame".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/window/console_colour_effects.h"
#include "render/enhance/depth_enhancements.h"
#include "render/environment/environment_effects.h"
#include "render/overlays/dust_renderer.h"
#include "render/post/scene_fx_frame.h"
#include "render/presentation/camera_response.h"
#include "render/presentation/temporal_camera.h"
#include "render/raylight/software_reflections.h"
#include "render/raylight/volumetric_fog.h"
#include "render/scene/gpu_effect_settings.h"
#include "render/scene/scene_recording.h"
#include "render/shadows/scene.h"
#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"
#include "simulation/game/renderer_readouts.h"

namespace zorvane::render {
// A fog scene left on the GPU by a fog pass (render/gpu); the request only points at one.
struct GpuVolumetricSceneOutput;
}  // namespace zorvane::render

namespace zorvane::app {

// A late indexed layer and its brightness 0-30 (above 30 counts as 30).
struct OverlayLayerEntry {
  const render::Framebuffer* frame = nullptr;
  uint32_t brightness = 30;
};

struct MenuTextOverlay {
  const render::Framebuffer* frame = nullptr;
  int32_t band_x0 = 0;  // columns of the centred 256-pixel picture, inclusive
  int32_t band_x1 = 0;
  uint8_t fade = 15;  // 0-15
};

struct FpsCounterOverlay {
  const render::Framebuffer* frame = nullptr;
  int32_t x = 0;  // logical pixels
  int32_t y = 0;
};

struct DimRequest {
  uint8_t level = 0;  // 0 = off
  const render::Framebuffer* exclusion = nullptr;
  int32_t x = 0;  // logical position of the exclusion frame
  int32_t y = 0;
};

struct GlobalDim {
  bool active = false;
  uint8_t level = 0;
};

struct WipeRequest {
  simulation::WindowWipeState state;
  bool horizontal = false;  // a band between two picture lines instead of per-line edges
  double band_top = 0;      // picture lines 0-192
  double band_bottom = 0;
};

struct SurfaceSamples {
  const render::SurfaceBuffer* buffer = nullptr;
  int32_t dx = 0;  // where the buffer lies in the frame
  int32_t dy = 0;
};

// How shadow-mask texels map to frame pixels: physical row y (from `first_row` on) reads mask row
// (y - first_row) x numerator / denominator, column x mask column x x numerator / denominator.
struct ShadowMaskGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t first_row = 0;
  uint32_t numerator = 1;
  uint32_t denominator = 1;  // 0 counts as 1 / 1
};

struct ReflectionRequest {
  const render::shadows::Scene* scene = nullptr;
  const render::Framebuffer* background = nullptr;
  render::SoftwareReflectionSettings settings;
};

// Reflections the window traced on the GPU against the scene's resident geometry: the back end
// holding the resident output (none: no GPU reflections this frame), how strongly they apply,
// whether the material is a water style's, whether a water description went with them, and the
// output row where the scene layer begins.
struct GpuReflectionOutput {
  std::optional<uint64_t> owner;
  uint32_t strength = 0;
  bool water_material = false;
  bool ray_water = false;
  uint32_t first_row = 0;
  bool operator==(const GpuReflectionOutput&) const = default;
};

struct FogRequest {
  const render::shadows::Scene* scene = nullptr;  // null: no fog this frame
  uint32_t quality = 0;                           // 0-3, above counts as 3
  render::VolumetricProjection projection;
  std::optional<render::VolumetricGround> ground;
  render::shadows::Vec3 light;
};

// The console background layers a GPU frame draws late, as the native road sees them: their
// recording, the side margins of a front-end screen, and how the CPU road puts them back.
struct NativeBackground {
  const render::GpuSceneRecording* recording = nullptr;
  uint32_t margin = 0;      // first logical column of the 256-column game area; 0: no margins
  bool edge_fill = false;   // uncovered margin pixels take the game area's edge colour
  bool one_colour = false;  // both margins take the right edge's colour
  // The CPU road: restores the layers into `target` wherever `mask` is 0 (everywhere for an
  // empty mask), and fills the front-end margins.
  std::function<void(render::Framebuffer& target, std::span<const uint8_t> mask)> restore;
  std::function<void(render::Framebuffer& target)> fill_margins;
};

struct PresentationEffects {
  render::SceneFxFrame scene_fx;
  render::DepthEnhancements depth_enhancements;
  render::CameraResponsePose camera_pose;
  // The world is presented without the HUD and turned by the camera pose.
  bool camera_response_active = false;
  const render::Framebuffer* world_frame = nullptr;
  // Fog already rendered on the GPU for this frame (a stereo eye's); none without a buffer.
  render::ResidentFogImage fog_output{};
  // Where the motion-blur underlay renders its fog from: with `fog_source_resident` 1, the scene
  // a stereo eye's fog pass left on the GPU (`fog_scene_output`, which outlives the eye's
  // presentation), else `fog.scene`; its view rays start at `fog_offset`.
  const render::GpuVolumetricSceneOutput* fog_scene_output = nullptr;
  uint8_t fog_source_resident = 0;
  render::shadows::Vec3 fog_offset{};
  FogRequest fog;
  uint32_t stereo_eye = 0;  // 0 mono, 1 left, 2 right: selects the per-eye temporal states
  // Layer groups recorded apart; each is replayed into an overlay layer of its own.
  std::array<const render::GpuSceneRecording*, 2> isolated_recordings{};
  // The native road's late layers: the late cartridge layers drawn over the composed scene, the
  // console background drawn behind it, and the pixels the background must leave alone.
  const render::GpuSceneRecording* late_layers = nullptr;
  const NativeBackground* deferred_background = nullptr;
  float background_value = 0;  // the background's parallax for one stereo eye; 0 mono
  double parallax_shift = 0;   // screen-fixed sprites' horizontal shift, logical pixels (stereo)
  std::span<const uint8_t> background_restore{};
  // The world without the HUD, for the temporal and camera-response roads.
  const render::Framebuffer* native_world_frame = nullptr;
  // This frame's camera, for reprojecting the previous frame's picture.
  render::TemporalCamera temporal_camera;
  // The water, lava and sky request of the environment pass.
  render::EnvironmentEffects environment;
  // The game-over stars in the margins, drawn late; none when null.
  const render::DustRenderer::DustFrame* margin_stars = nullptr;
  float margin_star_parameter = 0;  // the eye offset of their dust draw; 0 mono
  MenuTextOverlay menu_text;
  std::array<OverlayLayerEntry, 2> overlay_layers{};
  FpsCounterOverlay fps_counter;
  const render::Framebuffer* confirmation = nullptr;
  DimRequest dim;
  uint8_t master_brightness = 15;  // 0-15
  Spotlight spotlight;
  GlobalDim global_dim;
  WipeRequest window_wipe;
  FixedColour fixed_colour;
  bool stretch_horizontal = false;
  bool stretch_vertical = false;
  CircleClip circle_clip;
  SurfaceSamples surfaces;
  // CPU shadow mask, one byte per texel: 0 lit, 255 fully shadowed.
  const std::vector<uint8_t>* shadow_mask = nullptr;
  // The GPU shadow pass whose resident mask is read back instead; none when empty.
  std::optional<uint64_t> shadow_owner;
  // A stereo frame's masks of each eye (left, right), on the CPU or resident.
  std::array<const std::vector<uint8_t>*, 2> eye_shadow_masks{};
  std::array<std::optional<uint64_t>, 2> eye_shadow_owners{};
  ShadowMaskGeometry shadow_geometry;
  ReflectionRequest reflection;
  GpuReflectionOutput gpu_reflection_output;
  uint8_t chromatic_aberration = 0;  // 0-3
  uint8_t hdr = 0;                   // 0-3
  uint8_t touch_overlay_request = 0;
};

}  // namespace zorvane::app
