/*
 * Lays a front raster over the scene so far with one compute dispatch and returns the scratch
 * buffers it wrote as the new output. Each merge is checked, given a pipeline, assigned a slot its
 * inputs do not use, and recorded into the caller's command buffer. Two slots let merges chain: an
 * output in slot 0 can be the back of the next merge, which writes slot 1, and the one after that
 * returns to slot 0. Outputs borrow the slot's buffers, so their contents last only until a later
 * merge reuses that slot.
 */
#include "render/gpu/scene/scene_merge.h"

#include <stdexcept>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "shaders/scene/scene_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kMergeNoShaderFormat = "GPU scene merge requires Vulkan, Metal or D3D12";
// Both usages are needed because a merge writes these buffers and the next one may bind them as
// its inputs.
constexpr SDL_GPUBufferUsageFlags kMergeScratchUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
constexpr std::array<const char*, SceneMerge::kPlaneCount> kMergePlaneNames{
    "Scene merge pixels", "Scene merge surfaces", "Scene merge depth", "Scene merge motion"};

}  // namespace

// Releasing goes through the stored device, which must therefore outlive this object.
SceneMerge::~SceneMerge() {
  release();
}

void SceneMerge::initialize(SDL_GPUDevice* device) {
  if (device != device_) {
    release();
    device_ = device;
  }
  // Tested apart from the device change, so a pipeline that failed to build is tried again on the
  // next call.
  if (pipeline_ == nullptr) {
    pipeline_ =
        make_compute_pipeline(device, scene_shader::blobs(), "scene_shader", kMergeNoShaderFormat);
  }
}

void SceneMerge::release() noexcept {
  if (device_ != nullptr) {
    for (Slot& slot : slots_) {
      for (GpuBufferView& buffer : slot.buffers) release_buffer(device_, buffer);
    }
    release_compute_pipeline(device_, pipeline_);
  }
  // The output generation is not reset, so numbers keep rising across devices.
  for (Slot& slot : slots_) slot = Slot{};
  pipeline_ = nullptr;
  device_ = nullptr;
}

void SceneMerge::begin_batch() {
  inside_batch_ = true;
  for (Slot& slot : slots_) slot.used_in_batch = false;
}

void SceneMerge::end_batch() {
  inside_batch_ = false;
}

void SceneMerge::allocate(size_t index, uint32_t count, bool surfaces, bool depth, bool motion) {
  Slot& slot = slots_.at(index);
  // Motion, depth, surfaces, pixels: every size is known good before the first buffer changes.
  constexpr std::array<Plane, kPlaneCount> kOrder{kMotion, kDepth, kSurfaces, kPixels};
  // Indexed by Plane, not by kOrder. An unwanted plane still gets one element, because the
  // dispatch binds all four planes as written buffers.
  const std::array<bool, kPlaneCount> wanted{true, surfaces, depth, motion};
  std::array<uint32_t, kPlaneCount> bytes{};
  for (const Plane plane : kOrder) {
    bytes[plane] = storage_binding_bytes(wanted[plane] ? count : 1, kElementBytes[plane],
                                         kMergePlaneNames[plane]);
  }
  for (const Plane plane : kOrder) {
    grow_buffer(device_, slot.buffers[plane], bytes[plane], kMergeScratchUsage);
  }
}

size_t SceneMerge::free_slot(const SceneMergeRequest& request) const {
  // A slot is taken as soon as one of its planes is an input, even if its pixels are not.
  const auto aliased = [&](const Slot& slot) {
    if (!slot.buffers[kPixels]) return false;
    for (const GpuBufferView& buffer : slot.buffers) {
      if (scene_merge_reads(request, buffer.buffer)) return true;
    }
    return false;
  };
  if (!aliased(slots_[0])) return 0;
  if (aliased(slots_[1]))
    throw std::runtime_error("GPU scene merge has no non-aliased scratch slot");
  return 1;
}

GpuRasterOutput SceneMerge::enqueue(const SceneMergeRequest& request) {
  const SceneMergeShape shape = check_scene_merge(request);
  initialize(request.front.device);
  // The slot is chosen before it is grown, since growing may replace buffers that an input still
  // refers to.
  const size_t index = free_slot(request);
  allocate(index, shape.elements, shape.surfaces, shape.depth, shape.motion);
  // The same layout goes into the settings and the dispatch: the block's row stride is 64 *
  // layout.x, so 100 groups across give 6400.
  const DispatchLayout layout = dispatch_layout(work_groups(shape.elements, kSceneMergeGroupSize));
  Slot& target = slots_[index];
  // If a batch writes slots 0, 1 and 0, the first two writes cycle and the third does not. Outside
  // a batch every merge cycles.
  const bool cycle = !(inside_batch_ && target.used_in_batch);
  record(request, scene_merge_settings(request, shape, layout), layout, target, cycle);
  if (inside_batch_) target.used_in_batch = true;

  GpuRasterOutput output;
  output.device = request.front.device;
  output.pixels = target.buffers[kPixels].buffer;
  // Planes not carried are reported as null although their one-element buffers exist, so a later
  // merge does not count them as present.
  output.surfaces = shape.surfaces ? target.buffers[kSurfaces].buffer : nullptr;
  output.geometry_depth = shape.depth ? target.buffers[kDepth].buffer : nullptr;
  output.motion = shape.motion ? target.buffers[kMotion].buffer : nullptr;
  output.width = shape.width;
  output.height = shape.height;
  output.generation = ++generation_;
  return output;
}

void SceneMerge::record(const SceneMergeRequest& request, const SceneMergeSettings& settings,
                        DispatchLayout layout, const Slot& target, bool cycle) {
  std::array<SDL_GPUStorageBufferReadWriteBinding, kPlaneCount> written{};
  for (size_t plane = 0; plane < kPlaneCount; ++plane) {
    written[plane].buffer = target.buffers[plane].buffer;
    written[plane].cycle = cycle;
  }
  // An absent input is bound as the front's pixels, which the shader then never reads.
  const GpuRasterOutput& front = request.front;
  const GpuRasterOutput* back = request.back;
  const auto or_front = [&](SDL_GPUBuffer* buffer) {
    return buffer != nullptr ? buffer : front.pixels;
  };
  // The order is that of the shader's read bindings, each front buffer followed by its back
  // counterpart only from depth onwards.
  const std::array<SDL_GPUBuffer*, 8> read{
      front.pixels,
      or_front(front.surfaces),
      back != nullptr ? back->pixels : front.pixels,
      or_front(back != nullptr ? back->surfaces : nullptr),
      or_front(front.geometry_depth),
      or_front(back != nullptr ? back->geometry_depth : nullptr),
      or_front(front.motion),
      or_front(back != nullptr ? back->motion : nullptr),
  };

  SDL_GPUCommandBuffer* commands = request.command_buffer;
  SDL_GPUComputePass* pass = scene_counters::begin_compute_pass(
      commands, nullptr, 0, written.data(), static_cast<uint32_t>(written.size()));
  require(pass != nullptr);
  SDL_BindGPUComputePipeline(pass, pipeline_);
  SDL_BindGPUComputeStorageBuffers(pass, 0, read.data(), static_cast<uint32_t>(read.size()));
  SDL_PushGPUComputeUniformData(commands, 0, &settings, sizeof settings);
  SDL_DispatchGPUCompute(pass, layout.x, layout.y, 1);
  SDL_EndGPUComputePass(pass);
  scene_counters::add(scene_counters::Counter::kFullFrameDispatches, 1);
}

}  // namespace zorvane::render
