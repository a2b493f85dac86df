/*
 * Decides whether a frame's settings can run and which optional effects they switch on. The checks
 * run in three groups, motion blur, then overlays, then outputs and inputs, and the first failure
 * throws, so its message is the one reported. The remaining functions are plain predicates over
 * the settings, and chain steps that ask the same question therefore get the same answer. Nothing
 * here modifies the settings or the frame.
 */
#include "render/gpu/effects/effects_checks.h"

#include <cmath>
#include <cstdlib>

#include "render/gpu/effects/effects_state.h"

namespace zorvane::render {

namespace {

constexpr uint64_t kEffectsExactRange = 0xFFFFF;
constexpr uint32_t kEffectsMaxOverlaySide = 8192;
constexpr uint64_t kEffectsGlyphBits = 6144;

[[noreturn]] void refuse_frame(const char* message) {
  throw EffectsInputError(message);
}

// The product is taken in 64 bits so that large sides cannot wrap round to a matching size.
bool framebuffer_whole(const Framebuffer& image) {
  return image.pixels.size() == uint64_t{image.width} * image.height;
}

void check_motion_blur(const GpuEffectSettings& s, const EffectsFrameShape& shape) {
  if (s.motion_blur && shape.resident == nullptr)
    refuse_frame("Motion blur requires resident depth and velocity");
  if (s.scene_fx) {
    // The fourth camera component carries the item count, which must be a whole number from 0 to
    // 48: 12.5 is refused, and so is NaN, as its comparisons fail. The loop converts the count to
    // an integer only after these tests have passed, then requires each counted item to hold
    // exactly 1 in its second row's first entry.
    const float count = s.scene.camera[3];
    bool valid =
        s.motion_blur.has_value() && count >= 0.0F && count <= 48.0F && std::floor(count) == count;
    for (uint32_t i = 0; valid && i < static_cast<uint32_t>(count); ++i)
      valid = s.scene.items[i][1][0] == 1.0F;
    // With scene effects on, a shadow source of either kind is refused unless shadows are applied
    // before the style stages.
    if (!s.shadows_before_style &&
        (s.shadow_mask != nullptr || s.resident_shadow.buffer != nullptr))
      valid = false;
    if (!valid)
      refuse_frame("Particle exposure requires surface-only lighting and pre-style shadows");
  }
  if (s.motion_blur && s.motion_blur->guide && shape.resident != nullptr) {
    const GpuCompositeOutput& guide = *s.motion_blur->guide;
    if (guide.device != shape.resident->device || guide.width != shape.resident->width ||
        guide.height != shape.resident->height)
      refuse_frame("Motion blur guide extent/device mismatch");
  }
}

void check_overlays(const GpuEffectSettings& s, const EffectsFrameShape& shape) {
  if (s.background_fade != 0 && shape.resident == nullptr && s.fade_needs_coverage)
    refuse_frame("Background fade requires resident foreground coverage");
  if (s.setup_overlay) {
    const Framebuffer* image = s.setup_overlay->image;
    // The setup overlay is limited in size but need not match the frame.
    if (image == nullptr || image->scale != 1 || image->width > kEffectsMaxOverlaySide ||
        image->height > kEffectsMaxOverlaySide || s.setup_overlay->brightness > 15 ||
        !framebuffer_whole(*image))
      refuse_frame("Invalid setup overlay");
  }
  // Subtractive overlays must match the logical size exactly: a 1280 x 960 frame at scale 4 needs
  // 320 x 240. The scale must not be zero here.
  const uint32_t logical_width = shape.width / shape.scale;
  const uint32_t logical_height = shape.height / shape.scale;
  for (const std::optional<SubtractiveOverlay>& overlay : s.subtractive_overlays) {
    if (!overlay) continue;
    const Framebuffer* image = overlay->image;
    // The CPU image is required even when the overlay also has a resident buffer. The palette must
    // hold 1 to 256 entries, but it is tested only when an overlay is present.
    if (image == nullptr || image->scale != 1 || image->width != logical_width ||
        image->height != logical_height || !framebuffer_whole(*image) ||
        s.overlay_palette.empty() || s.overlay_palette.size() > 256)
      refuse_frame("Invalid subtractive overlay");
    if (overlay->buffer != nullptr &&
        (overlay->device != shape.device || overlay->width != logical_width ||
         overlay->height != logical_height))
      refuse_frame("Invalid resident subtractive overlay");
  }
  for (const std::optional<HostOverlay>& overlay : s.host_overlays) {
    // The area is what counts, so 96 x 64 = 6144 just fits and 96 x 65 does not. The separate side
    // limits catch an overlay with one huge side and one of zero, whose area would pass.
    if (overlay && (overlay->width > kEffectsGlyphBits || overlay->height > kEffectsGlyphBits ||
                    uint64_t{overlay->width} * overlay->height > kEffectsGlyphBits))
      refuse_frame("Host overlay exceeds packed glyph capacity");
  }
  if (s.circle) {
    const GpuCircle& c = *s.circle;
    // In 64 bits: the magnitude of INT32_MIN does not fit a signed 32-bit value.
    const uint64_t reach_x = static_cast<uint64_t>(std::llabs(int64_t{c.centre_x})) + shape.width;
    const uint64_t reach_y = static_cast<uint64_t>(std::llabs(int64_t{c.centre_y})) + shape.height;
    // Each reach is the centre's distance from the origin plus the frame side. A centre at
    // -1048000 with a width of 640 reaches 1048640, above the limit of 1048575, and is refused.
    // Colours are limited to 0 to 31 per channel.
    if (c.radius > kEffectsExactRange || reach_x > kEffectsExactRange ||
        reach_y > kEffectsExactRange || c.red > 31 || c.green > 31 || c.blue >= 32)
      refuse_frame("GPU circle outside exact integer range");
  }
}

void check_outputs_and_inputs(const GpuEffectSettings& s, const EffectsFrameShape& shape) {
  const bool resident = shape.resident != nullptr;
  if ((s.bloom_layer_output != nullptr || s.model_layer_output != nullptr) &&
      s.base_output == nullptr)
    refuse_frame("GPU layer output requires base output");
  // The model layer takes its surfaces either from the resident frame or from usable CPU samples;
  // one of the two must exist.
  if (s.model_layer_output != nullptr && !resident && !effects_surfaces_usable(s.model_surfaces))
    refuse_frame("Missing model surfaces");
  if (s.bloom_layer_output != nullptr && s.bloom_model == 0 && s.bloom_world == 0)
    refuse_frame("Missing bloom settings");
  if (resident) {
    const GpuCompositeOutput& in = *shape.resident;
    if (in.device != shape.device || in.width != shape.width || in.height != shape.height ||
        in.texture == nullptr || in.pixels == nullptr || in.surfaces == nullptr)
      refuse_frame("Incompatible GPU composition input");
  }
  if (s.volumetric.buffer != nullptr &&
      (s.volumetric.device != shape.device || s.volumetric.width != shape.width ||
       s.volumetric.height != shape.height))
    refuse_frame("Incompatible resident volumetric input");
  const ResidentShadowMask& shadow = s.resident_shadow;
  // A resident mask takes precedence, as it does in prepare_parameters, so the CPU mask is checked
  // only when there is none.
  if (shadow.buffer != nullptr) {
    if (shadow.device != shape.device || shadow.width == 0 || shadow.width != s.shadow_width ||
        shadow.height == 0 || shadow.height != s.shadow_height)
      refuse_frame("Incompatible resident shadow input");
    const uint32_t stride = shadow.reserved;  // bytes per row; 0 = one u32 per texel
    // Packed rows hold one byte per texel, padded to a multiple of four: a width of 321 needs a
    // stride of 324.
    if (stride != 0 && stride != ((shadow.width + 3) & ~3u))
      refuse_frame("Invalid packed resident shadow stride");
  } else if (s.shadow_mask != nullptr) {
    if (s.shadow_width == 0 || s.shadow_height == 0 ||
        uint64_t{s.shadow_mask_size} != uint64_t{s.shadow_width} * s.shadow_height)
      refuse_frame("Invalid shadow dimensions");
  }
  const ResidentReflectionImage& reflection = s.resident_reflection;
  if (reflection.buffer != nullptr) {
    // Rows must be tightly packed at four bytes per pixel, and the image may be narrower than the
    // frame but not wider.
    if (reflection.device != shape.device || reflection.width == 0 ||
        reflection.width > shape.width || reflection.height == 0 ||
        uint64_t{reflection.stride} != uint64_t{reflection.width} * 4)
      refuse_frame("Incompatible resident reflection input");
    if (!resident && !s.environment_owns_reflection && !effects_surfaces_usable(s.model_surfaces))
      refuse_frame("Incompatible resident reflection input");
  }
  // A mode that is on without a picture passes; only a picture that would be used is checked.
  if (s.environment_modes[2] != 0 && s.enhanced_backdrop != nullptr) {
    const EnhancedBackdropImage& image = *s.enhanced_backdrop;
    if (image.width < 1 || image.width > 8192 || image.height < 1 || image.height > 8192 ||
        image.pixels.size() != uint64_t{image.width} * image.height)
      refuse_frame("Invalid enhanced backdrop");
  }
}

}  // namespace

// A null pointer or an empty dirty rectangle just yields false. prepare_parameters then skips the
// surface upload, while checks that depend on surfaces turn the same answer into a refusal.
bool effects_surfaces_usable(const SurfaceBuffer* surfaces) {
  return surfaces != nullptr && surfaces->dirty_x0 < surfaces->dirty_x1 &&
         surfaces->dirty_y0 < surfaces->dirty_y1 &&
         surfaces->samples.size() == uint64_t{surfaces->width} * surfaces->height;
}

void check_effects_input(const GpuEffectSettings& settings, const EffectsFrameShape& shape) {
  check_motion_blur(settings, shape);
  check_overlays(settings, shape);
  check_outputs_and_inputs(settings, shape);
}

bool effects_bloom_on(const GpuEffectSettings& s) {
  return s.bloom_model != 0 || s.bloom_world != 0;
}
// The time must be finite here and in the two rules below, because effects_history_continues
// compares times and a NaN would never let a slot continue.
bool effects_persistence_active(const GpuEffectSettings& s) {
  return (s.persistence_mode == 1 || s.persistence_mode == 2) &&
         (s.persistence_models || s.persistence_world) && s.persistence_strength != 0 &&
         std::isfinite(s.time_seconds);
}
bool effects_phosphor_active(const GpuEffectSettings& s) {
  return s.phosphor_level >= 1 && s.phosphor_level <= 3 && std::isfinite(s.time_seconds);
}
bool effects_exposure_active(const GpuEffectSettings& s) {
  return s.exposure_mode >= 1 && s.exposure_mode <= 3 && std::isfinite(s.time_seconds);
}
// Scrolling by a fraction on either axis is enough, even with both tested modes at zero.
bool effects_environment_active(const GpuEffectSettings& s) {
  return s.environment_modes[0] != 0 || s.environment_modes[2] != 0 ||
         s.scroll_fraction[0] != 0.0F || s.scroll_fraction[1] != 0.0F;
}
bool effects_subtractive_overlay_present(const GpuEffectSettings& s) {
  return s.subtractive_overlays[0].has_value() || s.subtractive_overlays[1].has_value();
}
// These ranges and those of effects_distortion_effect do not overlap, so no effect belongs to
// both: 57 is a material effect, 58 a distortion.
bool effects_material_effect(uint32_t e) {
  return (e >= 54 && e <= 57) || (e >= 61 && e <= 63) || (e >= 74 && e <= 83);
}
bool effects_distortion_effect(uint32_t e) {
  return (e >= 43 && e <= 45) || (e >= 48 && e <= 53) || (e >= 58 && e <= 60) || e == 90 || e == 91;
}
// At scale 1, or when the generic dedither is requested, smoothing 4 does not select the dedicated
// pass.
bool effects_dedicated_dedither(const GpuEffectSettings& s, const EffectsFrameShape& shape) {
  return s.smoothing == 4 && shape.scale >= 2 && !shape.generic_dedither;
}

}  // namespace zorvane::render
