/*
 * Turns the state of a test run into one-line text records and hands them to
 * diagnostics::write_line. trace_test_frame serves each presented frame and finish_test_run the
 * end of the run; both collect values from the live game and the prepared frame, then pass them to
 * the *_line functions, which only build a string. Test settings choose the frame lines, while the
 * environment switches below gate several of the closing ones. Live and prepared values can differ
 * within one record, because some of the prepared ones are interpolated between two ticks.
 */
#include "app/driver/test_runs/run_traces.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

#include <SDL3/SDL_stdinc.h>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/loop/frame_presenting.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/scenery/scenery_diagnostics.h"
#include "app/driver/test_runs/frame_captures.h"
#include "app/driver/test_runs/layer_captures.h"
#include "app/driver/test_runs/render_profile.h"
#include "app/driver/test_runs/run_profile.h"
#include "app/window/scene_counter_lines.h"
#include "app/window/window.h"
#include "assets/symbol_map.h"
#include "diagnostics/console_address.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

// These switches gate closing records in finish_test_run; the records written after each frame
// depend on the flags in TestRunSettings instead.
inline diagnostics::EnvironmentSwitch kTraceFps{"ZORVANE_TRACE_FPS"};
inline diagnostics::EnvironmentSwitch kTraceMsu1{"ZORVANE_TRACE_MSU1"};
inline diagnostics::EnvironmentSwitch kTraceObjects{"ZORVANE_TRACE_OBJECTS"};
inline diagnostics::EnvironmentSwitch kTraceRenderState{"ZORVANE_TRACE_RENDER_STATE"};

// One index serves both the pixel count and the palette lookup in trace_render_state, so the
// printed colour is that of the counted pixels.
constexpr uint8_t kReticleIndex = 207;

// A RAM byte or word at a named symbol; nothing when the cartridge does not define it.
std::optional<uint32_t> ram_address(const simulation::GameSimulation& game, const char* name) {
  return game.symbols->first(name, assets::SymbolSpace::kRam);
}

// The result is wider than a byte so that -1 for a missing symbol stays apart from the real values
// 0 to 255.
int64_t byte_at(const simulation::GameSimulation& game, const char* name) {
  const std::optional<uint32_t> address = ram_address(game, name);
  return address ? game.map_vm.read_native_byte(*address) : -1;
}

// As with byte_at, -1 cannot be mistaken for a stored word, because 0xFFFF comes back as 65535.
int64_t word_at(const simulation::GameSimulation& game, const char* name) {
  const std::optional<uint32_t> address = ram_address(game, name);
  return address ? game.map_vm.read_native_word(*address) : -1;
}

const char* digit(bool flag) {
  return flag ? "1" : "0";
}

// Negative values mark a missing symbol and stay in decimal, so -1 prints as "-1". Without the
// test, the cast would wrap it to 2^64 - 1 and print a long, misleading number.
std::string hex(int64_t value) {
  return value < 0 ? std::to_string(value) : diagnostics::hex_digits(static_cast<uint64_t>(value));
}

// The picture registers come from the live bridge and not from the frame's own copy in
// frame.frame_ppu, which ending_frame_values uses. Only host_y is taken from the prepared frame,
// so a record can show the register scroll beside the scroll that was displayed.
CoreFrameValues core_frame_values(const simulation::GameSimulation& game, const FrameValues& frame,
                                  uint64_t frame_number) {
  const simulation::TaviPpuState& ppu = game.map_vm.bridge().ppu_state();
  return {.frame = frame_number,
          .mode = ppu.bg_mode,
          .bg2_char = ppu.bg2_char_base,
          .bg2_map = ppu.bg2_map_base,
          .bg2_tile16 = ppu.bg2_large_tiles,
          .background = game.map_vm.background(),
          .scroll_x = ppu.bg2_hofs,
          .scroll_y = ppu.bg2_vofs,
          .work_y = word_at(game, "BG2SCROLL"),
          .base_y = word_at(game, "BG2YSCROLL"),
          .host_y = frame.bg2_displayed_y,
          .vertical = ppu.bg2_line_vofs_enabled,
          .vofs = ppu.bg2_vertical_offsets_enabled,
          .horizontal = ppu.bg2_horizontal_offsets_enabled,
          .objects = game.pool.active_count()};
}

