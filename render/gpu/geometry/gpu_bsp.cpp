/*
 * Records the compute work that puts a model's faces into painter order, in three forms that share
 * one set of output buffers. The plain walk takes ready visibility flags and many trees, the fused
 * form computes the flags from projected points for one tree, and the bounded form also projects
 * the vertices first. Each form checks its arguments, binds the device, refuses inputs that are
 * its own outputs, grows the buffers and records a single pass. The output handles are filled in
 * only after recording, so a failure returns nulls. A later call may overwrite or replace what an
 * earlier one returned, so results must be consumed first.
 */
#include "render/gpu/geometry/gpu_bsp.h"

#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/buffer_pass.h"
#include "shaders/geometry/bsp_shader.h"
#include "shaders/geometry/bsp_visibility_shader.h"
#include "shaders/geometry/small_model_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kBspNoFormat = "GPU BSP requires Vulkan, Metal or D3D12";
constexpr SDL_GPUBufferUsageFlags kBspBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
// Trees handled by one work group of the plain walk. The fused and bounded passes take a single
// tree and dispatch exactly one group.
constexpr uint32_t kBspGroupSize = 32;

// The fused pass's uniform block.
struct ProjectedBspBlock {
  GpuBspSettings walk;  // its last three words: point count, continuous flag, padding
};

static_assert(sizeof(ProjectedBspBlock) == 32);

// The bounded pass's uniform block: the projection's words, then the walk's.
struct BoundedModelBlock {
  uint32_t count = 0;
  uint32_t pose_count = 0;
  // Holds 1 or 2, not a boolean: 2 keeps the exact camera words, 1 the rounding residuals.
  uint32_t keep_residuals = 0;
  uint32_t padding = 0;
  uint32_t node_count = 0;
  uint32_t visibility_count = 0;
  uint32_t face_count = 0;
  uint32_t output_count = 0;
};

static_assert(sizeof(BoundedModelBlock) == 32);

}  // namespace

// Pipelines are made on first use and buffers grow on demand, so a caller that needs only the
// plain walk never pays for the other two. All of them belong to `device`.
struct GpuBsp::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* walk = nullptr;
  SDL_GPUComputePipeline* fused = nullptr;
  SDL_GPUComputePipeline* bounded = nullptr;
  GpuBufferView ordered;     // a face index per output slot
  GpuBufferView results;     // a GpuBspResult per tree
  GpuBufferView visibility;  // a flag per visibility record (fused and bounded passes)
  GpuBufferView points;      // ContinuousPoint records (bounded pass)
  GpuBufferView residuals;   // their residual records

  // A null device means nothing is held. Clearing it at the end makes a second call harmless,
  // which matters because the binding's callback and the explicit calls both arrive here. A buffer
  // added to Impl must join the list below.
  void release() {
    if (device == nullptr) return;
    release_compute_pipeline(device, walk);
    release_compute_pipeline(device, fused);
    release_compute_pipeline(device, bounded);
    for (GpuBufferView* view : {&ordered, &results, &visibility, &points, &residuals}) {
      release_buffer(device, *view);
    }
    device = nullptr;
  }

  // `slot` is a reference to the Impl member, so the pipeline made here is kept for later calls.
  // `device` must already be set, which bound() does.
  SDL_GPUComputePipeline* pipeline(SDL_GPUComputePipeline*& slot, const ComputeShaderBlobs& blobs,
                                   const char* name) {
    if (slot == nullptr) slot = make_compute_pipeline(device, blobs, name, kBspNoFormat);
    return slot;
  }

  // Takes the size as count times record size in 64 bits. The largest ordered list, 16777216 slots
  // of 4 bytes, needs 67108864 bytes. `what` names the buffer for the size check.
  void grow(GpuBufferView& view, uint64_t count, uint64_t record_bytes, const char* what) {
    grow_buffer(device, view, storage_binding_bytes(count, record_bytes, what), kBspBufferUsage);
  }
};

// The callback reaches the resources through impl_, which is declared before binding_ and so is
// built first and destroyed last.
GpuBsp::GpuBsp()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("GPU BSP unavailable");
}

GpuBsp::~GpuBsp() {
  impl_->release();
}

void GpuBsp::release_device() {
  binding_.release();
  impl_->release();
}

// Binds before storing the device, because a release triggered by the binding must free the old
// resources through the old device. Each enqueue calls this before touching a pipeline or buffer.
GpuBsp::Impl& GpuBsp::bound(SDL_GPUDevice* device) {
  binding_.bind(device);
  impl_->device = device;
  return *impl_;
}

