/*
 * Paints the console's background and sprite layers into the canvas, or copies them from one of
 * two stored pictures. The draw method first loads the frame's regions and options into the shared
 * background renderer, then takes one of three routes: no cache for a GPU background, a cache with
 * a detailed key for mode 2 in a level, and a general cache for the rest. Each cache belongs with
 * its key and valid flag, and the three are updated together after a fresh draw. Background
 * tagging comes last, after whichever route ran.
 */
#include "app/driver/frame/console_layers.h"

#include <algorithm>
#include <optional>

#include "render/workers/row_workers.h"

namespace zorvane::app {
namespace {

using render::TilePriorityPass;
using simulation::GameFlowState;

using simulation::kMainScreenBg1;
using simulation::kMainScreenBg2;
using simulation::kMainScreenSprites;
constexpr uint8_t kBackgroundTag = static_cast<uint8_t>(render::PixelLayer::Background);

// Framebuffer::copy_pixels_from with the rows copied in bands on the workers: the planes are
// sized on the caller first, as the copy would leave them. Frames whose planes break the
// framebuffer's invariant take the plain copy, which refuses them.
void copy_frame(render::Framebuffer& to, const render::Framebuffer& from,
                render::RowWorkers* workers) {
  const size_t n = to.pixels.size();
  // The count comes from the target, so a source of another size takes the plain copy as well, and
  // so does copying a frame onto itself.
  if (workers == nullptr || &to == &from || from.pixels.size() != n ||
      n != size_t{to.width} * to.height ||
      (!from.dither_pairs.empty() && from.dither_pairs.size() != n)) {
    return to.copy_pixels_from(from);
  }
  const bool pairs = !from.dither_pairs.empty();
  const bool tags_from = from.tags_enabled && from.layer_tags.size() == n;
  // A resize may move a plane's memory, so it has to be finished before the workers hold pointers
  // into it. A source without dither pairs empties the target's plane too.
  to.dither_pairs.resize(from.dither_pairs.size());
  if (to.coverage_enabled) to.coverage.resize(n);
  if (to.tags_enabled) to.layer_tags.resize(n);
  const size_t width = to.width;
  workers->parallel_rows(to.height, [&](uint32_t first, uint32_t end) {
    // Bands are half open: at width 256, first 10 and end 12 copy 512 entries starting at 2560.
    const size_t at = first * width;
    const size_t count = (end - first) * width;
    std::copy_n(from.pixels.data() + at, count, to.pixels.data() + at);
    if (pairs) std::copy_n(from.dither_pairs.data() + at, count, to.dither_pairs.data() + at);
    // A copied picture counts as covering the whole canvas, so coverage is set to 1 and not read
    // from the source.
    if (to.coverage_enabled) std::fill_n(to.coverage.data() + at, count, uint8_t{1});
    if (!to.tags_enabled) return;
    if (tags_from) {
      std::copy_n(from.layer_tags.data() + at, count, to.layer_tags.data() + at);
    } else {
      // With no usable tags in the source, zeros replace those left from the target's earlier
      // picture.
      std::fill_n(to.layer_tags.data() + at, count, uint8_t{0});
    }
  });
}

// Takes a copy of the canvas, remade at the canvas's scale when that changed.
void store_copy(render::Framebuffer& cache, const render::Framebuffer& canvas,
                render::RowWorkers* workers) {
  // The resize below takes a logical size and no scale, so a new scale needs a new framebuffer.
  if (cache.scale != canvas.scale) {
    cache = render::Framebuffer(canvas.logical_width(), canvas.logical_height(), canvas.scale);
  }
  // The cache follows the canvas's tag switch so that a later reuse can give the tags back. Sizing
  // comes before the copy because copy_frame takes its pixel count from the target.
  cache.enable_layer_tags(canvas.tags_enabled);
  cache.resize(canvas.logical_width(), canvas.logical_height());
  copy_frame(cache, canvas, workers);
}

}  // namespace

bool ConsoleLayers::same_size(const render::Framebuffer& a, const render::Framebuffer& b) {
  // The pixel count is compared too, so planes of different length do not match on dimensions
  // alone.
  return a.logical_width() == b.logical_width() && a.logical_height() == b.logical_height() &&
         a.scale == b.scale && a.pixels.size() == b.pixels.size();
}

// Each store sets this switch again from the canvas it copies.
void ConsoleLayers::enable_layer_tags(bool on) {
  console_cache_.enable_layer_tags(on);
  level_cache_.enable_layer_tags(on);
}

// The snapshot pointer is dereferenced at once, so the caller must set frame.ppu.
void ConsoleLayers::draw(const ConsoleLayerFrame& frame, render::Framebuffer& canvas) {
  const simulation::TaviPpuState& ppu = *frame.ppu;
  // These live in the renderer between frames; a draw made before they are written would use the
  // previous frame's values.
  backgrounds_.regions = frame.regions;
  apply_background_frame_settings(frame.background_settings, backgrounds_);
  // This route leaves both caches untouched, and a later frame judges them by their keys as usual.
  if (frame.gpu_background) {
    // Recorded layers are drawn later from the holder; the canvas keeps no picture to cache.
    if (ppu.bg_mode == 2 && frame.in_level) {
      ++counters_.draws_by_mode[2];
      draw_bg2(frame, canvas, TilePriorityPass::kBoth, frame.full_height, true,
               frame.level_band_height, frame.regions);
    } else {
      draw_mode(frame, canvas);
    }
  } else if (ppu.bg_mode == 2 && frame.in_level) {
    draw_level_mode2(frame, canvas);
  } else {
    // Modes that may not use the cache, such as mode 3, still come this way: they skip the lookup,
    // draw, and store the result.
    const bool cached = uses_console_cache(ppu.bg_mode, frame.in_level);
    const ConsoleReuseInputs reuse{.period = frame.reuse_period,
                                   .frame = frame.frame_number,
                                   .gpu_background = frame.gpu_background,
                                   .cache_valid = console_cache_valid_,
                                   .cache_size_matches = same_size(console_cache_, canvas),
                                   .cached = console_key_,
                                   .wanted = frame.key};
    if (cached && reuse_console_cache(reuse)) {
      copy_frame(canvas, console_cache_, backgrounds_.software.workers());
      ++counters_.cache_reuses;
    } else {
      draw_mode(frame, canvas);
      // The margins are filled before the store, so a reused picture already has them.
      fill_title_margins(frame, canvas);
      store_copy(console_cache_, canvas, backgrounds_.software.workers());
      // This key describes the picture just stored; later frames compare their wanted key with it.
      console_key_ = frame.key;
      console_cache_valid_ = true;
      ++counters_.cache_stores;
    }
  }
  // The cache was stored before this step and holds the tags as drawn, so the fill has to run on
  // reused frames as well.
  if (console_layers_tagged_background(frame.flow) && canvas.tags_enabled) {
    std::fill(canvas.layer_tags.begin(), canvas.layer_tags.end(), kBackgroundTag);
  }
}

// Draws the objects of a single priority, which lets draw_mode place them between the tile passes.
void ConsoleLayers::draw_sprites(const ConsoleLayerFrame& frame, render::Framebuffer& canvas,
                                 uint8_t priority) {
  sprites_.draw_objects(*frame.ppu, canvas, priority, frame.game_left, frame.full_height,
                        frame.wide_sprites, frame.hud_layout, false, nullptr,
                        render::SpriteSelection::All);
}

void ConsoleLayers::draw_bg1(const ConsoleLayerFrame& frame, render::Framebuffer& canvas,
                             TilePriorityPass pass, bool shifted) {
  if (!shifted) {
    backgrounds_.draw_bg1(*frame.ppu, canvas, pass, frame.game_left, frame.full_height, 0, false);
    return;
  }
  // The enhanced menu's text layer sits 16 lines lower than the cartridge placed it.
  simulation::TaviPpuState moved = *frame.ppu;
  moved.bg1_vofs = static_cast<int16_t>(moved.bg1_vofs - 16);
  backgrounds_.draw_bg1(moved, canvas, pass, frame.game_left, frame.full_height, 0, false);
}

// The scroll comes from the frame and not from the snapshot's own registers, so level_key has to
// record the frame's values too.
void ConsoleLayers::draw_bg2(const ConsoleLayerFrame& frame, render::Framebuffer& canvas,
                             TilePriorityPass pass, bool full_width, bool wrap, uint32_t band,
                             std::span<const render::BackgroundUniqueRegion> regions) {
  backgrounds_.draw_bg2(*frame.ppu, frame.bg2_scroll_x, frame.bg2_scroll_y, canvas, pass,
                        frame.game_left, full_width, wrap, band, regions);
}

// Works back to front: the order of the calls is the priority order, since later layers cover
// earlier ones. Tiles are split into a low and a high pass so that sprites can go between them,
// and moving a call changes what hides what.
void ConsoleLayers::draw_mode(const ConsoleLayerFrame& frame, render::Framebuffer& canvas) {
  const simulation::TaviPpuState& ppu = *frame.ppu;
  const uint8_t mode = ppu.bg_mode;
  // Modes from 7 up share the last slot, so mode 9 is counted under 7.
  ++counters_.draws_by_mode[std::min<size_t>(mode, 7)];
  const bool ov_menu = frame.flow == GameFlowState::kOvPregameMenu;
  const bool full = frame.full_height;
  switch (mode) {
    case 3: {
      const uint8_t main = ppu.main_screen_layers;
      const bool bg1 = (main & kMainScreenBg1) != 0;
      const bool bg2 = (main & kMainScreenBg2) != 0;
      const bool objects = (main & kMainScreenSprites) != 0;
      if (bg2) {
        // When the caller supplies an isolated layer, the low layer-2 tiles go there instead of
        // the canvas; the high tiles below still go to the canvas.
        render::Framebuffer& low = frame.isolated_layer ? *frame.isolated_layer : canvas;
        draw_bg2(frame, low, TilePriorityPass::kLowOnly, full, true, 0, {});
      }
      if (objects) draw_sprites(frame, canvas, 0);
      if (bg1) draw_bg1(frame, canvas, TilePriorityPass::kLowOnly, false);
      if (objects) draw_sprites(frame, canvas, 1);
      if (bg2) draw_bg2(frame, canvas, TilePriorityPass::kHighOnly, full, true, 0, {});
      if (objects) draw_sprites(frame, canvas, 2);
      if (bg1) draw_bg1(frame, canvas, TilePriorityPass::kHighOnly, false);
      if (objects) draw_sprites(frame, canvas, 3);
      break;
    }
    // Unlike mode 3, this case and the ones below do not test the main-screen mask here, and they
    // stop at sprite priority 2.
    case 2: {
      const bool shifted = ov_menu || frame.ov_title_other;
      draw_bg2(frame, canvas, TilePriorityPass::kLowOnly, full, true, 0, {});
      draw_sprites(frame, canvas, 0);
      if (ov_menu) draw_bg1(frame, canvas, TilePriorityPass::kLowOnly, shifted);
      draw_sprites(frame, canvas, 1);
      draw_bg2(frame, canvas, TilePriorityPass::kHighOnly, full, true, 0, {});
      draw_sprites(frame, canvas, 2);
      if (ov_menu) draw_bg1(frame, canvas, TilePriorityPass::kHighOnly, shifted);
      break;
    }
    case 1: {
      const bool title = frame.ov_title_background || frame.ov_title_other;
      // A title picture on a canvas wider than the console's 256 columns turns this on even when
      // the frame is not full height.
      const bool bg3_full = full || (title && canvas.logical_width() > 256);
      // Groups as (full || ov_title_other) ? full : game_over. Full height gives true, the other
      // title screen without it gives false, and in the remaining cases game_over decides.
      const bool bg2_full = full || frame.ov_title_other ? full : frame.game_over;
      const bool wrap = !frame.ov_title_other;
      backgrounds_.draw_bg3(ppu, canvas, TilePriorityPass::kLowOnly, frame.game_left, bg3_full);
      draw_sprites(frame, canvas, 0);
      // With bg3_priority set, layer 3's high tiles are not drawn in this slot, where the sprites
      // and layer 2 that follow would cover them.
      if (!ppu.bg3_priority) {
        backgrounds_.draw_bg3(ppu, canvas, TilePriorityPass::kHighOnly, frame.game_left, bg3_full);
      }
      draw_sprites(frame, canvas, 1);
      draw_bg2(frame, canvas, TilePriorityPass::kLowOnly, bg2_full, wrap, 0, {});
      if (ov_menu) draw_bg1(frame, canvas, TilePriorityPass::kLowOnly, false);
      draw_sprites(frame, canvas, 2);
      draw_bg2(frame, canvas, TilePriorityPass::kHighOnly, bg2_full, wrap, 0, {});
      if (ov_menu) draw_bg1(frame, canvas, TilePriorityPass::kHighOnly, false);
      break;
    }
    // Here tiles are not split by priority, so the sprites lie over both layers.
    default:
      draw_bg2(frame, canvas, TilePriorityPass::kBoth, full, true, 0, {});
      backgrounds_.draw_bg3(ppu, canvas, TilePriorityPass::kBoth, frame.game_left, full);
      for (uint8_t priority = 0; priority < 3; ++priority) draw_sprites(frame, canvas, priority);
      break;
  }
}

// Gathers what the stored level picture depends on, so that equal keys mean the copy still fits.
// The scroll is included next to the tick, so a scroll that moves within one tick forces a redraw.
ConsoleLayers::LevelKey ConsoleLayers::level_key(const ConsoleLayerFrame& frame) {
  const simulation::TaviPpuState& ppu = *frame.ppu;
  LevelKey key;
  key.map_identity = frame.key.map_identity;
  key.background = frame.key.background;
  key.tick = frame.key.tick;
  key.bg_mode = ppu.bg_mode;
  key.registers = {frame.bg2_scroll_x, frame.bg2_scroll_y, static_cast<int16_t>(ppu.bg2_char_base),
                   static_cast<int16_t>(ppu.bg2_map_base), static_cast<int16_t>(ppu.bg2_map_size)};
  key.cgram = ppu.cgram;
  key.main_screen = ppu.main_screen_layers;
  key.vertical_offsets = ppu.bg2_vertical_offsets_enabled;
  key.line_vofs = ppu.bg2_line_vofs_enabled;
  return key;
}

void ConsoleLayers::draw_level_mode2(const ConsoleLayerFrame& frame, render::Framebuffer& canvas) {
  ++counters_.draws_by_mode[2];
  const LevelKey key = level_key(frame);
  // The comparison runs first and keeps a period of 0 away from the modulo. With period 3, frames
  // 3 and 6 redraw while 4 and 5 may copy.
  const bool between_redraws = frame.reuse_period >= 2 && frame.frame_number % frame.reuse_period;
  if (between_redraws && level_cache_valid_ && same_size(level_cache_, canvas) &&
      level_key_ == key) {
    copy_frame(canvas, level_cache_, backgrounds_.software.workers());
    ++counters_.cache_reuses;
    // A level reuse counts in the general total and also in its own counter.
    ++counters_.level_cache_reuses;
    return;
  }
  draw_bg2(frame, canvas, TilePriorityPass::kBoth, frame.full_height, true, frame.level_band_height,
           frame.regions);
  store_copy(level_cache_, canvas, backgrounds_.software.workers());
  // Key and flag are set after the copy, so the next frame compares against the picture now held.
  level_key_ = key;
  level_cache_valid_ = true;
  ++counters_.cache_stores;
}

void ConsoleLayers::fill_title_margins(const ConsoleLayerFrame& frame,
                                       render::Framebuffer& canvas) {
  const uint32_t margin =
      deferred_background_margin({.game_left = frame.game_left,
                                  .controls_screen = frame.controls_screen,
                                  .flow = frame.flow,
                                  .ov_title_background = frame.ov_title_background});
  // A margin of 0 means there is no left strip to fill, and other screens keep their margins as
  // drawn.
  if (!frame.ov_title_background || margin == 0) return;
  const auto width = static_cast<int32_t>(canvas.logical_width());
  const auto left = static_cast<int32_t>(margin);
  // Takes the fill colour from the top-left pixel of the game area. The index is in scaled pixels:
  // left 64 at scale 2 reads entry 128 of the first row.
  const uint8_t colour = canvas.pixels[static_cast<size_t>(left) * canvas.scale];
  for (int32_t y = 0; y < static_cast<int32_t>(canvas.logical_height()); ++y) {
    const size_t row = static_cast<size_t>(y) * canvas.scale * canvas.width;
    for (int32_t x = 0; x < width; ++x) {
      // Skips the 256 game columns: with left 64 on a canvas 384 wide, columns 0 to 63 and 320 to
      // 383 are examined.
      if (x >= left && x < left + 256) continue;
      // Index 0 counts as empty, so margin pixels that a layer has already drawn are kept. One
      // pixel of each scaled block is tested, while set takes the logical position.
      if (canvas.pixels[row + static_cast<size_t>(x) * canvas.scale] == 0) {
        canvas.set(x, y, colour);
      }
    }
  }
}

}  // namespace zorvane::app
