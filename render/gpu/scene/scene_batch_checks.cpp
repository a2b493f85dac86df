/*
 * Refuses a batch by throwing before anything is recorded. check_scene_batch takes the frame
 * first, because the record checks measure against its sides, then the MSAA settings, the records
 * in list order and finally the ray budget. The predicates for single record kinds only answer yes
 * or no; check_scene_record picks one by the record's type and throws that kind's message. The
 * first bad record in the list thus decides the error. No state is kept between calls.
 */
#include "render/gpu/scene/scene_batch_checks.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "render/scene/scene_recording.h"

namespace zorvane::render {

namespace {

[[noreturn]] void batch_check_fail(const char* message) {
  throw std::runtime_error(message);
}

// Refusing zero matters beyond the range itself: callers use the scale as a divisor right after
// this test, so it has to come first.
bool batch_check_scale(uint32_t scale) {
  return scale >= 1 && scale <= GpuSceneRecording::kMaxScale;
}

bool batch_check_side(uint32_t side, uint32_t low, uint32_t high) {
  return side >= low && side <= high;
}

// The rule the overlay records share: without a reduced size (both zero) the scale divides the
// frame; with one (either side non-zero) both sides lie in [low, high].
bool batch_check_overlay_layout(uint32_t scale, uint32_t reduced_width, uint32_t reduced_height,
                                uint32_t width, uint32_t height, uint32_t low, uint32_t high) {
  // The scale must be in range even when a reduced size is given and the scale divides nothing.
  if (!batch_check_scale(scale)) return false;
  // On a 1280 x 720 frame a scale of 3 fails, because 1280 % 3 is 2, although 720 divides evenly.
  if (reduced_width == 0 && reduced_height == 0) return width % scale == 0 && height % scale == 0;
  // Every caller passes a `low` of at least 1, so a half-given size such as 640 x 0 is refused and
  // not read as "no reduced size".
  return batch_check_side(reduced_width, low, high) && batch_check_side(reduced_height, low, high);
}

bool batch_check_model(const GpuModelDraw& draw, uint32_t width, uint32_t height) {
  const uint32_t scale = draw.settings.scale;
  if (draw.shape == nullptr || !batch_check_scale(scale)) return false;
  // The width alone picks the branch, and each branch then tests the height: 0 x 360 fails in the
  // first, 640 x 0 in the second.
  if (draw.reduced_width == 0) {
    // The scaled frame has to fit the same limit as an explicit size: a width of 40000 is too
    // large at scale 1, while halved to 20000 it is within 32767.
    return draw.reduced_height == 0 && width % scale == 0 && height % scale == 0 &&
           width / scale <= kMaxSceneReducedSide && height / scale <= kMaxSceneReducedSide;
  }
  return batch_check_side(draw.reduced_width, 1, kMaxSceneReducedSide) &&
         batch_check_side(draw.reduced_height, 1, kMaxSceneReducedSide);
}

bool batch_check_raster(const GpuRasterDraw& draw, uint32_t width, uint32_t height) {
  const RasterCommands* commands = draw.commands;
  if (commands == nullptr || commands->width == 0 || commands->height == 0) return false;
  // `resized` lifts only the match with the frame's size; null commands and zero sides have been
  // refused before it is read.
  return draw.resized || (commands->width == width && commands->height == height);
}

bool batch_check_excluded(int32_t column) {
  // Testing both bounds avoids taking an absolute value, which would overflow for the smallest
  // int32_t.
  return column >= -kMaxSceneExcludedColumn && column <= kMaxSceneExcludedColumn;
}

bool batch_check_background(const GpuBackgroundDraw& draw, uint32_t width, uint32_t height) {
  const GpuBackgroundSettings& settings = draw.settings;
  if (draw.ppu == nullptr || !batch_check_scale(draw.scale)) return false;
  if (settings.mode < 1 || settings.mode > 3) return false;
  // The scale has to divide the frame only when no logical size is set. A single zero side goes on
  // to the range test below and fails there.
  if (settings.logical_width == 0 && settings.logical_height == 0) {
    return width % draw.scale == 0 && height % draw.scale == 0;
  }
  return batch_check_side(settings.logical_width, 1, kMaxSceneBackgroundSide) &&
         batch_check_side(settings.logical_height, 1, kMaxSceneBackgroundSide);
}

bool batch_check_layer(const GpuIndexedLayerDraw& draw) {
  if (draw.commands == nullptr || !batch_check_scale(draw.layer_scale) ||
      !batch_check_scale(draw.target_scale)) {
    return false;
  }
  if (draw.frame_width == 0 || draw.frame_height == 0) return false;
  // The layer scale must divide the sides of the layer's own commands. The batch frame's size
  // plays no part in this check.
  return draw.commands->width % draw.layer_scale == 0 &&
         draw.commands->height % draw.layer_scale == 0;
}

// The triangles a model adds to the frame's ray geometry: vertices - 2 of every face with three
// or more vertices that is no point face.
uint64_t batch_model_ray_triangles(const assets::Shape& shape) {
  uint64_t triangles = 0;
  for (const assets::Face& face : shape.faces) {
    // A quad adds 2 triangles, a hexagon 4 and a two-vertex line none. The size is unsigned, so
    // without the test for three vertices the subtraction would wrap for a face with fewer than
    // two.
    if (face.is_point == 0 && face.vertices.size() >= 3) triangles += face.vertices.size() - 2;
  }
  return triangles;
}

}  // namespace

void check_scene_batch_frame(const SceneBatchFrame& frame) {
  for (const float component : frame.jitter) {
    // The finite test is needed for NaN, whose comparison with the limit is false and would let it
    // through. Exactly 16 in either direction passes.
    if (!std::isfinite(component) || std::fabs(component) > kMaxSceneJitter) {
      batch_check_fail("Invalid GPU scene batch dimensions");
    }
  }
  // The product is widened first: 65537 x 65537 would wrap to 131073 in 32 bits and pass. The
  // limit is exclusive, so 16384 x 16384, exactly 2^28, is refused.
  if (frame.width == 0 || frame.height == 0 || frame.device == nullptr ||
      frame.command_buffer == nullptr ||
      uint64_t{frame.width} * frame.height >= kSceneFramePixelLimit) {
    batch_check_fail("Invalid GPU scene batch dimensions");
  }
}

void check_scene_msaa(const GpuSceneMsaaSettings* msaa) {
  if (msaa == nullptr) return;
  // With a buffer the span's size does not matter, so an empty palette is fine there.
  const bool palette_ok =
      msaa->palette_buffer != nullptr || (!msaa->palette.empty() && msaa->palette.size() <= 256);
  const bool samples_ok = msaa->samples == 2 || msaa->samples == 4 || msaa->samples == 8;
  if (!palette_ok || !samples_ok) batch_check_fail("Invalid scene MSAA settings");
}

void check_scene_record(const GpuDrawRecord& record, uint32_t width, uint32_t height) {
  std::visit(
      [width, height](const auto& draw) {
        using Draw = std::decay_t<decltype(draw)>;
        if constexpr (std::is_same_v<Draw, GpuModelDraw>) {
          if (!batch_check_model(draw, width, height)) {
            batch_check_fail("Invalid GPU scene model layout");
          }
        } else if constexpr (std::is_same_v<Draw, GpuRasterDraw>) {
          if (!batch_check_raster(draw, width, height)) {
            batch_check_fail("Invalid GPU scene raster layout");
          }
        } else if constexpr (std::is_same_v<Draw, GpuGridDraw>) {
          if (!batch_check_overlay_layout(draw.scale, draw.reduced_width, draw.reduced_height,
                                          width, height, 1, kMaxSceneReducedSide)) {
            batch_check_fail("Invalid GPU grid layout");
          }
        } else if constexpr (std::is_same_v<Draw, GpuDustDraw>) {
          // Dust, like particles below, needs reduced sides of at least 2, where grid and text
          // accept 1.
          if (!batch_check_overlay_layout(draw.scale, draw.reduced_width, draw.reduced_height,
                                          width, height, 2, kMaxSceneReducedSide) ||
              draw.frame.points.size() > DustRenderer::kMaxDustPoints ||
              !batch_check_excluded(draw.frame.exclude_left) ||
              !batch_check_excluded(draw.frame.exclude_right)) {
            batch_check_fail("Invalid GPU dust layout");
          }
        } else if constexpr (std::is_same_v<Draw, GpuParticleDraw>) {
          if (!batch_check_overlay_layout(draw.scale, draw.reduced_width, draw.reduced_height,
                                          width, height, 2, kMaxSceneReducedSide) ||
              draw.frame.particles.size() > GpuSceneRecording::kMaxParticles) {
            batch_check_fail("Invalid GPU particle layout");
          }
        } else if constexpr (std::is_same_v<Draw, GpuTextDraw>) {
          // Each cell counts as 32 bytes, so 100 cells need 3200. The count is widened before the
          // multiplication to keep the product from wrapping on a 32-bit size_t.
          const uint64_t glyph_bytes = uint64_t{draw.frame.cells.size()} * 32;
          if (!batch_check_overlay_layout(draw.scale, draw.reduced_width, draw.reduced_height,
                                          width, height, 1, kMaxSceneTextReducedSide) ||
              glyph_bytes > GpuSceneRecording::kMaxGlyphBytes) {
            batch_check_fail("Invalid GPU text layout");
          }
        } else if constexpr (std::is_same_v<Draw, GpuBackgroundDraw>) {
          if (!batch_check_background(draw, width, height)) {
            batch_check_fail("Invalid GPU background layout");
          }
        } else {
          // A record kind added to the variant stops the build here until it gets a branch of its
          // own.
          static_assert(std::is_same_v<Draw, GpuIndexedLayerDraw>);
          if (!batch_check_layer(draw)) batch_check_fail("Invalid indexed scene layer");
        }
      },
      record);
}

SceneRayBudget scene_ray_budget(std::span<const GpuDrawRecord> draws) {
  SceneRayBudget budget;
  for (const GpuDrawRecord& record : draws) {
    const auto* model = std::get_if<GpuModelDraw>(&record);
    if (model == nullptr || !model->ray_caster || model->world_model || model->pose.sprite_model ||
        model->shape == nullptr) {
      continue;
    }
    // This is set even if the shape turns out to add no triangles, so callers must test
    // `triangles` separately.
    budget.has_ray_draws = true;
    budget.needs_materials = budget.needs_materials || model->resident_rays;
    budget.triangles += batch_model_ray_triangles(*model->shape);
    // The running total is tested after each model: exactly 1,000,000 passes, while 600,000
    // followed by 500,000 throws at the second.
    if (budget.triangles > kMaxSceneRayTriangles) {
      batch_check_fail("GPU ray scene topology too large");
    }
  }
  return budget;
}

SceneRayBudget check_scene_batch(const SceneBatchFrame& frame,
                                 std::span<const GpuDrawRecord> draws) {
  check_scene_batch_frame(frame);
  check_scene_msaa(frame.msaa);
  for (const GpuDrawRecord& record : draws) check_scene_record(record, frame.width, frame.height);
  // The budget comes last, when every model is known to have a shape.
  return scene_ray_budget(draws);
}

}  // namespace zorvane::render
