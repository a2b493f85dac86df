// What one GPU scene batch is drawn with, fixed before its first record: the frame, the command
// buffer, the MSAA settings and palette, draw tracing, and the policy every model record follows.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>

#include "render/gpu/scene/scene_batch_checks.h"

namespace zorvane::render {

// What every model of a batch is drawn with, fixed before the first record.
struct SceneModelPolicy {
  bool inplace_merge = true;  // no MSAA and no separate-merge switch
  bool separate_motion = false;
  bool separate_world_merge = false;
  bool inplace_spans_off = false;
  bool surfaces_needed = false;  // some model writes surfaces
  bool no_motion = true;         // no model has motion vectors or a previous pose
  bool rays = false;             // rays enabled and the batch has ray-casting models
  bool zero_jitter = true;
  bool msaa = false;
};

// What a batch is drawn with, fixed for all its records.
struct SceneBatchSetup {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUCommandBuffer* commands = nullptr;
  uint32_t width = 0;  // the frame, physical pixels
  uint32_t height = 0;
  std::array<float, 2> jitter{};
  const GpuSceneMsaaSettings* msaa = nullptr;
  SDL_GPUBuffer* msaa_palette = nullptr;  // the batch's resident palette, with MSAA
  bool draw_tracing = false;
  SceneModelPolicy models{};
};

}  // namespace zorvane::render