GpuBspOutput GpuBsp::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                             SDL_GPUBuffer* nodes, SDL_GPUBuffer* visibility, SDL_GPUBuffer* faces,
                             SDL_GPUBuffer* trees, const GpuBspSettings& settings) {
  GpuBspOutput output;
  // Rejected here, before binding, so bad arguments neither disturb held resources nor record a
  // pass. Zero trees or zero output slots count as invalid rather than as an empty success.
  if (device == nullptr || command_buffer == nullptr || nodes == nullptr || visibility == nullptr ||
      faces == nullptr || trees == nullptr || settings.tree_count < 1 ||
      settings.tree_count > kGpuBspTreeLimit || settings.output_count < 1 ||
      settings.output_count > kGpuBspOutputLimit) {
    status_.set("Invalid GPU BSP input");
    return output;
  }
  status_.run([&] {
    Impl& impl = bound(device);
    // Compares against the handles held from earlier calls, so it must come before growing, which
    // can replace them. On a first call they are null and match no input. The held visibility
    // buffer is not tested, as this pass does not write it: flags from a fused call can be fed
    // back in.
    for (SDL_GPUBuffer* input : {nodes, visibility, faces, trees}) {
      if (input == impl.ordered.buffer || input == impl.results.buffer) {
        throw std::runtime_error("GPU BSP input aliases output");
      }
    }
    SDL_GPUComputePipeline* const walk = impl.pipeline(impl.walk, bsp_shader::blobs(), "bsp");
    impl.grow(impl.ordered, settings.output_count, 4, "GPU BSP ordered faces");
    impl.grow(impl.results, settings.tree_count, sizeof(GpuBspResult), "GPU BSP tree results");
    // One thread serves one tree, so 100 trees need four groups of 32. The order of the buffers in
    // both lists is the shader's binding order.
    record_buffer_pass(command_buffer, walk, {nodes, visibility, faces, trees},
                       {impl.ordered.buffer, impl.results.buffer}, &settings, sizeof(settings),
                       static_cast<uint32_t>(work_groups(settings.tree_count, kBspGroupSize)));

    // Reached only when recording succeeded; an exception above leaves both handles null. The
    // remaining three stay null on success too, since this walk produces none of them.
    output.ordered = impl.ordered.buffer;
    output.results = impl.results.buffer;
    status_.set("BSP painter order GPU resident");
    return true;
  });
  return output;
}

GpuBspOutput GpuBsp::enqueue_projected(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                       SDL_GPUBuffer* nodes, SDL_GPUBuffer* points,
                                       SDL_GPUBuffer* visibility_faces, SDL_GPUBuffer* faces,
                                       SDL_GPUBuffer* trees, const GpuBspSettings& settings,
                                       uint32_t point_count, bool continuous) {
  GpuBspOutput output;
  // Exactly one tree is required because its visibility test and walk share one work group. The
  // point count is a separate argument, as GpuBspSettings has no named field for it.
  if (device == nullptr || command_buffer == nullptr || nodes == nullptr || points == nullptr ||
      visibility_faces == nullptr || faces == nullptr || trees == nullptr ||
      settings.tree_count != 1 || settings.visibility_count < 1 ||
      settings.visibility_count > kGpuBspFusedVisibilityLimit || settings.output_count < 1 ||
      settings.output_count > kGpuBspOutputLimit || point_count < 1 ||
      point_count > kGpuBspPointLimit) {
    status_.set("Invalid single-model projected BSP input");
    return output;
  }
  status_.run([&] {
    Impl& impl = bound(device);
    // Visibility joins the tested outputs here because this pass writes the flags itself, so the
    // flag buffer of an earlier call cannot serve as an input.
    for (SDL_GPUBuffer* input : {nodes, points, visibility_faces, faces, trees}) {
      if (input == impl.ordered.buffer || input == impl.results.buffer ||
          input == impl.visibility.buffer) {
        throw std::runtime_error("Projected BSP input aliases output");
      }
    }
    SDL_GPUComputePipeline* const fused =
        impl.pipeline(impl.fused, bsp_visibility_shader::blobs(), "bsp_visibility");
    impl.grow(impl.ordered, settings.output_count, 4, "GPU BSP ordered faces");
    impl.grow(impl.results, 1, sizeof(GpuBspResult), "GPU BSP tree results");
    impl.grow(impl.visibility, settings.visibility_count, 4, "GPU BSP visibility flags");
    // Works on a copy so the caller's settings stay untouched. The three padding words are
    // overwritten, so whatever the caller left in them never reaches the shader.
    ProjectedBspBlock block{.walk = settings};
    block.walk.padding[0] = point_count;
    block.walk.padding[1] = continuous ? 1 : 0;
    block.walk.padding[2] = 0;
    // The flags are bound first among the outputs, ahead of the ordered faces and results, unlike
    // the order in GpuBspOutput.
    record_buffer_pass(command_buffer, fused, {nodes, points, visibility_faces, faces, trees},
                       {impl.visibility.buffer, impl.ordered.buffer, impl.results.buffer}, &block,
                       sizeof(block), 1);

    output.ordered = impl.ordered.buffer;
    output.results = impl.results.buffer;
    output.visibility = impl.visibility.buffer;
    status_.set("Visibility and BSP painter order fused GPU resident");
    return true;
  });
  return output;
}

