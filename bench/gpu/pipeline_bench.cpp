// How long the software device takes to create each compute pipeline of the GPU road: the time
// a first use of a pass costs (and what CI pays per test process). "first_ms" is the first
// creation of the benchmark, the first of the process for the first benchmark. The driver's shader
// cache is off, so every creation compiles the shader. One device for the program, under the
// offscreen video driver on Mesa's software Vulkan device.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench/gpu/bench_gpu_device.h"
#include "render/gpu/device/shader_choice.h"
#include "shaders/device/proof_shader.h"
#include "shaders/effects/dedither_shader.h"
#include "shaders/effects/fsr1_shader.h"
#include "shaders/effects/motion_blur_resident_shader.h"
#include "shaders/effects/motion_blur_shader.h"
#include "shaders/effects/portable_shader.h"
#include "shaders/effects/scalefx_shader.h"
#include "shaders/effects/smaa_shader.h"
#include "shaders/effects/temporal_aa_shader.h"
#include "shaders/effects/temporal_hud_shader.h"
#include "shaders/effects/temporal_inputs_shader.h"
#include "shaders/effects/temporal_resample_shader.h"
#include "shaders/effects/temporal_surfaces_shader.h"
#include "shaders/geometry/axis_shader.h"
#include "shaders/geometry/background2_shader.h"
#include "shaders/geometry/background_shader.h"
#include "shaders/geometry/billboard_shader.h"
#include "shaders/geometry/bsp_shader.h"
#include "shaders/geometry/bsp_visibility_shader.h"
#include "shaders/geometry/clip_continuous_shader.h"
#include "shaders/geometry/clip_shader.h"
#include "shaders/geometry/colour_warp_shader.h"
#include "shaders/geometry/continuous_inline_shader.h"
#include "shaders/geometry/continuous_shader.h"
#include "shaders/geometry/continuous_visibility_shader.h"
#include "shaders/geometry/dust_shader.h"
#include "shaders/geometry/grid_shader.h"
#include "shaders/geometry/grid_spans_shader.h"
#include "shaders/geometry/motion_shader.h"
#include "shaders/geometry/particles_shader.h"
#include "shaders/geometry/projected_text_shader.h"
#include "shaders/geometry/projection_shader.h"
#include "shaders/geometry/raster_bins_shader.h"
#include "shaders/geometry/raster_shader.h"
#include "shaders/geometry/small_model_shader.h"
#include "shaders/geometry/span_clear_shader.h"
#include "shaders/geometry/spans_shader.h"
#include "shaders/geometry/surface_shader.h"
#include "shaders/geometry/transform_inline_shader.h"
#include "shaders/geometry/transform_shader.h"
#include "shaders/geometry/visibility_shader.h"
#include "shaders/geometry/warp_expand_shader.h"
#include "shaders/geometry/warp_lookup_shader.h"
#include "shaders/geometry/warp_material_shader.h"
#include "shaders/geometry/warp_reflection_shader.h"
#include "shaders/scene/composite_edge_shader.h"
#include "shaders/scene/composite_pixel_shader.h"
#include "shaders/scene/composite_shader.h"

namespace {

using zorvane::bench::bench_gpu_device;

void create_pipelines(benchmark::State& state, const zorvane::render::ComputeShaderBlobs& blobs,
                      const char* name) {
  SDL_GPUDevice* device = nullptr;
  try {
    device = bench_gpu_device();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  const auto create = [&] {
    SDL_GPUComputePipeline* pipeline =
        zorvane::render::make_compute_pipeline(device, blobs, name, "no shader format");
    SDL_ReleaseGPUComputePipeline(device, pipeline);
  };
  // The first creation of the process also starts the driver's compiler: reported apart.
  const auto start = std::chrono::steady_clock::now();
  create();
  state.counters["first_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (auto _ : state) create();
}

void BM_ProofPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::proof_shader::blobs(), "proof");
}
BENCHMARK(BM_ProofPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_CompositePixelPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::composite_pixel_shader::blobs(), "composite_pixel");
}
BENCHMARK(BM_CompositePixelPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_CompositeEdgePipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::composite_edge_shader::blobs(), "composite_edge");
}
BENCHMARK(BM_CompositeEdgePipelineCreation)->Unit(benchmark::kMillisecond);

void BM_CompositeUnifiedPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::composite_shader::blobs(), "composite");
}
BENCHMARK(BM_CompositeUnifiedPipelineCreation)->Unit(benchmark::kMillisecond);

// The post passes: the five ScaleFX passes and its texture copy, SMAA's one pipeline and the two
// motion blur variants.
void BM_ScaleFxPipelineCreation(benchmark::State& state) {
  namespace shader = zorvane::render::scalefx_shader;
  const zorvane::render::ComputeShaderBlobs blobs[] = {shader::blobs0(), shader::blobs1(),
                                                       shader::blobs2(), shader::blobs3(),
                                                       shader::blobs4(), shader::blobs5()};
  create_pipelines(state, blobs[state.range(0)], "scalefx");
}
BENCHMARK(BM_ScaleFxPipelineCreation)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_SmaaPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::smaa_shader::blobs(), "smaa");
}
BENCHMARK(BM_SmaaPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_MotionBlurPipelineCreation(benchmark::State& state) {
  create_pipelines(state,
                   state.range(0) == 0 ? zorvane::render::motion_blur_shader::blobs()
                                       : zorvane::render::motion_blur_resident_shader::blobs(),
                   "motion_blur");
}
BENCHMARK(BM_MotionBlurPipelineCreation)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The effects chain: its kernel of every stage and the dedicated dedither pass.
void BM_EffectsPipelineCreation(benchmark::State& state) {
  create_pipelines(state,
                   state.range(0) == 0 ? zorvane::render::portable_shader::blobs()
                                       : zorvane::render::dedither_shader::blobs(),
                   "portable");
}
BENCHMARK(BM_EffectsPipelineCreation)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_RasterPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::raster_shader::blobs(), "raster");
}
BENCHMARK(BM_RasterPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_RasterBinsPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::raster_bins_shader::blobs(), "raster_bins");
}
BENCHMARK(BM_RasterBinsPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_BackgroundPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::background_shader::blobs(), "background");
}
BENCHMARK(BM_BackgroundPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_Background2PipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::background2_shader::blobs(), "background2");
}
BENCHMARK(BM_Background2PipelineCreation)->Unit(benchmark::kMillisecond);

