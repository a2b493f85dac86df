// Input sampling, once per frame after the pump: player one's word (menu navigation in the menus,
// the bindings in game) with touch, the swap, scripted presses, the latch and the suppressions;
// the slot picker and the exit confirmation by pad; players two to five; the menu-navigation
// edges; the L+R setup reset; and the speed multiplier.
#pragma once

#include <cstdint>
#include <span>

#include "app/driver/loop/frame_loop_host.h"
#include "app/driver/loop/frame_loop_state.h"
#include "app/driver/loop/scripted_presses.h"
#include "app/driver/process_state.h"

namespace zorvane::app {

struct SamplerOptions {
  bool test_run = false;
  std::span<const ScriptedPress> presses;
  uint32_t press_frames = 3;
  uint64_t run_start = 0;     // the run's first frame, counted over the process
  bool menu_peek = false;     // a test run shows the game behind the menu
  bool fast_forward = false;  // a test run at double speed
};

// Samples this frame's input into `state`. False when the frame ends here (the L+R reset or a
// confirmed exit cleared `loop.running`).
bool sample_input(FrameLoopState& state, RestartState& loop, FrameLoopHost& host,
                  const SamplerOptions& options, uint64_t now_ns);

// The enhanced edition's keypad: bits 0-9 the digits (with Shift only the keypad's), bit 10
// keypad * or Shift+8, bit 11 keypad / or Shift+3, bit 12 either period, bit 13 C, bit 15 H.
uint16_t ov_keypad_word(const FrameLoopHost& host);

}  // namespace zorvane::app
