// The console's background layers and sprites laid into the canvas in the console's priority
// order for the current background mode, drawn in software from the frame's picture-unit copy,
// or recorded for the GPU where the background renderer binds the canvas to a recording. At
// presentation rates above 240 frames per second the picture of the current tick is reused on
// the frames between software redraws.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/driver/frame/background_frame_settings.h"
#include "app/driver/frame/console_layer_plan.h"
#include "render/hud_layout.h"
#include "render/layers/background_region.h"
#include "render/scene/recording_background_renderer.h"
#include "render/software/framebuffer.h"
#include "render/sprites/sprite_renderer.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/game_flow.h"

namespace zorvane::app {

// What the console-layer stage reads of the frame.
struct ConsoleLayerFrame {
  const simulation::TaviPpuState* ppu = nullptr;  // the frame's interpolated copy
  simulation::GameFlowState flow = simulation::GameFlowState::kPregameMenu;
  int32_t game_left = 0;
  bool full_height = false;
  bool wide_sprites = false;
  bool in_level = false;
  bool game_over = false;  // flow state 11: layer 2 of mode 1 spans the whole width
  bool ov_title_background = false;
  bool ov_title_other = false;
  bool controls_screen = false;
  int16_t bg2_scroll_x = 0;
  int16_t bg2_scroll_y = 0;
  uint32_t level_band_height = 0;  // mode 2 in level: rows drawn once (see draw_bg2)
  std::span<const render::BackgroundUniqueRegion> regions{};
  BackgroundFrameSettings background_settings{};  // the background renderer's options
  const render::HudLayout* hud_layout = nullptr;  // in force while HUD sprites show
  uint64_t frame_number = 0;
  uint32_t reuse_period = 1;
  ConsoleCacheKey key;
  // The layers are recorded into the frame's deferred background: nothing is cached or reused,
  // and the title's margins are left to the holder.
  bool gpu_background = false;
  // Mode 3's low layer-2 tiles go here when the isolated layers are on.
  render::Framebuffer* isolated_layer = nullptr;
};

struct ConsoleLayerCounters {
  std::array<uint64_t, 8> draws_by_mode{};
  uint64_t cache_stores = 0;
  uint64_t cache_reuses = 0;        // both caches
  uint64_t level_cache_reuses = 0;  // of them, mode 2 in a level
};

class ConsoleLayers {
 public:
  ConsoleLayers(render::RecordingBackgroundRenderer& backgrounds,
                const render::SpriteRenderer& sprites)
      : backgrounds_(backgrounds), sprites_(sprites) {}

  // Draws (or reuses) the console picture into `canvas`.
  void draw(const ConsoleLayerFrame& frame, render::Framebuffer& canvas);

  // Frame preparation drops both cached pictures when the tag state changes.
  void invalidate() { console_cache_valid_ = level_cache_valid_ = false; }
  void enable_layer_tags(bool on);

  const ConsoleLayerCounters& counters() const { return counters_; }

 private:
  struct LevelKey {
    uint64_t map_identity = 0;
    uint16_t background = 0;
    uint64_t tick = 0;
    uint8_t bg_mode = 0;
    std::array<int16_t, 5> registers{};  // layer 2's scroll, bases and map size
    std::array<uint16_t, 256> cgram{};
    uint8_t main_screen = 0;
    bool vertical_offsets = false;
    bool line_vofs = false;
    bool operator==(const LevelKey&) const = default;
  };

  void draw_mode(const ConsoleLayerFrame& frame, render::Framebuffer& canvas);
  void draw_level_mode2(const ConsoleLayerFrame& frame, render::Framebuffer& canvas);
  void draw_sprites(const ConsoleLayerFrame& frame, render::Framebuffer& canvas, uint8_t priority);
  void draw_bg1(const ConsoleLayerFrame& frame, render::Framebuffer& canvas,
                render::TilePriorityPass pass, bool shifted);
  void draw_bg2(const ConsoleLayerFrame& frame, render::Framebuffer& canvas,
                render::TilePriorityPass pass, bool full_width, bool wrap, uint32_t band,
                std::span<const render::BackgroundUniqueRegion> regions);
  void fill_title_margins(const ConsoleLayerFrame& frame, render::Framebuffer& canvas);
  static bool same_size(const render::Framebuffer& a, const render::Framebuffer& b);
  static LevelKey level_key(const ConsoleLayerFrame& frame);

  render::RecordingBackgroundRenderer& backgrounds_;
  const render::SpriteRenderer& sprites_;
  render::Framebuffer console_cache_;
  ConsoleCacheKey console_key_;
  bool console_cache_valid_ = false;
  render::Framebuffer level_cache_;
  LevelKey level_key_;
  bool level_cache_valid_ = false;
  ConsoleLayerCounters counters_;
};

}  // namespace zorvane::app
