#include "app/driver/main_loop.h"

#include <algorithm>
#include <chrono>

#include <SDL3/SDL.h>

#include "app/driver/frame_captures.h"
#include "app/driver/frame_presenting.h"
#include "app/driver/run.h"
#include "app/driver/test_traces.h"
#include "app/window/window.h"

namespace zorvane::app {
namespace {

// Waits for frame n's deadline at 60 frames per second; a deadline missed by more than 250 ms
// starts the count again from now instead of rushing to catch up.
class FramePacer {
 public:
  void wait() {
    ++count_;
    const uint64_t deadline = origin_ + count_ * 1'000'000'000ull / 60;
    const uint64_t now = SDL_GetTicksNS();
    if (now < deadline) {
      SDL_DelayPrecise(deadline - now);
    } else if (now - deadline > 250'000'000ull) {
      origin_ = now;
      count_ = 0;
    }
  }

 private:
  uint64_t origin_ = SDL_GetTicksNS();
  uint64_t count_ = 0;
};

void push_state_actions(const TestRunSettings& test, uint64_t frame) {
  for (const ScriptedPress& action : test.state_actions) {
    if (action.frame != frame) continue;
    SDL_Event event = state_action_event(action.value);
    SDL_PushEvent(&event);
  }
}

}  // namespace

void sample_buttons(RunState& run, uint16_t buttons) {
  run.pressed_edges |= static_cast<uint16_t>(buttons & ~run.held_buttons);
  run.released_edges |= static_cast<uint16_t>(run.held_buttons & ~buttons);
  run.held_buttons = buttons;
}

void run_logic_step(RunState& run) {
  simulation::GameSimulation& game = *run.game;
  simulation::Wdc65816& console = game.map_vm.bridge();
  game.present_frame();
  if (game.logic_tick_ready()) {
    const input::TickInput input{run.held_buttons, run.pressed_edges, run.released_edges};
    run.pressed_edges = 0;
    run.released_edges = 0;
    simulation::GameTickResult result = game.tick(input);
    ++run.logic_ticks;
    run.audio->set_volumes(game.music_volume, game.sfx_volume);
    if (run.save_ram) run.save_ram->update(console.cartridge_ram());
    run.pending_apu_writes.insert(run.pending_apu_writes.end(), result.apu_port_writes.begin(),
                                  result.apu_port_writes.end());
    const std::vector<simulation::MsuRegisterWrite> msu = console.take_msu_register_writes();
    run.pending_msu_writes.insert(run.pending_msu_writes.end(), msu.begin(), msu.end());
  }
  ++run.logic_steps;
  if (run.logic_steps % 3 == 0) {
    const uint32_t ports =
        run.audio->queue_logic_tick(run.pending_apu_writes, run.pending_msu_writes, 1, true);
    console.set_apu_output_ports(audio::apu_port_bytes(ports));
    run.pending_apu_writes.clear();
    run.pending_msu_writes.clear();
  }
}

void run_main_loop(ProcessState& process, RestartState& loop, RunState& run) {
  const TestRunSettings& test = process.test;
  FramePacer pacer;
  FrameCaptures captures(test);
  auto last = std::chrono::steady_clock::now();
  while (loop.running) {
    if (test.test_run) push_state_actions(test, run.frame_number);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_EVENT_QUIT) loop.running = false;
    }
    if (!loop.running) break;
    if (!test.unpaced) pacer.wait();

    SDL_Gamepad* primary = run.gamepads.empty() ? nullptr : run.gamepads.front();
    uint16_t buttons = run.bindings->sample(primary);
    if (test.test_run) {
      buttons |= scripted_buttons(test.presses, run.frame_number, test.press_frames);
    }
    sample_buttons(run, buttons);

    // Unpaced test runs step once per frame, so the same script always meets the same ticks.
    uint32_t steps = 1;
    const auto now = std::chrono::steady_clock::now();
    if (!test.unpaced) steps = run.clock.advance(now - last).steps;
    last = now;
    for (uint32_t step = 0; step < steps; ++step) run_logic_step(run);

    prepare_and_present_frame(process, run);

    if (test.test_run) {
      captures.after_frame(run.frame_number, *process.window, run.frame);
      trace_test_frame(test, run);
    }
    ++run.frame_number;
    if (test.test_run && test.frame_limit != 0 && run.frame_number >= test.frame_limit) {
      finish_test_run(process, run, captures);
      loop.running = false;
    }
  }
}

}  // namespace zorvane::app