// Writes two records: the reticle line, measured on the finished canvas, then the render-state
// line.
void trace_render_state(const RunState& run) {
  const simulation::GameSimulation& game = *run.game;
  const FramePreparation& preparation = *run.frame_preparation;
  const render::Framebuffer& canvas = preparation.frame();
  uint64_t pixels = 0;
  // The canvas holds palette indices, so this counts by index and not by colour; another index
  // with the same colour is not included.
  for (const uint8_t index : canvas.pixels) pixels += index == kReticleIndex ? 1 : 0;
  const render::Rgba8 colour = preparation.palette()[kReticleIndex];
  diagnostics::write_line(reticle_line({.experience = run.experience,
                                        .colour = static_cast<uint32_t>(game.crosshair_colour),
                                        .strategy = run.symbols.test_istrat,
                                        .pixels = pixels,
                                        .r = colour.r,
                                        .g = colour.g,
                                        .b = colour.b}));
  const FrameValues& frame = preparation.values();
  // Registers and scroll come from the frame's snapshot, whereas the flow state, background, map
  // position, wait and dots below are read from the live game.
  const simulation::TaviPpuState& ppu = frame.frame_ppu;
  // The wait is cut to its low 16 bits before it is widened for printing, so a count of -1 would
  // show as the word 65535 in hexadecimal and not as a 32-bit value.
  diagnostics::write_line(render_state_line({.flow = static_cast<uint32_t>(game.flow_state),
                                             .mode = ppu.bg_mode,
                                             .main_layers = ppu.main_screen_layers,
                                             .bg2_map = ppu.bg2_map_base,
                                             .bg2_char = ppu.bg2_char_base,
                                             .bg2_tile16 = ppu.bg2_large_tiles,
                                             .bg3_map = ppu.bg3_map_base,
                                             .bg3_char = ppu.bg3_char_base,
                                             .background = game.map_vm.background(),
                                             .map = game.map_vm.map_pc(),
                                             .wait = static_cast<uint16_t>(game.map_vm.wait()),
                                             .gameflags = byte_at(game, "GAMEFLAGS"),
                                             .scroll_x = frame.bg2_scroll_x,
                                             .scroll_y = frame.bg2_scroll_y,
                                             .vofs = ppu.bg2_vertical_offsets_enabled,
                                             .hofs = ppu.bg2_horizontal_offsets_enabled,
                                             .dots = game.map_vm.dots(),
                                             .tunnel = ppu.tunnel_background,
                                             .inatunnel = byte_at(game, "INATUNNEL")}));
}

// Both wipe edges are sampled at this one index, so the printed left and right belong to the same
// line. It must stay within the bounds of both edge arrays.
constexpr size_t kEndingWipeLine = 96;

// Combines three sources: the live game for flow and background, the frame's register snapshot for
// the live_* scroll and layer setup, and the frame's interpolated values for scroll and circle.
EndingFrameValues ending_frame_values(const RunState& run) {
  const simulation::GameSimulation& game = *run.game;
  const FramePreparation& preparation = *run.frame_preparation;
  const FrameValues& frame = preparation.values();
  const simulation::TaviPpuState& ppu = frame.frame_ppu;
  const TickPresentationPair& ticks = preparation.ticks();
  // The wipe is rebuilt from the same pair of ticks the frame was prepared from. Clamping keeps
  // the blend between them: an alpha of 1.2 counts as 1.0 and does not run past the current tick.
  const simulation::WindowWipeState wipe = simulation::interpolate_window_wipe(
      ticks.previous().wipe, ticks.current().wipe, std::clamp(frame.interpolation_alpha, 0.0, 1.0));
  return {.frame = run.loop.frame_number,
          .flow = static_cast<uint32_t>(game.flow_state),
          .background = game.map_vm.background(),
          .mode = ppu.bg_mode,
          .bg2_char = ppu.bg2_char_base,
          .bg2_map = ppu.bg2_map_base,
          .palette0 = ppu.cgram[0],
          .scroll_x = frame.bg2_scroll_x,
          .scroll_y = frame.bg2_scroll_y,
          .live_x = ppu.bg2_hofs,
          .live_y = ppu.bg2_vofs,
          .boss = frame.end_sequence_scene,
          .wipe_active = wipe.active,
          .wipe_kind = wipe.kind,
          .wipe_left = static_cast<uint16_t>(wipe.left[kEndingWipeLine]),
          .wipe_right = static_cast<uint16_t>(wipe.right[kEndingWipeLine]),
          .circle_active = frame.circle.active,
          .circle_radius = frame.circle.radius,
          .circle_flags = frame.circle.affect_mask};
}

