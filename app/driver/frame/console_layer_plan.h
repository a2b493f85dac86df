// The decisions of the console-layer stage, each a pure function: how often the console picture
// is redrawn at high presentation rates, what a cached picture is valid for, and the tags and
// margin of a deferred background.
#pragma once

#include <cstdint>

#include "simulation/game/game_flow.h"

namespace zorvane::app {

// The console layers change at most once per logic tick, so above 240 frames per second only
// every N-th frame redraws them: 1 up to 240, then floor((fps + 179) / 180).
uint32_t console_reuse_period(uint32_t presentation_fps);

// What a cached console picture was drawn from. The logic tick is part of it: between two ticks
// palette and sprites can change while map, background, mode and flow stay the same, and a
// picture from the previous tick must not be shown for the new one.
struct ConsoleCacheKey {
  uint64_t map_identity = 0;
  uint16_t background = 0;
  uint8_t bg_mode = 0;
  simulation::GameFlowState flow = simulation::GameFlowState::kPregameMenu;
  uint64_t tick = 0;
  bool operator==(const ConsoleCacheKey&) const = default;
};

struct ConsoleReuseInputs {
  uint32_t period = 1;  // console_reuse_period
  uint64_t frame = 0;
  bool gpu_background = false;
  bool cache_valid = false;
  bool cache_size_matches = false;  // logical size, scale and pixel count of the canvas
  ConsoleCacheKey cached;
  ConsoleCacheKey wanted;
};

// The frame copies the cached picture instead of drawing the layers. Frame numbers that are
// multiples of the period always redraw.
bool reuse_console_cache(const ConsoleReuseInputs& in);

// Modes 1 and 2 outside a level go through the console cache; mode 2 in a level has its own.
bool uses_console_cache(uint8_t bg_mode, bool in_level);

struct DeferredTags {
  uint8_t layer_tag = 1;
  uint8_t uncovered_tag = 0;
  bool operator==(const DeferredTags&) const = default;
};

// Game screens (intro, training, level, results) tag the console picture Background throughout.
DeferredTags deferred_background_tags(simulation::GameFlowState flow);

// Tags of the whole canvas set to Background after the console layers.
bool console_layers_tagged_background(simulation::GameFlowState flow);

struct MarginInputs {
  int32_t game_left = 0;
  bool controls_screen = false;
  simulation::GameFlowState flow = simulation::GameFlowState::kPregameMenu;
  bool ov_title_background = false;
};

// The left edge of the game area whose side margins get filled; 0 for none.
uint32_t deferred_background_margin(const MarginInputs& in);

}  // namespace zorvane::app
