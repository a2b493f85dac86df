/*
 * Turns the state of a running game into single text lines for test runs. Small readers fetch RAM
 * values by symbol name, the line functions format plain values without touching the game, and two
 * entry points join them. trace_test_frame writes the per-frame clear and revival lines, and
 * finish_test_run writes the summaries, takes the final captures and then lists the objects.
 * Scripts may parse these lines, so the order and spelling of the fields are part of their format.
 */
#include "app/driver/test_traces.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include <SDL3/SDL_stdinc.h>

#include "app/driver/frame_captures.h"
#include "app/driver/frame_presenting.h"
#include "app/driver/run.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

// These switches are consulted only in finish_test_run; the per-frame lines depend on the test
// settings instead.
inline diagnostics::TraceSwitch kTraceFps{"ZORVANE_TRACE_FPS"};
inline diagnostics::TraceSwitch kTraceMsu1{"ZORVANE_TRACE_MSU1"};
inline diagnostics::TraceSwitch kTraceObjects{"ZORVANE_TRACE_OBJECTS"};

// A RAM byte or word at a named symbol; nothing when the cartridge does not define it.
std::optional<uint32_t> ram_address(const simulation::GameSimulation& game, const char* name) {
  return game.symbols->first(name, assets::SymbolSpace::kRam);
}

// The result is wider than a byte and signed, so -1 for a missing symbol cannot be mistaken for a
// stored value: a byte of 255 still comes back as 255.
int64_t byte_at(const simulation::GameSimulation& game, const char* name) {
  const std::optional<uint32_t> address = ram_address(game, name);
  return address ? game.map_vm.read_native_byte(*address) : -1;
}

// Works like byte_at for 16 bits: a stored 0xFFFF comes back as 65535, apart from the -1 of a
// missing symbol.
int64_t word_at(const simulation::GameSimulation& game, const char* name) {
  const std::optional<uint32_t> address = ram_address(game, name);
  return address ? game.map_vm.read_native_word(*address) : -1;
}

// Flags are printed as 1 or 0 whatever the stream's boolean formatting is.
const char* digit(bool flag) {
  return flag ? "1" : "0";
}

}  // namespace

// Frame 120 with flow 3, a running visible tally, no active wipe and a last kind of 2 gives
// "clear-frame 120 flow=3 tally=1 visible=1 wipe=0/2 circle=0". The kind is printed even while the
// wipe is inactive.
std::string clear_frame_line(const ClearFrameValues& v) {
  std::ostringstream out;
  out << "clear-frame " << v.frame << " flow=" << v.flow << " tally=" << digit(v.tally)
      << " visible=" << digit(v.visible) << " wipe=" << digit(v.wipe_active) << "/"
      << unsigned{v.wipe_kind} << " circle=" << digit(v.circle_active);
  return out.str();
}

std::string revival_frame_line(const RevivalFrameValues& v) {
  std::ostringstream out;
  // The colour and circle fields pair the active flag with the value, so "circle=0/40" is a radius
  // of 40 on an inactive circle.
  out << "revival-frame " << v.frame << " ticks=" << v.ticks << " strat=" << v.strategy
      << " age=" << v.age << " flags=" << v.flags << " stage=" << v.stage << " black=" << v.black
      << " colour=" << digit(v.colour_active) << "/" << unsigned{v.colour_red}
      << " circle=" << digit(v.circle_active) << "/" << v.circle_radius << " anim=" << v.anim;
  return out.str();
}

