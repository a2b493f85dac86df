// Everything the GPU effects chain does to one presented frame. The window default-constructs one
// per frame, fills what it needs and hands it over by const reference; the chain never writes it.
// A member that is zero, false, null or an empty optional is off. Members that feed the effects
// shader's uniform blocks keep that field's order here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/post/motion_blur_settings.h"
#include "render/post/scene_fx_frame.h"
#include "render/scene/gpu_composite_output.h"
#include "render/scene/gpu_handles.h"
#include "render/scene/resident_shadow_mask.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

using Float4 = std::array<float, 4>;
using Uint4 = std::array<uint32_t, 4>;

struct MotionBlurRequest {
  GpuCompositeOutput underlay{};
  MotionBlurSettings settings{};
  bool active = false;
  std::array<float, 2> jitter{};
  // When present: same device and size as the effects input; its depth and motion are used.
  std::optional<GpuCompositeOutput> guide{};
};

// A resident fog image: one float4 per pixel (in-scattered r, g, b and transmittance).
struct ResidentFogImage {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The enhanced backdrop picture; identity 0 means "compare the pixels".
struct EnhancedBackdropImage {
  uint32_t width = 0;  // 1 to 8192
  uint32_t height = 0;
  std::vector<uint32_t> pixels{};  // RGBA words, exactly width x height
  uint64_t identity = 0;
};

struct BorderMask {
  int32_t row_begin = 0;  // physical rows
  int32_t row_end = 0;
  int32_t inner_row_begin = 0;
  int32_t inner_row_end = 0;
  int32_t column_limit = 0;   // physical column
  int32_t column_origin = 0;  // logical column
  uint8_t column_mode = 0;
};

struct GpuCircle {
  int32_t centre_x = 0;  // physical pixels
  int32_t centre_y = 0;
  uint32_t radius = 0;  // at most 0xFFFFF
  int32_t clip_left = 0;
  int32_t clip_top = 0;
  int32_t clip_right = 0;  // exclusive
  int32_t clip_bottom = 0;
  uint32_t red = 0;  // 0 to 31
  uint32_t green = 0;
  uint32_t blue = 0;
  bool subtract = false;
  bool half = false;
  bool all_pixels = false;
};

// A fixed colour added to or subtracted from each 8-bit channel.
struct ColourMath {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool subtract = false;
  bool half = false;
  bool all_pixels = false;
};

struct ScreenDim {
  int32_t left = 0;  // logical pixels, inclusive
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t outside_level = 0;  // 0 to 31 after clamping
  uint32_t global_level = 0;
  bool dim_outside = false;
  bool dim_all = false;
  bool has_mask = false;
  std::array<uint32_t, 32> mask{};  // one row mask per logical row of the rectangle
};

struct SubtractiveOverlay {
  const Framebuffer* image = nullptr;  // scale 1, the frame's logical size
  uint32_t brightness = 0;             // channels are lowered by max(0, 30 - brightness)
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* buffer = nullptr;  // resident index plane, one u32 per logical pixel; null = image
  uint32_t width = 0;
  uint32_t height = 0;
};

// The cartridge's window mask, one scanline of edges each.
struct WindowMask {
  std::array<uint32_t, 192> edges{};  // left edge in bits 0-7, right edge in bits 8-15
  int32_t origin_x = 0;               // logical
  int32_t origin_y = 0;
  uint32_t logic = 0;  // 0 to 3
  bool stretch_x = false;
  bool stretch_y = false;
};

struct HostOverlay {
  std::array<uint8_t, 768> glyph_bits{};  // pixel i is bit i mod 32 of u32 word i / 32
  int32_t x = 0;                          // logical
  int32_t y = 0;
  uint32_t width = 0;  // width x height at most 6144
  uint32_t height = 0;
};

struct SetupOverlay {
  const Framebuffer* image = nullptr;  // scale 1, at most 8192 x 8192
  uint32_t panel_left = 0;             // columns of the dimmed panel, relative to the menu column
  uint32_t panel_right = 0;
  uint32_t brightness = 0;  // 0 to 15
};

struct ResidentReflectionImage {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* buffer = nullptr;  // one RGBA u32 per texel, alpha = weight
  uint32_t width = 0;               // at most the frame width
  uint32_t height = 0;
  uint32_t stride = 0;  // 4 x width
};

struct GpuEffectSettings {
  static std::array<Rgba8, 256> opaque_black() {
    std::array<Rgba8, 256> palette{};
    palette.fill({0, 0, 0, 255});
    return palette;
  }

  // Motion blur and scene exposure.
  std::optional<MotionBlurRequest> motion_blur{};
  std::optional<SceneFxFrame> scene_fx{};  // the particles of the motion blur's exposure

  ResidentFogImage volumetric{};

