// What a scripted test run adds to its frame loop: the situations it sets up at chosen frames,
// the lines of its logic ticks, the switches of its frames, the diagnostics of its final frame's
// models, and after each presented frame its profile, captures and frame lines, until it ends
// itself. A run that is no test run installs none, and its loop does none of it.
#pragma once

#include <cstdint>

#include "app/driver/frame/effect_traces.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/gpu_scene_road.h"

namespace zorvane::app {

class ModelObserver;

// When one frame's stages ended (SDL_GetTicksNS).
struct FrameStageMarks {
  uint64_t loop_start = 0;  // the loop's head
  uint64_t sampled = 0;     // the input sampling
  uint64_t start = 0;
  uint64_t prepared = 0;             // frame preparation and scene assembly
  uint64_t requested = 0;            // the enhanced scenery request
  uint64_t presented = 0;            // the window's present
  SceneSubmissionCost scene_cost{};  // a scene that stayed on the GPU
};

class RunHooks {
 public:
  virtual ~RunHooks() = default;

  // At the head of each frame, before its events: the situations set up at this frame.
  virtual void frame_head() = 0;

  // Around each logic tick; `pressed` holds player one's newly pressed buttons.
  virtual void before_logic_tick() = 0;
  virtual void after_logic_tick(uint16_t pressed) = 0;

  // The frame's switches, for frame preparation, the effect lines and the touch controls.
  virtual FrameTestSwitches preparation_switches() const = 0;
  virtual EffectTraceFrame effect_trace() const = 0;
  virtual bool touch_overlay_forced() const = 0;

  // What sees the scene models of the frame about to be drawn; null for none.
  virtual ModelObserver* model_observer() = 0;
  // The plain pre-game menu was presented.
  virtual void plain_menu_presented() = 0;
  // The frame was presented, before the frame counter rises.
  virtual void frame_presented(const FrameStageMarks& marks) = 0;
  // After the counter rose: true when the run has ended itself (its last lines and captures
  // written).
  virtual bool finished() = 0;
};

}  // namespace zorvane::app
