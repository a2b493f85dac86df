/*
 * These are the shared steps behind the projection stages: a pipeline is built when its stage
 * first runs, the output buffer is grown, and one compute pass is recorded on the caller's command
 * buffer. Nothing is submitted here, so a returned buffer holds its results only after that
 * command buffer has run. A projection must come before the visibility test of its kind, which
 * reads the points and the count the projection left behind. Inputs that are also the output of
 * the same stage are refused.
 */
#include "render/gpu/geometry/projection_impl.h"

#include <stdexcept>
#include <vector>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/storage_binding.h"
#include "shaders/geometry/axis_shader.h"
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
#include "shaders/geometry/transform_inline_shader.h"
#include "shaders/geometry/transform_shader.h"
#include "shaders/geometry/visibility_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kProjectionNoFormat = "Native projection requires Vulkan, Metal or D3D12";
// Both uses are needed because one stage's output is another's input: project_native writes the
// projected points and test_visibility reads them.
constexpr SDL_GPUBufferUsageFlags kScratchUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;

struct StageShader {
  // A function pointer rather than the blobs themselves, so looking up a stage does not load its
  // shader; pipeline() calls it only when it has to build.
  ComputeShaderBlobs (*blobs)();
  const char* name;
};

StageShader stage_shader(ProjectionStage stage) {
  switch (stage) {
    case ProjectionStage::kProjection:
      return {projection_shader::blobs, "projection"};
    case ProjectionStage::kVisibility:
      return {visibility_shader::blobs, "visibility"};
    case ProjectionStage::kTransform:
      return {transform_shader::blobs, "transform"};
    case ProjectionStage::kContinuous:
      return {continuous_shader::blobs, "continuous"};
    case ProjectionStage::kContinuousVisibility:
      return {continuous_visibility_shader::blobs, "continuous_visibility"};
    case ProjectionStage::kTransformInline:
      return {transform_inline_shader::blobs, "transform_inline"};
    case ProjectionStage::kContinuousInline:
      return {continuous_inline_shader::blobs, "continuous_inline"};
    case ProjectionStage::kMotion:
      return {motion_shader::blobs, "motion"};
    case ProjectionStage::kAxis:
      return {axis_shader::blobs, "axis"};
    case ProjectionStage::kGrid:
      return {grid_shader::blobs, "grid"};
    case ProjectionStage::kGridSpans:
      return {grid_spans_shader::blobs, "grid_spans"};
    case ProjectionStage::kProjectedText:
      return {projected_text_shader::blobs, "projected_text"};
    case ProjectionStage::kParticles:
      return {particles_shader::blobs, "particles"};
    case ProjectionStage::kDust:
      return {dust_shader::blobs, "dust"};
  }
  // Reached only by a value outside the enumeration, since each named stage returns above. A new
  // stage needs a case here and a higher kProjectionStageCount.
  throw std::logic_error("projection stage without a shader");
}

}  // namespace

void GpuProjection::Impl::release() {
  // A null device marks an object that is empty or already released, so a repeated call does
  // nothing.
  if (device == nullptr) return;
  for (SDL_GPUComputePipeline*& stage : pipelines) release_compute_pipeline(device, stage);
  for (GpuBufferView* view :
       {&projected, &visible, &points, &residuals, &motion, &centres, &centre_residuals,
        &grid_points, &spans, &text_glyphs, &text_work, &text_pixels, &particle_input,
        &particle_output, &dust_points, &dust_colours, &dust_output}) {
    release_buffer(device, *view);
  }
  // With both counts at zero, test_visibility refuses to run until something has been projected
  // again.
  native_points = continuous_points = 0;
  grid_commands = nullptr;
  grid_height = 0;
  release_transfer(device, text_upload, text_upload_bytes);
  release_transfer(device, particle_upload, particle_upload_bytes);
  release_transfer(device, dust_upload, dust_upload_bytes);
  // The overlay records hold plain pointers to output buffers released above, so they are cleared
  // with them.
  particles = dust = {};
  device = nullptr;
}

SDL_GPUComputePipeline* GpuProjection::Impl::pipeline(ProjectionStage stage) {
  // The slot is a reference into the array, so the assignment below stores the pipeline for later
  // calls. If building throws, the slot stays null and the next call tries again.
  SDL_GPUComputePipeline*& slot = pipelines[static_cast<size_t>(stage)];
  if (slot == nullptr) {
    const StageShader shader = stage_shader(stage);
    slot = make_compute_pipeline(device, shader.blobs(), shader.name, kProjectionNoFormat);
  }
  return slot;
}

// Growing may replace the buffer, so callers read view.buffer after this call and not before.
void GpuProjection::Impl::grow(GpuBufferView& view, uint64_t count, uint32_t record_bytes,
                               const char* what) {
  grow_buffer(device, view, storage_binding_bytes(count, record_bytes, what), kScratchUsage);
}