RevivalFrameValues revival_frame_values(const simulation::GameSimulation& game, uint64_t frame,
                                        uint64_t ticks) {
  RevivalFrameValues v;
  v.frame = frame;
  v.ticks = ticks;
  // The handle may refer to no live object, for instance between lives, so the player is read only
  // while active; otherwise strategy stays 0 and age stays -1.
  if (game.pool.is_active(game.player_handle)) {
    const simulation::GameObject& player = game.pool.at(game.player_handle);
    v.strategy = player.strategy;
    // The count is reinterpreted as a signed byte: 5 stays 5, while 254 prints as -2.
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
  // A missing symbol reads as -1 and is raised to 0 here, unlike flags, stage and black, which
  // keep the -1.
  v.anim = std::max<int64_t>(word_at(game, "CIRCLEANIM"), 0);
  return v;
}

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

// The generation is passed in because it belongs to the pool's slot and not to the object itself.
std::string object_owner_line(uint16_t slot, uint64_t generation,
                              const simulation::GameObject& object) {
  std::ostringstream out;
  out << "object-owner slot=" << slot << " generation=" << generation
      << " immune=" << object.immune_object << " fire=" << object.collision_object
      << " weapon=" << unsigned{object.weapon};
  return out.str();
}

std::string msu1_line(bool enabled, bool available, uint16_t track, bool playing) {
  std::ostringstream out;
  out << "msu1 enabled=" << digit(enabled) << " available=" << digit(available)
      << " track=" << track << " playing=" << digit(playing);
  return out.str();
}

std::string fps_matrix_line(uint32_t display_mode, uint32_t requested, uint32_t pace,
                            double measured, uint64_t frames) {
  char measured_text[32];
  // Fixed to two decimals, so 60 prints as "60.00" and the text keeps one shape; a stream's
  // default formatting would drop the zeros.
  std::snprintf(measured_text, sizeof measured_text, "%.2f", measured);
  std::ostringstream out;
  out << "fps-matrix display=" << display_mode << " requested=" << requested << " pace=" << pace
      << " measured=" << measured_text << " frames=" << frames;
  return out.str();
}

// The two fixtures are independent: with both set, a frame writes its revival line first and its
// clear line second.
void trace_test_frame(const TestRunSettings& test, const RunState& run) {
  const simulation::GameSimulation& game = *run.game;
  if (test.revival) {
    diagnostics::write_line(
        revival_frame_line(revival_frame_values(game, run.loop.frame_number, run.logic_ticks)));
  }
  if (test.clear) {
    // Results and wipe are each fetched once, so the fields taken from one of them describe the
    // same snapshot.
    const simulation::StageResultsState results = game.stage_results_state();
    const simulation::WindowWipeState wipe = game.window_wipe_state();
    diagnostics::write_line(clear_frame_line({.frame = run.loop.frame_number,
                                              .flow = static_cast<uint32_t>(game.flow_state),
                                              .tally = results.tally_running,
                                              .visible = results.active,
                                              .wipe_active = wipe.active,
                                              .wipe_kind = wipe.kind,
                                              .circle_active = game.circle_effect_state().active}));
  }
}

// The game is only read here, and each summary is optional, but the final captures are taken in
// any case. The object list comes last.
void finish_test_run(ProcessState& process, RunState& run, FrameCaptures& captures) {
  const simulation::GameSimulation& game = *run.game;
  if (kTraceFps.on()) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
    // This is the average over the whole run: 600 frames in 10 seconds give 60.00. The guard
    // avoids dividing by zero when no time has passed.
    const double measured =
        seconds > 0 ? static_cast<double>(run.loop.frame_number) / seconds : 0.0;
    diagnostics::write_line(
        fps_matrix_line(static_cast<uint32_t>(game.display_mode), game.presentation_fps,
                        static_cast<uint32_t>(game.timing_mode), measured, run.loop.frame_number));
  }
  if (kTraceMsu1.on()) {
    const audio::Msu1Audio& msu = run.audio->msu();
    diagnostics::write_line(msu1_line(game.msu1_enabled, process.msu_pack->valid(),
                                      msu.selected_track(), msu.playing()));
  }
  captures.at_end(*process.window, run.frame_preparation->frame(), presented_palette(run));
  // The fleet-approach fixture lists the objects under its own topic.
  const char* topic = process.test.fleet_approach ? "fleet-object"
                      : kTraceObjects.on()        ? "object-state"
                                                  : nullptr;
  // The fixture's topic wins when the object trace is on as well, but the owner lines below depend
  // on the trace switch alone. A null topic means no list at all.
  if (topic != nullptr) {
    // Slots are numbered from 1 up to and including the capacity, so slot 0 is never looked up.
    for (uint16_t slot = 1; slot <= game.pool.capacity(); ++slot) {
      if (!game.pool.is_active(slot)) continue;
      const simulation::GameObject& object = game.pool.at(slot);
      diagnostics::write_line(object_state_line(topic, slot, slot == game.player_handle, object));
      if (kTraceObjects.on()) {
        diagnostics::write_line(object_owner_line(slot, game.pool.generation(slot), object));
      }
    }
  }
}

}  // namespace zorvane::app
