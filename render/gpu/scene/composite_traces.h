// The compositor's switches (each read once) and its diagnostic lines on standard error.
#pragma once

#include <cstdint>
#include <span>

#include "diagnostics/environment.h"
#include "render/gpu/scene/cpu_layer_packing.h"

namespace zorvane::render::composite_switches {

// The CPU-layer and palette upload of every composition.
inline diagnostics::EnvironmentSwitch kTraceCpuUpload{"ZORVANE_TRACE_GPU_CPU_UPLOAD"};
// "composite-pipelines: split|unified", once per compositor state.
inline diagnostics::EnvironmentSwitch kTestCompositeResult{"ZORVANE_TEST_COMPOSITE_RESULT"};
// One pipeline of both phases instead of one per phase.
inline diagnostics::EnvironmentSwitch kTestUnifiedPipeline{
    "ZORVANE_TEST_UNIFIED_COMPOSITE_PIPELINE"};
inline diagnostics::EnvironmentSwitch kTestFailInitialize{"ZORVANE_TEST_FAIL_COMPOSITE_INITIALIZE"};
inline diagnostics::EnvironmentSwitch kTestRepackStatic{"ZORVANE_TEST_REPACK_STATIC_CPU_LAYER"};
// Either one sends the whole CPU layer every frame.
inline diagnostics::EnvironmentSwitch kDisableUploadCache{"ZORVANE_DISABLE_CPU_UPLOAD_CACHE"};
inline diagnostics::EnvironmentSwitch kDisableUniformCache{"ZORVANE_DISABLE_UNIFORM_CPU_CACHE"};
// The stereo road's result lines (with ZORVANE_TRACE_GPU, the ordered submission's line).
inline diagnostics::EnvironmentSwitch kTestStereoResult{"ZORVANE_TEST_STEREO_RESULT"};

}  // namespace zorvane::render::composite_switches

namespace zorvane::render {

// "gpu-cpu-upload: ..." with the layer's word statistics, "gpu-palette-upload: bytes=...", and
// for a striped layer its stripes, for a per-pixel upload the bounds of its inked words.
// `words`: a per-pixel layer's words (ignored otherwise).
void trace_cpu_upload(const CpuLayerDescription& layer, std::span<const uint32_t> words,
                      uint32_t width, uint32_t height, uint64_t cpu_bytes, uint32_t palette_bytes);

struct CompositeCost {
  uint64_t wait_us = 0;
  uint64_t prepare_us = 0;
  uint64_t encode_submit_us = 0;
  uint64_t upload_bytes = 0;
  bool uniform = false;
  bool stripes = false;
  bool shared = false;
};

// "gpu-composite-cost-us wait=... prepare=... encode-submit=... upload=... uniform=0|1
// stripes=0|1 shared=0|1".
void trace_composite_cost(const CompositeCost& cost);

}  // namespace zorvane::render
