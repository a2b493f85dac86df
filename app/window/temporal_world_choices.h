// The decisions of the native road's world sub-roads, taken from the frame's state before any GPU
// work: whether the world is resolved temporally (TAA or FSR1), what TAA keeps of its history,
// whether a jittered frame must be replayed unjittered, what the live motion blur asks for and
// whether its underlay can be built, and whether the camera response runs.
#pragma once

#include <cstdint>
#include <span>

#include "render/post/motion_blur_settings.h"
#include "render/post/scene_fx_frame.h"
#include "render/scene/draw_records.h"

namespace zorvane::app {

// The temporal world road runs: unpaused, mono (no eye raster), with temporal inputs and the
// world frame, when FSR1 is active or TAA is enabled.
struct TemporalWorldConditions {
  bool paused = false;
  bool eye_raster = false;
  bool temporal_inputs = false;
  bool world_frame = false;
  bool fsr1_active = false;
  bool taa_enabled = false;
};
bool temporal_world_road_runs(const TemporalWorldConditions& conditions);

// The camera the temporal roads reproject with: the projection of the first model draw made with
// the frame's world camera. Every other such draw must share it, or the list is inconsistent; a
// list without one has no reference and counts as consistent.
struct ReferenceCamera {
  bool present = false;
  bool consistent = true;
  double vanish_x = 0;  // logical pixels
  double vanish_y = 0;
  double focal_length = 0;
};
ReferenceCamera reference_camera(std::span<const render::GpuDrawRecord> draws);

// The weight TAA gives its reprojected history at AA QUALITY 0-3 (above 3 counts as 3).
float taa_history_weight(uint8_t anti_aliasing_quality);

// Whether any of the frame's first min(48, item count) scene items is a dynamic light (type 1):
// lights are lighting inputs, which TAA must align to its jitter.
bool scene_fx_lights_present(const render::SceneFxFrame& scene);

// A jittered scene without a temporal result must not be shown: the frame is replayed unjittered.
bool jittered_replay_needed(bool temporal_result, float jitter_x, float jitter_y);

// Live motion blur: on the GPU renderer with a strength (1-3) or the test switch.
bool motion_blur_live(bool software_renderer, uint8_t strength, bool test_switch);

// The blur asked of the effects chain at a strength (0 under the test switch uses strength 2;
// above 3 counts as 3) and frame scale (clamped to 1-10): shutter 1/240, 1/120 or 1/60 s with 5,
// 9 or 13 samples and a radius of 16, 32 or 48 pixels per unit of scale, at most 128; depth
// threshold 0.02. The interval and the bypass are the caller's.
render::MotionBlurSettings motion_blur_request(uint8_t strength, uint32_t frame_scale);

// What the motion-blur underlay needs of the frame. It is the world without HUD run through an
// effects chain of its own, so every input must exist in a form that chain can carry.
struct UnderlayConditions {
  uint32_t stereo_eye = 0;  // 0 mono, 1 left, 2 right
  bool temporal_result = false;
  bool taa_result = false;            // the temporal result came from TAA
  bool taa_surfaces_aligned = false;  // that TAA frame aligned its lighting and depth
  bool world_frame = false;
  bool temporal_render_size = false;  // the scene was laid out for a temporal size
  bool fog_texture = false;           // the settings carry a fog image
  bool fog_scene = false;             // the effects hold the fog's triangles
  bool cpu_shadow_mask = false;
  bool reflection_output = false;
  bool motion_reflection_ready = false;
  bool shadow_output = false;
  bool motion_shadow_ready = false;
  float scene_fx_count = 0;
  bool scene_fx_split = false;  // the scene items split into lights and particles
  float second_split_count = 0;
  bool depth_enhancements = false;  // any of the four low flag bits
  bool blocked_effects = false;     // distortion, special or global enhancements selected
  bool model_layer_texture = false;
};

// True when the underlay can be built; otherwise the frame goes without live motion blur.
bool underlay_inputs_ready(const UnderlayConditions& conditions);

struct CameraResponseConditions {
  bool active = false;  // the frame asks for the camera response
  bool world_frame = false;
  bool overlay_layers = false;  // either isolated overlay frame is present
  bool temporal_inputs = false;
  bool temporal_result = false;
  bool fsr1_active = false;
  bool taa_enabled = false;
  bool jittered = false;  // the scene carries a non-zero jitter
};

// The camera response runs on the resident world; it is skipped for a temporal frame that got no
// temporal result while FSR1 runs without TAA or TAA runs with a jitter.
bool camera_response_runs(const CameraResponseConditions& conditions);

}  // namespace zorvane::app
