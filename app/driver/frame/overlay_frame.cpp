/*
 * Builds one OverlayFrame from the game, the frame's prepared values and the bound symbol
 * addresses. Symbols serve in two ways: the HUD bytes and the game frame are read through the map
 * VM at their address, while the text symbols are handed on as addresses. Results details are read
 * only while the results are active.
 */
#include "app/driver/frame/overlay_frame.h"

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/presentation_symbols.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

ResultsTexts results_texts(const PresentationSymbols& symbols) {
  return {.score = symbols.scoretxt,
          .bonus = symbols.bonustxt,
          .total_score = symbols.totalscoretxt,
          .team = symbols.teamtxt,
          .dead = symbols.deadtxt,
          .wingmen = {symbols.dorvotxt, symbols.rillantxt, symbols.tubbettxt}};
}

OverlayFrame gather_overlay_frame(const simulation::GameSimulation& game, const FrameValues& values,
                                  const PresentationSymbols& symbols, const OverlayTicks& ticks) {
  const simulation::MapVm& vm = game.map_vm;
  // Address 0 marks an unbound symbol and reads as 0 without touching the VM.
  const auto byte = [&](uint32_t a) { return a != 0 ? vm.read_native_byte(a) : uint8_t{0}; };
  const bool ov = game.experience == simulation::Experience::kOv;

  OverlayFrame f;
  f.cockpit = {.previous_roll = ticks.previous_cockpit_roll,
               .current_roll = ticks.current_cockpit_roll,
               .in_level = values.geometry.in_level,
               .alpha = values.interpolation_alpha,
               .hud_colour = byte(symbols.m_hudcolour),
               .hud_flags = byte(symbols.m_hudflags),
               .message_left = values.message_left,
               .crosshair_colour = static_cast<uint32_t>(game.crosshair_colour)};
  f.dialogue = game.dialogue_state();
  f.results_texts = results_texts(symbols);
  f.results.results = game.stage_results_state();
  f.results.ov_edition = ov;
  if (f.results.results.active) {
    f.results.game_frame = byte(symbols.gameframe);
    // The name plates come from the cartridge image, so they need both the OV edition and a loaded
    // ROM; otherwise the field keeps its default.
    if (ov && game.rom != nullptr) {
      f.results.name_plates = read_name_plates(*game.rom, symbols.namegfxpos);
    }
  }
  f.paused = game.paused;
  f.pause_text = symbols.pausetxt;
  // The editor places the meters, so they follow the layout it edits also outside a level.
  const bool layout_in_force = values.geometry.hud_sprites || ticks.hud_editor_open;
  // `layout` points into `values`, so `values` must outlive the returned frame. It is null when no
  // layout is in force, whereas `clamped_layout` is filled either way.
  f.meters = {.meters = game.meter_state(),
              .editor_open = ticks.hud_editor_open,
              .layout = layout_in_force ? &values.hud_layout : nullptr,
              .clamped_layout = values.hud_layout};
  f.hide_configurable_hud = symbols.hide_configurable_hud;
  return f;
}

}  // namespace zorvane::app
