// What the clip stage adds for continuous geometry, and the pipelines and diagnostic lines both
// of its roads share: the 48-byte uniform block of the continuous clip (the word block, then
// the scale from stored to physical raster pixels), and the clip pipelines made on first use.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "diagnostics/environment.h"
#include "render/gpu/geometry/gpu_clip.h"

namespace zorvane::render {

// ZORVANE_TRACE_GPU_MODEL_DISPATCH: one line per pipeline made and per recording step.
inline diagnostics::EnvironmentSwitch kTraceClipDispatch{"ZORVANE_TRACE_GPU_MODEL_DISPATCH"};
// ZORVANE_TEST_CLIP_SCRATCH_RESULT: which clip scratch a road ran with, once per road.
inline diagnostics::EnvironmentSwitch kTestClipScratchResult{"ZORVANE_TEST_CLIP_SCRATCH_RESULT"};

// The uniform block of the continuous clip. `clip.camera_count` holds the projection count.
struct ContinuousClipSettings {
  NativeClipSettings clip;
  std::array<float, 2> stored_scale{};  // physical raster pixels per stored (logical) pixel
  std::array<uint32_t, 2> padding{};
};

static_assert(sizeof(ContinuousClipSettings) == 48);
static_assert(offsetof(ContinuousClipSettings, stored_scale) == 32);
static_assert(offsetof(ContinuousClipSettings, padding) == 40);

// The block of a continuous clip over `settings` (its counts already final): the stored scale is
// the stored raster size over the clip size, or the render scale when no stored size is given.
ContinuousClipSettings continuous_clip_settings(const NativeClipSettings& settings,
                                                uint32_t render_scale,
                                                std::array<uint32_t, 2> stored_size);

enum class ClipPipeline : uint8_t { kNative, kContinuous };

// The pipeline of `kind` on `device`. Throws std::runtime_error (the format or SDL's message).
SDL_GPUComputePipeline* make_clip_pipeline(SDL_GPUDevice* device, ClipPipeline kind);

// "clip-enqueue: " + `step`, when dispatch tracing is on.
void trace_clip_enqueue(std::string_view step);

}  // namespace zorvane::render