GpuBspOutput GpuBsp::enqueue_continuous_model(SDL_GPUDevice* device,
                                              SDL_GPUCommandBuffer* command_buffer,
                                              SDL_GPUBuffer* vertices, SDL_GPUBuffer* poses,
                                              uint32_t pose_count, SDL_GPUBuffer* nodes,
                                              SDL_GPUBuffer* visibility_faces, SDL_GPUBuffer* faces,
                                              SDL_GPUBuffer* trees, const GpuBspSettings& settings,
                                              uint32_t vertex_count, bool keep_residuals) {
  GpuBspOutput output;
  // Vertices and visibility records are each capped at 128, since the whole model is handled by
  // one work group. The pose count only has to be non-zero.
  if (device == nullptr || command_buffer == nullptr || vertices == nullptr || poses == nullptr ||
      nodes == nullptr || visibility_faces == nullptr || faces == nullptr || trees == nullptr ||
      pose_count == 0 || settings.tree_count != 1 || settings.visibility_count < 1 ||
      settings.visibility_count > kGpuBspBoundedLimit || settings.output_count < 1 ||
      settings.output_count > kGpuBspOutputLimit || vertex_count < 1 ||
      vertex_count > kGpuBspBoundedLimit) {
    status_.set("Invalid bounded continuous model input");
    return output;
  }
  status_.run([&] {
    Impl& impl = bound(device);
    // All five held buffers are outputs of this pass, so each of the six inputs is tested against
    // each of them. Points from an earlier bounded call therefore cannot be passed back as
    // vertices.
    for (SDL_GPUBuffer* input : {vertices, poses, nodes, visibility_faces, faces, trees}) {
      for (const GpuBufferView* held :
           {&impl.ordered, &impl.results, &impl.visibility, &impl.points, &impl.residuals}) {
        if (input == held->buffer) {
          throw std::runtime_error("Bounded continuous model input aliases output");
        }
      }
    }
    SDL_GPUComputePipeline* const bounded =
        impl.pipeline(impl.bounded, small_model_shader::blobs(), "small_model");
    impl.grow(impl.ordered, settings.output_count, 4, "GPU BSP ordered faces");
    impl.grow(impl.results, 1, sizeof(GpuBspResult), "GPU BSP tree results");
    impl.grow(impl.visibility, settings.visibility_count, 4, "GPU BSP visibility flags");
    // Points and residuals take 32 bytes per vertex, so at the 128-vertex limit each needs 4096
    // bytes. Both are grown whatever `keep_residuals` says, because the pass binds both in either
    // mode.
    impl.grow(impl.points, vertex_count, 32, "Bounded model points");
    impl.grow(impl.residuals, vertex_count, 32, "Bounded model residuals");
    const BoundedModelBlock block{.count = vertex_count,
                                  .pose_count = pose_count,
                                  .keep_residuals = keep_residuals ? 2u : 1u,
                                  .node_count = settings.node_count,
                                  .visibility_count = settings.visibility_count,
                                  .face_count = settings.face_count,
                                  .output_count = settings.output_count};
    // Outputs follow the stages of the pass: projected points and residuals, then visibility
    // flags, then the walk's faces and results.
    record_buffer_pass(command_buffer, bounded,
                       {vertices, poses, nodes, visibility_faces, faces, trees},
                       {impl.points.buffer, impl.residuals.buffer, impl.visibility.buffer,
                        impl.ordered.buffer, impl.results.buffer},
                       &block, sizeof(block), 1);

    // Positional, so it must follow the member order of GpuBspOutput, which differs from the
    // binding order just above. Swapping two entries would still compile, as all are buffer
    // pointers.
    output = {impl.ordered.buffer, impl.results.buffer, impl.visibility.buffer, impl.points.buffer,
              impl.residuals.buffer};
    status_.set("Bounded projection, visibility and BSP painter GPU resident");
    return true;
  });
  return output;
}

}  // namespace zorvane::render