void GpuProjection::Impl::pass(SDL_GPUCommandBuffer* commands, ProjectionStage stage,
                               std::initializer_list<SDL_GPUBuffer*> read,
                               std::initializer_list<SDL_GPUBuffer*> written, const void* uniforms,
                               uint32_t uniform_bytes, uint32_t groups, uint32_t group_rows,
                               bool cycle) {
  // The pipeline is fetched before the pass begins, so a failed build throws while no pass is open
  // on the command buffer.
  SDL_GPUComputePipeline* const chosen = pipeline(stage);
  std::vector<SDL_GPUStorageBufferReadWriteBinding> bindings;
  // SDL takes the written buffers when the pass begins, while the read-only ones are bound inside
  // it; the order of each list is the order of the shader's slots.
  for (SDL_GPUBuffer* buffer : written) bindings.push_back(written_buffer(buffer, cycle));
  SDL_GPUComputePass* compute = scene_counters::begin_compute_pass(
      commands, nullptr, 0, bindings.data(), static_cast<uint32_t>(bindings.size()));
  require(compute != nullptr);
  SDL_BindGPUComputePipeline(compute, chosen);
  const std::vector<SDL_GPUBuffer*> inputs(read);
  if (!inputs.empty()) {
    SDL_BindGPUComputeStorageBuffers(compute, 0, inputs.data(),
                                     static_cast<uint32_t>(inputs.size()));
  }
  // Uniform data goes to the command buffer, not the pass, and must be pushed before the dispatch
  // that uses it.
  SDL_PushGPUComputeUniformData(commands, 0, uniforms, uniform_bytes);
  SDL_DispatchGPUCompute(compute, groups, group_rows, 1);
  SDL_EndGPUComputePass(compute);
}

void GpuProjection::Impl::project_native(SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* source,
                                         uint32_t count) {
  grow(projected, count, sizeof(ProjectedPoint), "Native projected points");
  const ProjectionStageBlock block{.count = count};
  pass(commands, ProjectionStage::kProjection, {source}, {projected.buffer}, &block, sizeof(block),
       static_cast<uint32_t>(work_groups(count, 64)));
  // The count is stored only after the pass is recorded. Zeroing the other kind makes a continuous
  // visibility test fail instead of using points from before this projection.
  native_points = count;
  continuous_points = 0;
}

// The block is taken by value because the row stride is written into it below; the caller's copy
// stays as it was.
SDL_GPUBuffer* GpuProjection::Impl::run_motion(SDL_GPUCommandBuffer* commands,
                                               SDL_GPUBuffer* current, SDL_GPUBuffer* previous,
                                               MotionBlock block) {
  // Feeding back the buffer returned by an earlier run would have the stage read what it is
  // writing, and growing could replace it before it is read. The test therefore comes before
  // grow().
  if (current == motion.buffer || previous == motion.buffer) {
    throw std::runtime_error("GPU motion input aliases its output");
  }
  grow(motion, block.count, 16, "GPU motion vectors");
  // Rows of at most 65,535 groups, as even as the count allows; element x + y x stride.
  const uint64_t groups = work_groups(block.count, 64);
  // For 70,000 groups this gives 2 rows, then 35,000 columns and a stride of 64 x 35,000 =
  // 2,240,000 elements. Up to 65,535 groups fit in one row. The count must yield at least one
  // group, since rows is the next divisor.
  const uint64_t rows = (groups + kMaxDispatchGroups - 1) / kMaxDispatchGroups;
  const auto columns = static_cast<uint32_t>((groups + rows - 1) / rows);
  block.surface.reserved = 64 * columns;
  pass(commands, ProjectionStage::kMotion, {current, previous}, {motion.buffer}, &block,
       sizeof(block), columns, static_cast<uint32_t>(rows));
  return motion.buffer;
}

SDL_GPUBuffer* GpuProjection::Impl::test_visibility(SDL_GPUCommandBuffer* commands,
                                                    ProjectionStage stage, SDL_GPUBuffer* faces,
                                                    uint32_t face_count) {
  // Any stage other than kVisibility is treated as the continuous kind and reads the points buffer
  // with its own count.
  const bool native = stage == ProjectionStage::kVisibility;
  const uint32_t point_count = native ? native_points : continuous_points;
  GpuBufferView& source = native ? projected : points;
  if (commands == nullptr || faces == nullptr || face_count < 1 ||
      face_count > kProjectionElementLimit || device == nullptr) {
    throw std::runtime_error("Invalid native visibility input");
  }
  // Zero means that no projection of this kind has run, or that one of the other kind came later.
  if (point_count == 0) throw std::runtime_error("Native visibility requires projected points");
  // The face indices may be neither the points read beside them nor the flags about to be written;
  // this is checked before grow() can replace the flag buffer.
  if (faces == source.buffer || faces == visible.buffer) {
    throw std::runtime_error("Native visibility indices alias scratch data");
  }
  grow(visible, face_count, 4, "Visibility flags");
  const ProjectionStageBlock block{.count = face_count, .second_count = point_count};
  pass(commands, stage, {source.buffer, faces}, {visible.buffer}, &block, sizeof(block),
       static_cast<uint32_t>(work_groups(face_count, 64)));
  return visible.buffer;
}

}  // namespace zorvane::render