// ZORVANE_TRACE_PROFILE: the render stages, the console-layer caches and the interpolation.
void trace_render_profile(const RunState& run, const TestRunProfile& profile,
                          const TickCuts& tick_cuts) {
  const RenderStageSums& stages = profile.render_stages();
  // A run that summed no frames writes no profile record at all, instead of one filled with zeros.
  if (stages.frames() == 0) return;
  RenderProfileValues values;
  stages.fill(values);
  const ConsoleLayerCounters& layers = run.scene->console_layers().counters();
  // cache_reuses is the total including level reuses, so the subtraction splits it into separate
  // groups: 50 reuses with 20 of them for levels give 30 and 20, followed by the stores. Passing
  // the total unchanged would count the level reuses twice.
  values.bg_cache = {layers.cache_reuses - layers.level_cache_reuses, layers.level_cache_reuses,
                     layers.cache_stores};
  values.modes = layers.draws_by_mode;
  values.cuts = tick_cuts.counts();
  diagnostics::write_line(render_profile_line(values));
}

}  // namespace

// The wipe field pairs the active flag with the kind, as in "wipe=1/2". The kind is an 8-bit type,
// which a stream would write as a character; unsigned{} makes it print as a number, here and in
// the other formatters.
std::string clear_frame_line(const ClearFrameValues& v) {
  std::ostringstream out;
  out << "clear-frame " << v.frame << " flow=" << v.flow << " tally=" << digit(v.tally)
      << " visible=" << digit(v.visible) << " wipe=" << digit(v.wipe_active) << "/"
      << unsigned{v.wipe_kind} << " circle=" << digit(v.circle_active);
  return out.str();
}

// Paired fields put the active flag first, so "circle=0/40" still shows a radius although the
// circle is off.
std::string revival_frame_line(const RevivalFrameValues& v) {
  std::ostringstream out;
  out << "revival-frame " << v.frame << " ticks=" << v.ticks << " strat=" << v.strategy
      << " age=" << v.age << " flags=" << v.flags << " stage=" << v.stage << " black=" << v.black
      << " colour=" << digit(v.colour_active) << "/" << unsigned{v.colour_red}
      << " circle=" << digit(v.circle_active) << "/" << v.circle_radius << " anim=" << v.anim;
  return out.str();
}

// Starts from the struct's defaults and overwrites what can be read, so an absent player or symbol
// still gives a complete record.
RevivalFrameValues revival_frame_values(const simulation::GameSimulation& game, uint64_t frame,
                                        uint64_t ticks) {
  RevivalFrameValues v;
  v.frame = frame;
  v.ticks = ticks;
  // The handle is checked before the pool is asked for the object. Without an active player,
  // strategy stays 0 and age stays -1.
  if (game.pool.is_active(game.player_handle)) {
    const simulation::GameObject& player = game.pool.at(game.player_handle);
    v.strategy = player.strategy;
    // The count is taken as a signed byte, so 255 becomes -1. That equals the value for no active
    // player, so an age of -1 alone does not prove the player is absent.
    v.age = static_cast<int8_t>(player.count);
  }
  v.flags = byte_at(game, "GAMEFLAGS");
  v.stage = word_at(game, "STAGECNT");
  v.black = byte_at(game, "STAYBLACK");
  v.colour_active = game.colour_window.valid;
  v.colour_red = game.colour_window.red;
  const simulation::CircleEffectState circle = game.circle_effect_state();
  v.circle_active = circle.active;
  v.circle_radius = circle.radius;
  // Raises the -1 of a missing symbol to 0, so unlike the three RAM values above, a missing word
  // and a stored zero look the same here.
  v.anim = std::max<int64_t>(word_at(game, "CIRCLEANIM"), 0);
  return v;
}

