/*
 * Fills the shaders' uniform block from a request that has already been checked, so values are not
 * tested again here. Sizes come from the checked sizes, placement and optional rasters from the
 * request, and the CPU layer's words from the description of its packed form. Fields of an absent
 * overlay, background or layer form keep the struct's defaults.
 */
#include <bit>

#include "render/gpu/scene/composite_inputs.h"

namespace zorvane::render {

CompositeSettings composite_settings(const CompositeRequest& request, const CompositeSizes& sizes,
                                     const CpuLayerDescription& layer) {
  const LayerCompositeSettings& placement = request.placement;
  const GpuRasterOutput& scene = request.scene;
  CompositeSettings settings;
  settings.width = sizes.cpu.width;
  settings.height = sizes.cpu.height;
  settings.source_width = scene.width;
  settings.source_height = scene.height;
  settings.scale = sizes.cpu.scale;
  settings.source_scale = request.source_scale;
  settings.mosaic = mosaic_block(placement);
  settings.has_surfaces = scene.surfaces != nullptr;
  settings.offset_x = placement.offset_x;
  settings.offset_y = placement.offset_y;
  settings.clip_left = placement.clip_left;
  settings.clip_top = placement.clip_top;
  settings.clip_right = placement.clip_right;
  settings.clip_bottom = placement.clip_bottom;
  settings.origin_x = placement.origin_x;
  settings.origin_y = placement.origin_y;
  // Filled for the pixel pass; the edge pass needs 0 here.
  settings.phase = 1;
  settings.has_depth = scene.geometry_depth != nullptr;
  settings.has_motion = scene.motion != nullptr;
  settings.has_native_msaa = scene.msaa_colour != nullptr;
  settings.world_only = request.world_only;
  // The float's bits are stored, not its converted value: 0.5 becomes 0x3F000000, where a numeric
  // cast would give 0.
  settings.jitter_x_bits = std::bit_cast<uint32_t>(request.jitter[0]);
  settings.jitter_y_bits = std::bit_cast<uint32_t>(request.jitter[1]);
  settings.reference_width = sizes.reference_width;
  settings.reference_height = sizes.reference_height;
  settings.output_width = sizes.output_width;
  settings.output_height = sizes.output_height;
  if (const GpuRasterOutput* late = request.late; late != nullptr) {
    settings.has_late = 1;
    settings.late_width = late->width;
    settings.late_height = late->height;
    settings.has_late_msaa = late->msaa_colour != nullptr;
  }
  if (const GpuCompositeBackground* background = request.background; background != nullptr) {
    settings.has_background = 1;
    settings.background_width = background->raster.width;
    settings.background_height = background->raster.height;
    settings.has_background_msaa = background->raster.msaa_colour != nullptr;
    settings.margin_origin = background->margin_origin;
    settings.margin_width = background->margin_width;
    settings.repair_margins = background->repair_margins;
    settings.match_right_margin = background->match_right_margin;
  }
  settings.uniform_cpu_enabled = layer.form == CpuLayerForm::kUniform;
  settings.stripe_cpu_enabled = layer.form == CpuLayerForm::kStripes;
  // A striped layer needs this word too, for the columns outside its stripes, so the test excludes
  // only the per-pixel form.
  if (layer.form != CpuLayerForm::kPerPixel) settings.uniform_cpu_value = layer.uniform_word;
  if (layer.form == CpuLayerForm::kStripes) {
    settings.stripe_cpu_value = layer.stripe_word;
    // Two half-open column ranges: {0, 8, 312, 320} covers columns 0 to 7 and 312 to 319.
    settings.stripe_left0 = layer.stripes[0];
    settings.stripe_right0 = layer.stripes[1];
    settings.stripe_left1 = layer.stripes[2];
    settings.stripe_right1 = layer.stripes[3];
  }
  return settings;
}

}  // namespace zorvane::render
