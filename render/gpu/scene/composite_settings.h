// The uniform block of the compositor's shaders (shaders/scene/composite.comp, std140: 48 words
// of 32 bits) and how one composition fills it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvane::render {

struct CompositeSettings {
  uint32_t width = 0;  // CPU layer, physical pixels
  uint32_t height = 0;
  uint32_t source_width = 0;  // scene
  uint32_t source_height = 0;
  uint32_t scale = 1;         // CPU layer
  uint32_t source_scale = 1;  // scene over the logical frame
  uint32_t mosaic = 1;        // block size; 1 = off
  uint32_t has_surfaces = 0;
  int32_t offset_x = 0;  // scene layer placement, logical CPU-layer pixels
  int32_t offset_y = 0;
  int32_t clip_left = 0;  // left and top inclusive, right and bottom exclusive
  int32_t clip_top = 0;
  int32_t clip_right = 0;
  int32_t clip_bottom = 0;
  int32_t origin_x = 0;  // mosaic origin
  int32_t origin_y = 0;
  uint32_t has_late = 0;
  uint32_t has_background = 0;
  uint32_t phase = 1;          // 0 edge pass, 1 pixel pass (read by the unified shader)
  uint32_t margin_origin = 0;  // first logical column of the content band; 0 = no margins
  uint32_t margin_width = 0;
  uint32_t repair_margins = 0;
  uint32_t has_depth = 0;
  uint32_t has_motion = 0;
  uint32_t world_only = 0;
  uint32_t jitter_x_bits = 0;  // float bits, CPU-layer pixels
  uint32_t jitter_y_bits = 0;
  uint32_t match_right_margin = 0;
  uint32_t reference_width = 0;
  uint32_t reference_height = 0;
  uint32_t output_width = 0;
  uint32_t output_height = 0;
  uint32_t late_width = 0;
  uint32_t late_height = 0;
  uint32_t background_width = 0;
  uint32_t background_height = 0;
  uint32_t uniform_cpu_enabled = 0;
  uint32_t uniform_cpu_value = 0;  // the layer's one word, or a striped layer's base word
  uint32_t stripe_cpu_enabled = 0;
  uint32_t stripe_cpu_value = 0;
  uint32_t stripe_left0 = 0;  // stripe columns [left0, right0) and [left1, right1)
  uint32_t stripe_right0 = 0;
  uint32_t stripe_left1 = 0;
  uint32_t stripe_right1 = 0;
  uint32_t has_native_msaa = 0;
  uint32_t has_late_msaa = 0;
  uint32_t has_background_msaa = 0;
  uint32_t msaa_padding = 0;
};

static_assert(sizeof(CompositeSettings) == 192);
static_assert(offsetof(CompositeSettings, offset_x) == 32);
static_assert(offsetof(CompositeSettings, has_late) == 64);
static_assert(offsetof(CompositeSettings, jitter_x_bits) == 100);
static_assert(offsetof(CompositeSettings, reference_width) == 112);
static_assert(offsetof(CompositeSettings, uniform_cpu_enabled) == 144);
static_assert(offsetof(CompositeSettings, stripe_left0) == 160);
static_assert(offsetof(CompositeSettings, has_native_msaa) == 176);
static_assert(offsetof(CompositeSettings, msaa_padding) == 188);

}  // namespace zorvane::render