// The caller supplies the first word, so the "fleet-object" and "object-state" records share one
// field layout and one parser can read both.
std::string object_state_line(const char* topic, uint16_t slot, bool player,
                              const simulation::GameObject& object) {
  std::ostringstream out;
  out << topic << " slot=" << slot << " player=" << digit(player) << " shape=" << object.shape
      << " strategy=" << object.strategy << " position=" << object.world_x << "," << object.world_y
      << "," << object.world_z << " type=" << unsigned{object.type}
      << " collision=" << unsigned{object.collision_count} << " flags=" << unsigned{object.flags}
      << " hp=" << unsigned{object.hp};
  return out.str();
}

// Repeats the slot number so that this record can be matched with the object_state_line written
// just before it.
std::string object_owner_line(uint16_t slot, uint64_t generation,
                              const simulation::GameObject& object) {
  std::ostringstream out;
  out << "object-owner slot=" << slot << " generation=" << generation
      << " immune=" << object.immune_object << " fire=" << object.collision_object
      << " weapon=" << unsigned{object.weapon};
  return out.str();
}

// The offsets field lists per-line vertical scroll, vertical offsets and horizontal offsets in
// that order; "offsets=1,0,0" means only the per-line scroll is enabled.
std::string core_frame_line(const CoreFrameValues& v) {
  std::ostringstream out;
  out << "core-frame " << v.frame << " mode=" << v.mode << " bg2chr=" << v.bg2_char
      << " bg2scr=" << v.bg2_map << " bg2tile=" << digit(v.bg2_tile16) << " bg=" << v.background
      << " scroll=" << v.scroll_x << "," << v.scroll_y << " workY=" << v.work_y
      << " baseY=" << v.base_y << " hostY=" << v.host_y << " offsets=" << digit(v.vertical) << ","
      << digit(v.vofs) << "," << digit(v.horizontal) << " objs=" << v.objects;
  return out.str();
}

// std::hex stays in force until std::dec, so a field inserted between them also prints in
// hexadecimal, without a prefix: a background of 16 appears as "10". If std::dec were dropped, a
// scroll of -1 would print as ffffffff.
std::string ending_frame_line(const EndingFrameValues& v) {
  std::ostringstream out;
  out << "ending-frame " << v.frame << " flow=" << v.flow << std::hex << " bg=" << v.background
      << " mode=" << v.mode << " chars=" << v.bg2_char << " screen=" << v.bg2_map
      << " palette0=" << v.palette0 << std::dec << " scroll=" << v.scroll_x << "," << v.scroll_y
      << " live=" << v.live_x << "," << v.live_y << " boss=" << digit(v.boss)
      << " wipe=" << digit(v.wipe_active) << "/" << unsigned{v.wipe_kind} << "/" << v.wipe_left
      << "," << v.wipe_right << " circle=" << digit(v.circle_active) << "/" << v.circle_radius
      << "/" << unsigned{v.circle_flags};
  return out.str();
}

// Prints the general flags, then entry 3 of the strategy flags, separated by a comma. The check
// that the object runs the sight's strategy is left to the caller.
std::string sight_line(uint16_t slot, const simulation::GameObject& object) {
  std::ostringstream out;
  out << "sight " << slot << " shape=" << object.shape << " flags=" << unsigned{object.flags} << ","
      << unsigned{object.strategy_flags[3]};
  return out.str();
}

std::string reticle_line(const ReticleValues& v) {
  std::ostringstream out;
  out << "reticle experience=" << v.experience << " colour=" << v.colour
      << " strategy=" << v.strategy << " pixels=" << v.pixels << " rgb=" << unsigned{v.r} << ","
      << unsigned{v.g} << "," << unsigned{v.b};
  return out.str();
}

// Shares its switch with the closing records in finish_test_run, so one environment variable turns
// on both.
bool render_state_traced() {
  return kTraceRenderState.on();
}

