#include "app/driver/loop/settings_snapshot.h"

#include "app/shell/settings_table.h"
#include "simulation/game/game_setting_fields.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kDefaultRayTracingQuality = 2;

}  // namespace

PregameSettings snapshot_pregame_settings(const simulation::GameSimulation& game,
                                          const WindowSettings& window,
                                          const PregameSettings& saved) {
  PregameSettings s = saved;
  for (const SettingRow& row : settings_table()) {
    if (row.record.set == nullptr) continue;
    switch (row.holder) {
      case Holder::kGame:
      case Holder::kGamePushRule:
        row.record.set(s, row.game->get(game));
        break;
      case Holder::kRetired:
        // A retired setting keeps the one value left to it.
        row.record.set(s, row.bound.least);
        break;
      case Holder::kGameRules:
      case Holder::kWindow:
      case Holder::kRecord:
        break;
    }
  }
  // Smoothing is always off while a game runs; the quality is kept while ray tracing is off.
  s.model_smoothing = 0;
  s.ray_tracing_quality =
      game.ray_tracing && game.rt_quality != 0 ? game.rt_quality : kDefaultRayTracingQuality;
  s.fullscreen = window.fullscreen;
  s.leia_sr = window.sr_requested;
  s.renderer_backend = window.renderer_backend;
  s.window_width = window.saved_width;
  s.window_height = window.saved_height;
  return s;
}

}  // namespace zorvane::app
