/*
 * Builds the uniform block of the continuous clip and creates the compute pipeline of either clip
 * kind. Both kinds share one format message and differ in their shader blobs and label. Diagnostic
 * lines are written around this work only while the trace switch is on.
 */
#include "render/gpu/geometry/clip_continuous.h"

#include <string>

#include "diagnostics/trace.h"
#include "render/gpu/device/sdl_gpu_preparation.h"
#include "render/gpu/device/shader_choice.h"
#include "shaders/geometry/clip_continuous_shader.h"
#include "shaders/geometry/clip_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kClipPipelineNoFormat = "Native clipping requires Vulkan, Metal or D3D12";
constexpr int64_t kClipIntelVendor = 0x8086;

// The continuous clip is made in a compact form for one vendor's DXIL driver; its lines say so.
std::string clip_pipeline_name(SDL_GPUDevice* device, ClipPipeline kind) {
  if (kind == ClipPipeline::kNative) return "native";
  // The vendor is read only on a DXIL device, and a missing property counts as 0, which gives the
  // plain name. The name serves the trace lines alone; pipeline creation does not depend on it.
  const bool dxil = (SDL_GetGPUShaderFormats(device) & SDL_GPU_SHADERFORMAT_DXIL) != 0;
  const bool intel = dxil && SDL_GetNumberProperty(SDL_GetGPUDeviceProperties(device),
                                                   kVendorIdProperty, 0) == kClipIntelVendor;
  return intel ? "continuous intel-compact" : "continuous";
}

}  // namespace

ContinuousClipSettings continuous_clip_settings(const NativeClipSettings& settings,
                                                uint32_t render_scale,
                                                std::array<uint32_t, 2> stored_size) {
  ContinuousClipSettings block;
  block.clip = settings;
  // One nonzero side is enough to select the stored size. Each axis is divided on its own, in
  // double before narrowing: 400 stored over a clip width of 256 gives 1.5625. With both sides 0,
  // a render scale of 3 gives 3 on both axes.
  if (stored_size[0] != 0 || stored_size[1] != 0) {
    block.stored_scale = {
        static_cast<float>(static_cast<double>(stored_size[0]) / settings.width),
        static_cast<float>(static_cast<double>(stored_size[1]) / settings.height)};
  } else {
    block.stored_scale = {static_cast<float>(render_scale), static_cast<float>(render_scale)};
  }
  return block;
}

SDL_GPUComputePipeline* make_clip_pipeline(SDL_GPUDevice* device, ClipPipeline kind) {
  const bool trace = kTraceClipDispatch.on();
  const std::string name = trace ? clip_pipeline_name(device, kind) : std::string();
  // Written before the creation, so a failure that throws leaves this line without its matching
  // ready line.
  if (trace) diagnostics::write_line("clip-pipeline: creating " + name);
  SDL_GPUComputePipeline* pipeline =
      kind == ClipPipeline::kNative
          ? make_compute_pipeline(device, clip_shader::blobs(), "clip", kClipPipelineNoFormat)
          : make_compute_pipeline(device, clip_continuous_shader::blobs(), "clip_continuous",
                                  kClipPipelineNoFormat);
  if (trace) diagnostics::write_line("clip-pipeline: ready " + name);
  return pipeline;
}

void trace_clip_enqueue(std::string_view step) {
  if (kTraceClipDispatch.on()) diagnostics::write_line("clip-enqueue: " + std::string(step));
}

}  // namespace zorvane::render