// Number bases are mixed: the fields passed through hex() are hexadecimal, with or without a "$",
// while flow, mode, scroll, dots and inatunnel are decimal. bg2tile prints the tile size, 16 or 8,
// and not the flag. A missing GAMEFLAGS shows as -1 because hex() leaves negatives in decimal.
std::string render_state_line(const RenderStateValues& v) {
  std::ostringstream out;
  out << "render-state flow=" << v.flow << " mode=" << v.mode << " tm=$" << hex(v.main_layers)
      << " bg2sc=$" << hex(v.bg2_map) << " bg2chr=$" << hex(v.bg2_char)
      << " bg2tile=" << (v.bg2_tile16 ? 16 : 8) << " bg3sc=$" << hex(v.bg3_map) << " bg3chr=$"
      << hex(v.bg3_char) << " bg=" << hex(v.background) << " map=" << hex(v.map)
      << " wait=" << hex(v.wait) << " gameflags=" << hex(v.gameflags) << " scroll=(" << v.scroll_x
      << "," << v.scroll_y << ") vofs=" << digit(v.vofs) << " hofs=" << digit(v.hofs)
      << " dots=" << v.dots << " tunnel=" << digit(v.tunnel) << " inatunnel=" << v.inatunnel;
  return out.str();
}

// Counts consecutive calls with an active screen and an unchanged percentage, so it has to be
// called once per frame for the count to mean frames.
bool StableResults::observe(const simulation::StageResultsState& results) {
  // Leaving the screen discards the count, so two short showings of the same percentage do not add
  // up. percentage_ keeps its last value.
  if (!results.active) {
    frames_ = 0;
    return false;
  }
  // A changed percentage restarts the count, so a tally that is still rising cannot become stable.
  if (frames_ == 0 || results.percent != percentage_) {
    percentage_ = results.percent;
    frames_ = 0;
  }
  // The frame that brings a new percentage is counted too: if 80 first shows on frame 100, the
  // count is 1 there and reaches 60 on frame 159.
  ++frames_;
  // Equality makes this true for a single frame of each stable stretch; the next call counts 61
  // and returns false, so the caller must act on the first true.
  return frames_ == kStableFrames;
}

// "visible=1" is fixed text: finish_test_run writes this record only when it was given a stable
// results screen.
std::string results_capture_line(uint64_t frame, uint32_t percentage) {
  return "results-capture: frame=" + std::to_string(frame) +
         " percentage=" + std::to_string(percentage) + " visible=1";
}

std::string msu1_line(bool enabled, bool available, uint16_t track, bool playing) {
  std::ostringstream out;
  out << "msu1 enabled=" << digit(enabled) << " available=" << digit(available)
      << " track=" << track << " playing=" << digit(playing);
  return out.str();
}

// "%.2f" keeps two decimals, so 60 prints as "60.00"; a stream's default format would drop the
// zeros. The size passed to snprintf keeps a very long number within the buffer.
std::string fps_matrix_line(uint32_t display_mode, uint32_t requested, uint32_t pace,
                            double measured, uint64_t frames) {
  char measured_text[32];
  std::snprintf(measured_text, sizeof measured_text, "%.2f", measured);
  std::ostringstream out;
  out << "fps-matrix display=" << display_mode << " requested=" << requested << " pace=" << pace
      << " measured=" << measured_text << " frames=" << frames;
  return out.str();
}

// The four flags are independent, so one frame can write several records, in the order core,
// revival, clear, ending. They all carry the same frame number, which lets a reader group them.
void trace_test_frame(const TestRunSettings& test, const RunState& run) {
  const simulation::GameSimulation& game = *run.game;
  if (test.core_defeat) {
    diagnostics::write_line(core_frame_line(
        core_frame_values(game, run.frame_preparation->values(), run.loop.frame_number)));
  }
  if (test.revival) {
    diagnostics::write_line(
        revival_frame_line(revival_frame_values(game, run.loop.frame_number, run.logic_ticks)));
  }
  if (test.clear) {
    const simulation::StageResultsState results = game.stage_results_state();
    // This is the wipe as the game holds it now, whereas ending_frame_values prints one blended
    // between two ticks.
    const simulation::WindowWipeState wipe = game.window_wipe_state();
    diagnostics::write_line(clear_frame_line({.frame = run.loop.frame_number,
                                              .flow = static_cast<uint32_t>(game.flow_state),
                                              .tally = results.tally_running,
                                              .visible = results.active,
                                              .wipe_active = wipe.active,
                                              .wipe_kind = wipe.kind,
                                              .circle_active = game.circle_effect_state().active}));
  }
  if (test.ending) diagnostics::write_line(ending_frame_line(ending_frame_values(run)));
}

