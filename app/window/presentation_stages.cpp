/*
 * Works on the RGBA plane of an indexed frame on the CPU: it composes late layers, applies console
 * colour effects, picture effects and fog, and draws the host overlays. Two builders derive planes
 * from the same frame: a HUD mask of the kind the fog stage accepts, and a split of the picture
 * into models and background. The indexed frame tells what each pixel is, while the colours change
 * in the caller's `rgba`. No state is kept here; scratch buffers, planes and workers belong to the
 * caller, who also decides the order of the stages.
 */
#include "app/window/presentation_stages.h"

#include <algorithm>
#include <array>

#include "app/window/overlay_layers.h"
#include "catalogue/effect_catalogue.h"
#include "render/enhance/depth_enhancements.h"
#include "render/enhance/global_enhancements.h"
#include "render/enhance/scene_enhancements.h"
#include "render/environment/environment_pass.h"
#include "render/post/model_smoothing.h"
#include "render/styles/frame_styles.h"
#include "render/workers/row_split.h"

namespace zorvane::app {
namespace {

using render::Framebuffer;

bool plane_matches(const Framebuffer& frame, std::span<const uint8_t> rgba) {
  // Widened before multiplying: in 32 bits a 65536 x 65536 frame would come to 0 and match an
  // empty plane.
  return rgba.size() == uint64_t{frame.width} * frame.height * 4;
}

// An id past the catalogue becomes kOff, so no out-of-range value is cast to the enum.
render::Effect effect_of(uint32_t id) {
  return id < render::kEffectCount ? static_cast<render::Effect>(id) : render::Effect::kOff;
}

uint8_t percent(uint32_t value) {
  // Capped before narrowing: 300 gives 100, where a bare cast to uint8_t would give 44.
  return static_cast<uint8_t>(std::min<uint32_t>(value, 100));
}

render::PersistenceMode trails_mode(uint32_t effect) {
  if (effect == render::effect_id(render::Effect::kTrails)) return render::PersistenceMode::kTrails;
  if (effect == render::effect_id(render::Effect::kLongExposure)) {
    return render::PersistenceMode::kLongExposure;
  }
  return render::PersistenceMode::kOff;
}

// The sample behind frame pixel (x, y) when it is written and records the frame's index there.
const render::SurfaceSample* model_sample(const Framebuffer& frame, const SurfaceSamples& surfaces,
                                          uint32_t x, uint32_t y) {
  // Signed 64-bit arithmetic lets a pixel before the buffer go negative: x = 5 with dx = 8 gives
  // -3, outside the buffer, instead of wrapping to a huge column.
  const int64_t sx = int64_t{x} - surfaces.dx;
  const int64_t sy = int64_t{y} - surfaces.dy;
  if (!surfaces.buffer->contains(sx, sy)) return nullptr;
  const render::SurfaceSample& sample =
      surfaces.buffer
          ->samples[static_cast<size_t>(sy) * surfaces.buffer->width + static_cast<size_t>(sx)];
  const uint8_t index = frame.pixels[size_t{y} * frame.width + x];
  // The index test drops samples that something else was drawn over later, since the frame then
  // usually holds another index. An overdraw with the same index still counts as the model.
  return sample.written != 0 && sample.index == index ? &sample : nullptr;
}

}  // namespace

bool circle_drawn(const simulation::CircleEffectState& circle) {
  // Only the low six bits of the mask count: 0x40 alone is treated as no circle.
  return circle.active && circle.radius != 0 && (circle.affect_mask & 0x3F) != 0;
}

bool environment_runs_early(bool circle, const PresentationEffects& effects) {
  return circle || effects.fixed_colour.active || effects.dim.level != 0 ||
         render::environment_has_water(effects.environment) || effects.shadow_mask != nullptr ||
         effects.shadow_owner.has_value();
}

void compose_overlay_stage(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                           const OverlayLayerEntry& layer, std::span<const render::Rgba8> palette,
                           uint8_t two_d_filter, std::vector<uint32_t>& words,
                           render::PixelFilterScratch& scratch, render::RowWorkers& workers) {
  if (layer.frame == nullptr || !plane_matches(frame, rgba)) return;
  const uint32_t scale = std::max<uint32_t>(frame.scale, 1);
  // When the filter returns false the layer is not lost: control falls through to the unfiltered
  // compose. `words` is blended only after the filter has succeeded.
  if (two_d_filter != 0 &&
      render::filter_overlay_layer(static_cast<render::TwoDFilter>(two_d_filter), *layer.frame,
                                   palette, scale, words, scratch, workers)) {
    blend_overlay_words(rgba, words, layer.brightness);
    return;
  }
  compose_overlay_layer(frame, rgba, *layer.frame, palette, layer.brightness);
}

void apply_console_colour_stages(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                 const simulation::CircleEffectState& circle,
                                 const PresentationEffects& effects) {
  // The order of these stages is part of the picture, as each works on the colours the previous
  // one left: dim, circle, fixed colour, spotlight, global dim, then the wipe over them all.
  if (effects.dim.level != 0) {
    apply_dim(frame, rgba, effects.dim.level, effects.dim.exclusion, effects.dim.x, effects.dim.y);
  }
  apply_circle_effect(frame, rgba, circle, effects.master_brightness, effects.circle_clip);
  apply_fixed_colour(frame, rgba, effects.fixed_colour);
  apply_spotlight(frame, rgba, effects.spotlight);
  if (effects.global_dim.active) apply_global_dim(rgba, effects.global_dim.level);
  if (!effects.window_wipe.state.active) return;
  if (effects.window_wipe.horizontal) {
    apply_band_wipe_stage(frame, rgba, effects);
  } else {
    apply_window_wipe(frame, rgba, effects.window_wipe.state, effects.stretch_horizontal,
                      effects.stretch_vertical);
  }
}

void apply_band_wipe_stage(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                           const PresentationEffects& effects) {
  const WipeRequest& wipe = effects.window_wipe;
  // Repeats the checks made in apply_console_colour_stages because this stage can also be called
  // on its own.
  if (!wipe.state.active || !wipe.horizontal) return;
  apply_band_wipe(frame, rgba, wipe.band_top, wipe.band_bottom, effects.stretch_horizontal,
                  effects.stretch_vertical);
}

void draw_host_overlays(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                        const PresentationEffects& effects) {
  if (effects.fps_counter.frame != nullptr) {
    draw_fps_counter(frame, rgba, *effects.fps_counter.frame, effects.fps_counter.x,
                     effects.fps_counter.y);
  }
  // Drawn after the counter, so the panel lies on top where the two overlap.
  if (effects.confirmation != nullptr) draw_confirmation_panel(frame, rgba, *effects.confirmation);
}

TrailsRequest trails_request(const PresentationSettings& settings) {
  // A nonzero distortion effect decides alone: if it is neither trails nor long exposure the mode
  // is kOff, even while style_effect names one of them.
  if (settings.distortion_effect != 0) {
    return {trails_mode(settings.distortion_effect), settings.distortion_intensity};
  }
  return {trails_mode(settings.style_effect), settings.style_intensity};
}

void apply_cpu_effects_group(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                             const PresentationSettings& settings,
                             const PresentationEffects& effects, EffectScratch& scratch,
                             render::RowWorkers& workers) {
  if (settings.model_smoothing != 0) {
    render::smooth_models(settings.model_smoothing, frame, rgba, scratch.smoothing, &workers);
  }
  const auto time = static_cast<float>(settings.frame_time);
  struct Selection {
    uint32_t model;
    uint32_t model_strength;
    uint32_t world;
    uint32_t world_strength;
    float time;
  };
  // The passes run in table order, each on the previous one's output. The material pass has no
  // world effect, only the style and distortion rows carry adjustable strengths, and the first two
  // rows get a constant time of 0, so just distortion and special effects receive the frame time.
  const std::array<Selection, 4> selections{{
      {settings.material_effect, 100, 0, 100, 0.0f},
      {settings.style_effect, settings.style_intensity, settings.world_style_effect,
       settings.world_style_intensity, 0.0f},
      {settings.distortion_effect, settings.distortion_intensity, settings.world_distortion_effect,
       100, time},
      {settings.special_effect, 100, settings.world_special_effect, 100, time},
  }};
  for (const Selection& selection : selections) {
    // A pass is skipped only when both sides are off; with one side set it still runs, and the
    // other is passed on as effect 0.
    if (selection.model == 0 && selection.world == 0) continue;
    render::apply_effect(effect_of(selection.model), frame, rgba, scratch.styles,
                         percent(selection.model_strength), effect_of(selection.world),
                         percent(selection.world_strength), selection.time, &workers);
  }
  // These three passes share scratch.effect and the plane, so they must stay sequential. The
  // global enhancements come last and therefore also change what the depth and scene passes drew.
  const SurfaceSamples& surfaces = effects.surfaces;
  render::apply_depth_enhancements(effects.depth_enhancements, frame, rgba, scratch.effect,
                                   surfaces.buffer, surfaces.dx, surfaces.dy, &workers);
  render::apply_scene_enhancements(effects.scene_fx, frame, rgba, scratch.effect, surfaces.buffer,
                                   surfaces.dx, surfaces.dy, &workers);
  render::apply_global_enhancements(settings.global_enhancements, frame, rgba, scratch.effect, time,
                                    &workers);
}

std::vector<uint8_t> build_hud_mask(const Framebuffer& frame,
                                    const FpsCounterOverlay& fps_counter) {
  const size_t pixels = size_t{frame.width} * frame.height;
  // An empty result means the frame has no usable tags, which is different from a full-size mask
  // of zeros. The counter's digits are not marked in that case either.
  if (!frame.tags_enabled || frame.layer_tags.size() != pixels) return {};
  std::vector<uint8_t> mask(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    mask[i] = frame.layer_tags[i] == static_cast<uint8_t>(render::PixelLayer::Overlay) ? 1 : 0;
  }
  const Framebuffer* digits = fps_counter.frame;
  if (digits == nullptr) return mask;
  const uint32_t s = std::max<uint32_t>(frame.scale, 1);
  // Marks the s x s block of one logical pixel: with s = 3, logical (10, 4) covers columns 30-32
  // of rows 12-14. The bounds test must come first, because a negative coordinate would wrap in
  // the unsigned arithmetic below.
  const auto mark = [&](int64_t x, int64_t y) {
    if (!frame.contains_logical(x, y)) return;
    for (uint64_t py = uint64_t(y) * s; py < uint64_t(y + 1) * s; ++py) {
      std::fill_n(mask.begin() + static_cast<ptrdiff_t>(py * frame.width + uint64_t(x) * s), s,
                  uint8_t{1});
    }
  };
  for (int64_t i = 0; i < digits->logical_height(); ++i) {
    for (int64_t j = 0; j < digits->logical_width(); ++j) {
      // Reads the top-left pixel of each logical block. With scale 2 and width 16, logical row 3,
      // column 5 is 3 * 2 * 16 + 5 * 2 = 106, that is physical row 6, column 10.
      const size_t at = static_cast<size_t>(i) * digits->scale * digits->width +
                        static_cast<size_t>(j) * digits->scale;
      // Index 0 is transparent, and the size test covers a pixel vector shorter than the frame's
      // dimensions imply.
      if (at >= digits->pixels.size() || digits->pixels[at] == 0) continue;
      // The digit and its one-pixel drop shadow.
      mark(fps_counter.x + j, fps_counter.y + i);
      mark(fps_counter.x + j + 1, fps_counter.y + i + 1);
    }
  }
  return mask;
}

bool apply_fog_stage(const Framebuffer& frame, std::vector<uint8_t>& rgba, const FogRequest& fog,
                     std::span<const uint8_t> hud_mask, render::RowWorkers& workers) {
  if (fog.scene == nullptr) return false;
  return render::apply_volumetric_fog(render::presentation_fog_medium(fog.quality), fog.projection,
                                      frame, *fog.scene, fog.light, fog.ground, rgba, hud_mask,
                                      &workers);
}

// Splits the picture into a plane of model pixels with their mask, and a base plane in which the
// models' outermost pixels take a neighbouring background colour. False leaves `planes` untouched;
// true can still come with an all-zero mask, for instance when the dirty rectangle lies wholly
// outside the frame.
bool build_model_layer(const Framebuffer& frame, std::span<const uint8_t> rgba,
                       const SurfaceSamples& surfaces, ModelLayerPlanes& planes,
                       render::RowWorkers* workers) {
  const render::SurfaceBuffer* buffer = surfaces.buffer;
  if (buffer == nullptr || buffer->dirty_x0 >= buffer->dirty_x1 ||
      buffer->dirty_y0 >= buffer->dirty_y1 || !plane_matches(frame, rgba) ||
      frame.pixels.size() != size_t{frame.width} * frame.height) {
    return false;
  }
  const int64_t w = frame.width;
  const int64_t h = frame.height;
  planes.base.assign(rgba.begin(), rgba.end());
  planes.models.assign(rgba.size(), 0);
  planes.mask.assign(static_cast<size_t>(w * h), 0);
  // Moves the half-open dirty rectangle into frame coordinates and cuts it to the frame: columns
  // 10 to 50 with dx = -20 become -10 to 30, then 0 to 30.
  const int64_t x0 = std::clamp<int64_t>(int64_t{buffer->dirty_x0} + surfaces.dx, 0, w);
  const int64_t x1 = std::clamp<int64_t>(int64_t{buffer->dirty_x1} + surfaces.dx, 0, w);
  const int64_t y0 = std::clamp<int64_t>(int64_t{buffer->dirty_y0} + surfaces.dy, 0, h);
  const int64_t y1 = std::clamp<int64_t>(int64_t{buffer->dirty_y1} + surfaces.dy, 0, h);
  if (y1 <= y0) return true;
  const auto rows = static_cast<uint32_t>(y1 - y0);
  // Each row writes its own mask and model pixels; the edges below read the finished mask.
  render::run_rows(workers, rows, [&](uint32_t first, uint32_t end) {
    for (int64_t y = y0 + first; y < y0 + end; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        if (model_sample(frame, surfaces, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) ==
            nullptr) {
          continue;
        }
        const size_t i = static_cast<size_t>(y * w + x);
        planes.mask[i] = 1;
        std::copy_n(rgba.begin() + static_cast<ptrdiff_t>(i * 4), 3,
                    planes.models.begin() + static_cast<ptrdiff_t>(i * 4));
        // Pixels that are not models keep the zeros assigned above, so the plane is transparent
        // there.
        planes.models[i * 4 + 3] = 255;
      }
    }
  });
  // Sides come before corners because the first uncovered neighbour wins: a pixel with a model on
  // its left and background on its right takes the right one's colour, whatever the corners hold.
  static constexpr std::array<std::array<int64_t, 2>, 8> kNeighbours{
      {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
  render::run_rows(workers, rows, [&](uint32_t first, uint32_t end) {
    for (int64_t y = y0 + first; y < y0 + end; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        const size_t i = static_cast<size_t>(y * w + x);
        if (planes.mask[i] == 0) continue;
        for (const auto& [ox, oy] : kNeighbours) {
          const int64_t nx = x + ox;
          const int64_t ny = y + oy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const size_t n = static_cast<size_t>(ny * w + nx);
          // Neighbours may lie outside the dirty rectangle; their mask is 0, so they count as
          // background.
          if (planes.mask[n] != 0) continue;
          // Reads the untouched `rgba`, not the base plane being written, so the result does not
          // depend on how rows are divided among workers. The replacement is one pixel deep: a
          // model pixel surrounded by eight others keeps its own colour in the base.
          std::copy_n(rgba.begin() + static_cast<ptrdiff_t>(n * 4), 3,
                      planes.base.begin() + static_cast<ptrdiff_t>(i * 4));
          break;
        }
      }
    }
  });
  return true;
}

}  // namespace zorvane::app