  // Environment block.
  std::array<Uint4, 64> environment_classes{};  // 256 classes by palette index
  Uint4 environment_modes{};  // mode, wave variant, sky and backdrop style, sky variant
  Float4 environment_motion{};
  Float4 environment_plane{};
  Float4 backdrop_projection{1.0F / 512.0F, 0.00625F, 1.0F, 0.0F};
  Float4 backdrop_keep0{};
  Float4 backdrop_keep1{};
  Float4 backdrop_palette_sky{0, 0, 0, 1};
  Float4 backdrop_palette_surface{0, 0, 0, 1};
  std::array<Uint4, 4> backdrop_ramp{};
  Float4 ground_gradient_far{};
  Float4 ground_gradient_near{};
  const EnhancedBackdropImage* enhanced_backdrop = nullptr;
  bool environment_detail = false;
  bool environment_owns_reflection = false;
  // Drawn after lighting, tone, aberration and the early shadows instead of before the screen
  // stages: where the CPU passes run a late environment, so both roads tone the same pixels.
  bool environment_after_tone = false;

  // Kept for the record's other users; the chain does not read them.
  Uint4 view_parameters{};
  float view_focal_length = 256.0F;
  std::array<Float4, 3> view_rows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  std::array<Rgba8, 256> palette = opaque_black();

  // Frame styles.
  Float4 scroll_fraction{};
  uint32_t distortion_effect = 0;
  uint32_t distortion_intensity = 100;
  uint32_t material_effect = 0;
  uint8_t distortion_world_effect = 0;
  uint8_t extra_model_effect = 0;
  uint8_t extra_world_effect = 0;
  uint32_t global_enhancements = 0;

  // Scene items and depth.
  SceneFxFrame scene{};
  uint32_t depth_modes = 0;
  Float4 depth_camera{0, 0, 256, 500};
  uint32_t frame_sequence = 0;                             // not read by the chain
  std::optional<std::array<double, 3>> camera_response{};  // rotation angles, radians
  std::array<double, 2> camera_reference{256, 256};

  // Temporal effects.
  uint32_t persistence_mode = 0;
  bool persistence_models = false;
  bool persistence_world = false;
  uint32_t persistence_strength = 100;
  double time_seconds = 0;
  uint64_t history_key = 0;
  uint32_t eye_slot = 0;
  bool keep_persistence = false;
  uint32_t phosphor_level = 0;
  bool keep_phosphor = false;
  uint32_t exposure_mode = 0;
  bool keep_exposure = false;
  bool exposure_hold = false;

  // Screen masks and colour math.
  std::optional<BorderMask> border_mask{};
  std::optional<GpuCircle> circle{};
  uint32_t background_fade = 0;
  bool fade_needs_coverage = false;
  std::optional<ColourMath> colour_math{};
  std::optional<ScreenDim> screen_dim{};
  std::array<std::optional<SubtractiveOverlay>, 2> subtractive_overlays{};
  std::span<const uint32_t> overlay_palette{};
  std::optional<WindowMask> window{};
  std::array<std::optional<HostOverlay>, 2> host_overlays{};
  std::optional<SetupOverlay> setup_overlay{};
  bool controller_diagram = false;

  // Base effects.
  uint32_t hdr = 0;
  uint32_t chromatic = 0;
  uint32_t smoothing = 0;
  uint32_t model_effect = 0;
  uint32_t world_effect = 0;
  uint32_t model_intensity = 100;
  uint32_t world_intensity = 100;
  uint32_t aa = 0;
  uint32_t lighting = 0;
  const SurfaceBuffer* model_surfaces = nullptr;
  std::array<int32_t, 2> surface_offset{};
  uint32_t bloom_model = 0;
  uint32_t bloom_world = 0;
  uint32_t filter = 0;
  uint32_t highlight_filter = 0;
  bool overlay_filter = false;

  // Shadows, reflection and outputs.
  const uint8_t* shadow_mask = nullptr;
  uint32_t shadow_mask_size = 0;
  ResidentShadowMask resident_shadow{};
  ResidentReflectionImage resident_reflection{};
  int32_t reflection_row = 0;
  uint32_t reflection_strength = 100;
  bool full_strength_reflection = false;
  uint32_t shadow_width = 0;
  uint32_t shadow_height = 0;
  int32_t shadow_y = 0;
  uint32_t shadow_scale_num = 0;
  uint32_t shadow_scale_den = 0;
  bool shadows_before_style = false;
  std::vector<uint8_t>* split_base_out = nullptr;
  std::vector<uint8_t>* split_glow_out = nullptr;
  SDL_GPUTexture* base_output = nullptr;
  SDL_GPUTexture* bloom_layer_output = nullptr;
  SDL_GPUTexture* model_layer_output = nullptr;
};

}  // namespace zorvane::render