// Writes the closing records in a fixed order, with the final captures among them. Most steps
// depend on a setting or switch, and a null results pointer leaves out the results record.
void finish_test_run(ProcessState& process, RunState& run, const TestRunEnd& end,
                     const StableResults* results) {
  const simulation::GameSimulation& game = *run.game;
  FrameCaptures& captures = end.captures;
  const TestRunProfile& profile = end.profile;
  // Both the stage and its terrain record may be absent, so each is tested before it is
  // dereferenced.
  if (run.scenery_stage && run.scenery_stage->terrain_record()) {
    diagnostics::write_line(enhanced_terrain_line(*run.scenery_stage->terrain_record()));
  }
  for (const std::string& line : profile.slow_frame_lines()) diagnostics::write_line(line);
  print_scene_counter_summary();
  if (results != nullptr) {
    // The frame counter has already passed the frame that made the screen stable.
    diagnostics::write_line(results_capture_line(run.loop.frame_number - 1, results->percentage()));
  }
  for (const std::string& line :
       profile.distribution_lines(process.test.present_pacing, process.window->vsync() ? 1 : 0)) {
    diagnostics::write_line(line);
  }
  if (kTraceFps.on()) {
    // steady_clock is not moved by changes to the system time. The span runs from the start of the
    // run to this point, so it includes the time spent writing the records above.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - end.started).count();
    // The rate is an average over the whole run: 600 frames in 10 seconds give 60.00. A span of
    // zero reports 0 instead of dividing by it.
    const double measured =
        seconds > 0 ? static_cast<double>(run.loop.frame_number) / seconds : 0.0;
    diagnostics::write_line(
        fps_matrix_line(static_cast<uint32_t>(game.display_mode), game.presentation_fps,
                        static_cast<uint32_t>(game.timing_mode), measured, run.loop.frame_number));
  }
  if (process.test.trace_profile) trace_render_profile(run, profile, end.tick_cuts);
  if (kTraceMsu1.on()) {
    const audio::Msu1Audio& msu = run.audio->msu();
    diagnostics::write_line(msu1_line(game.msu1_enabled, process.msu_pack->valid(),
                                      msu.selected_track(), msu.playing()));
  }
  if (process.test.capture_isolated_prefix) {
    capture_isolated_layers(process, run, captures, *process.test.capture_isolated_prefix);
  }
  captures.at_end(*process.window, run.frame_preparation->frame(), presented_palette(run));
  if (process.test.capture_title_layers) {
    capture_title_layers(run, captures, *process.test.capture_title_layers);
  }
  if (kTraceRenderState.on()) trace_render_state(run);
  // The fleet-approach fixture lists the objects under its own topic.
  const char* topic = process.test.fleet_approach ? "fleet-object"
                      : kTraceObjects.on()        ? "object-state"
                                                  : nullptr;
  if (topic != nullptr) {
    // Slots are numbered from 1 and the capacity is itself a slot, so a pool of 3 is walked as 1,
    // 2, 3.
    for (uint16_t slot = 1; slot <= game.pool.capacity(); ++slot) {
      // Inactive slots are skipped before the object is fetched, so the records can have gaps in
      // their slot numbers.
      if (!game.pool.is_active(slot)) continue;
      const simulation::GameObject& object = game.pool.at(slot);
      diagnostics::write_line(object_state_line(topic, slot, slot == game.player_handle, object));
      if (kTraceObjects.on()) {
        diagnostics::write_line(object_owner_line(slot, game.pool.generation(slot), object));
        // A zero address turns the sight record off; without that test, every object whose
        // strategy is 0 would match it.
        if (run.symbols.test_istrat != 0 && object.strategy == run.symbols.test_istrat) {
          diagnostics::write_line(sight_line(slot, object));
        }
      }
    }
  }
}

}  // namespace zorvane::app