// The temporal passes (TAA, surfaces, HUD restoration, temporal inputs, resampling) and FSR1.
void BM_TemporalPipelineCreation(benchmark::State& state) {
  namespace render = zorvane::render;
  const std::array<std::pair<render::ComputeShaderBlobs, const char*>, 6> shaders{{
      {render::temporal_aa_shader::blobs(), "temporal_aa"},
      {render::temporal_surfaces_shader::blobs(), "temporal_surfaces"},
      {render::temporal_hud_shader::blobs(), "temporal_hud"},
      {render::temporal_inputs_shader::blobs(), "temporal_inputs"},
      {render::temporal_resample_shader::blobs(), "temporal_resample"},
      {render::fsr1_shader::blobs(), "fsr1"},
  }};
  const auto& [blobs, name] = shaders[state.range(0)];
  state.SetLabel(name);
  create_pipelines(state, blobs, name);
}
BENCHMARK(BM_TemporalPipelineCreation)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The projection stages, argument = stage: the three word stages, the continuous stages in
// emulated doubles, the axis means and motion, then the overlay stages (grid points, grid spans,
// projected text, particles, dust).
void BM_ProjectionPipelineCreation(benchmark::State& state) {
  using namespace zorvane::render;
  const struct {
    ComputeShaderBlobs (*blobs)();
    const char* name;
  } stages[] = {{projection_shader::blobs, "projection"},
                {visibility_shader::blobs, "visibility"},
                {transform_shader::blobs, "transform"},
                {continuous_shader::blobs, "continuous"},
                {continuous_visibility_shader::blobs, "continuous_visibility"},
                {transform_inline_shader::blobs, "transform_inline"},
                {continuous_inline_shader::blobs, "continuous_inline"},
                {axis_shader::blobs, "axis"},
                {motion_shader::blobs, "motion"},
                {grid_shader::blobs, "grid"},
                {grid_spans_shader::blobs, "grid_spans"},
                {projected_text_shader::blobs, "projected_text"},
                {particles_shader::blobs, "particles"},
                {dust_shader::blobs, "dust"}};
  const auto& stage = stages[state.range(0)];
  state.SetLabel(stage.name);
  create_pipelines(state, stage.blobs(), stage.name);
}
BENCHMARK(BM_ProjectionPipelineCreation)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

// The colour warp stages and the model surface pass, argument = stage.
void BM_WarpPipelineCreation(benchmark::State& state) {
  using namespace zorvane::render;
  const struct {
    ComputeShaderBlobs (*blobs)();
    const char* name;
  } stages[] = {{colour_warp_shader::blobs, "colour_warp"},
                {warp_material_shader::blobs, "warp_material"},
                {warp_expand_shader::blobs, "warp_expand"},
                {warp_reflection_shader::blobs, "warp_reflection"},
                {warp_lookup_shader::blobs, "warp_lookup"},
                {surface_shader::blobs, "surface"}};
  const auto& stage = stages[state.range(0)];
  state.SetLabel(stage.name);
  create_pipelines(state, stage.blobs(), stage.name);
}
BENCHMARK(BM_WarpPipelineCreation)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Span emission and its parallel clear.
void BM_SpanPipelineCreation(benchmark::State& state) {
  if (state.range(0) == 0) {
    create_pipelines(state, zorvane::render::spans_shader::blobs(), "spans");
  } else {
    create_pipelines(state, zorvane::render::span_clear_shader::blobs(), "span_clear");
  }
}
BENCHMARK(BM_SpanPipelineCreation)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The whole-object billboard's span pass (its square in emulated doubles).
void BM_BillboardPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::billboard_shader::blobs(), "billboard");
}
BENCHMARK(BM_BillboardPipelineCreation)->Unit(benchmark::kMillisecond);

// The painter order and clipping stages, argument = stage: the BSP walk, the fused visibility and
// walk, the bounded small model (continuous projection, visibility and walk in one pass), and the
// word and continuous (emulated doubles) clips.
void BM_OrderAndClipPipelineCreation(benchmark::State& state) {
  using namespace zorvane::render;
  const struct {
    ComputeShaderBlobs (*blobs)();
    const char* name;
  } stages[] = {{bsp_shader::blobs, "bsp"},
                {bsp_visibility_shader::blobs, "bsp_visibility"},
                {small_model_shader::blobs, "small_model"},
                {clip_shader::blobs, "clip"},
                {clip_continuous_shader::blobs, "clip_continuous"}};
  const auto& stage = stages[state.range(0)];
  state.SetLabel(stage.name);
  create_pipelines(state, stage.blobs(), stage.name);
}
BENCHMARK(BM_OrderAndClipPipelineCreation)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
