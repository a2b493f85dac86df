/*
 * Creates, grows, waits for and frees what a compositor holds on one device. initialize binds the
 * device and builds either one unified compute pipeline or a pixel and edge pair. Teardown, from
 * the destructor or a failed initialize, goes through the binding, whose callback is
 * release_objects. Submissions are tracked by their fences: retire thins out the older ones in
 * in_flight, and finish also drains last_fence. invalidate drops the flags by which later calls
 * judge the output, the shared CPU layer and the remembered palette usable.
 */
#include "render/gpu/scene/composite_impl.h"

#include <stdexcept>
#include <string>

#include "diagnostics/trace.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/gpu_textures.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/scene/composite_traces.h"
#include "shaders/scene/composite_edge_shader.h"
#include "shaders/scene/composite_pixel_shader.h"
#include "shaders/scene/composite_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kNoShaderFormat = "GPU composition requires Vulkan, Metal or D3D12";
// SPIR-V, then Metal source, then DXIL.
constexpr std::array<SDL_GPUShaderFormat, 3> kCompositeFormatOrder{
    SDL_GPU_SHADERFORMAT_SPIRV, SDL_GPU_SHADERFORMAT_MSL, SDL_GPU_SHADERFORMAT_DXIL};

SDL_GPUTexture* make_texture(SDL_GPUDevice* device, uint32_t width, uint32_t height,
                             SDL_GPUTextureUsageFlags usage) {
  SDL_GPUTexture* texture =
      create_2d_texture(device, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, usage, width, height);
  require(texture != nullptr);
  return texture;
}

// A wait that must not throw: the responsive one, else a plain one.
void wait_quietly(SDL_GPUDevice* device, SDL_GPUFence* fence) noexcept {
  bool waited = false;
  try {
    waited = wait_gpu_retirement(device, true, &fence, 1);
  } catch (...) {
    waited = false;
  }
  // Reached when the first wait threw or reported failure. The result is ignored, since
  // release_objects releases the fence next either way.
  if (!waited) SDL_WaitForGPUFences(device, true, &fence, 1);
}

}  // namespace

GpuComposite::Impl::Impl() {
  status.set("GPU composition not initialized");
}

GpuComposite::Impl::~Impl() {
  // Released in the body, while every member is still alive, because the callback works on the
  // slots, pipelines and fences.
  binding.release();
}

void GpuComposite::Impl::initialize(SDL_GPUDevice* given) {
  binding.bind(given);
  try {
    if (composite_switches::kTestUnifiedPipeline.on()) {
      pixel_pipeline = make_compute_pipeline(given, composite_shader::blobs(), "composite_shader",
                                             kNoShaderFormat, kCompositeFormatOrder);
      split = false;
    } else {
      pixel_pipeline =
          make_compute_pipeline(given, composite_pixel_shader::blobs(), "composite_pixel_shader",
                                kNoShaderFormat, kCompositeFormatOrder);
      edge_pipeline =
          make_compute_pipeline(given, composite_edge_shader::blobs(), "composite_edge_shader",
                                kNoShaderFormat, kCompositeFormatOrder);
      split = true;
    }
    // Thrown once the pipelines exist, so the injected failure takes the release path with objects
    // already made.
    if (composite_switches::kTestFailInitialize.on())
      throw std::runtime_error("Injected compositor initialization failure");
    placeholder_texture = make_texture(given, 1, 1, SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ);
    ready_status = std::string("GPU composition: ") + SDL_GetGPUDeviceDriver(given);
    status.set(ready_status);
  } catch (...) {
    binding.release();  // what was made goes, and the device is forgotten
    throw;
  }
}

// The shareable flag falls with the output, so check_shareable in another compositor refuses this
// one's layer and palette.
void GpuComposite::Impl::invalidate() {
  output_valid = false;
  shared.shareable = false;
  palette_valid = false;
  cpu_layer.invalidate();
}

// With four fences and a limit of 2, the two oldest are waited for even if unfinished. From then
// on a fence is taken only if it has already signalled, and the first one that has not ends the
// loop.
void GpuComposite::Impl::retire(size_t limit) {
  while (!in_flight.empty()) {
    SDL_GPUFence* oldest = in_flight.front();
    if (in_flight.size() <= limit && !SDL_QueryGPUFence(device(), oldest)) return;
    require(SDL_WaitForGPUFences(device(), true, &oldest, 1));
    SDL_ReleaseGPUFence(device(), oldest);
    in_flight.pop_front();
  }
}

// last_fence is cleared only after its wait was accepted. retire(0) never takes its early return,
// because its loop runs only while at least one fence is queued.
void GpuComposite::Impl::finish() {
  if (last_fence != nullptr) {
    require(SDL_WaitForGPUFences(device(), true, &last_fence, 1));
    SDL_ReleaseGPUFence(device(), last_fence);
    last_fence = nullptr;
  }
  retire(0);
}

void GpuComposite::Impl::release_objects(SDL_GPUDevice* bound) noexcept {
  // Pushed to the back to keep in_flight oldest first, so one loop waits for every submission
  // before the buffers, textures and pipelines are released.
  if (last_fence != nullptr) in_flight.push_back(last_fence);
  last_fence = nullptr;
  for (SDL_GPUFence* fence : in_flight) {
    wait_quietly(bound, fence);
    SDL_ReleaseGPUFence(bound, fence);
  }
  in_flight.clear();
  release_texture(bound, output_texture);
  release_texture(bound, placeholder_texture);
  for (GpuBufferView& slot : slots) release_buffer(bound, slot);
  release_transfer(bound, upload, upload_capacity);
  release_transfer(bound, download, download_capacity);
  release_compute_pipeline(bound, pixel_pipeline);
  release_compute_pipeline(bound, edge_pipeline);
  output_width = 0;
  output_height = 0;
  scene_has_depth = false;
  scene_has_motion = false;
  invalidate();
}

bool GpuComposite::Impl::grow(Slot slot, uint32_t bytes, SDL_GPUBufferUsageFlags usage) {
  // Comparing handles also reports the first allocation, from null, as a new buffer.
  SDL_GPUBuffer* const before = slots[slot].buffer;
  grow_buffer(device(), slots[slot], bytes, usage);
  return slots[slot].buffer != before;
}

// The other compositor must be on the same device, since a GPU buffer belongs to the device that
// made it, and it must hold a valid composition of its own.
void GpuComposite::Impl::check_shareable(const Impl& other) const {
  if (&other == this || other.device() != device() || !other.output_valid ||
      !other.shared.shareable || other.slots[kCpuWords].buffer == nullptr ||
      other.slots[kPalette].buffer == nullptr) {
    throw std::runtime_error("Shared CPU composition inputs are not available");
  }
}

void GpuComposite::Impl::prepare_output_texture(uint32_t width, uint32_t height) {
  if (output_texture != nullptr && width == output_width && height == output_height) return;
  release_texture(device(), output_texture);
  output_texture =
      make_texture(device(), width, height,
                   SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_READ |
                       SDL_GPU_TEXTUREUSAGE_COMPUTE_STORAGE_WRITE);
  output_width = width;
  output_height = height;
}

void GpuComposite::Impl::report_once() {
  // Each flag is set only when its line is written, so a switch turned on later still gets its one
  // report.
  if (ordered_queue && !ordered_submission_reported &&
      (diagnostics::kTraceGpu.on() || composite_switches::kTestStereoResult.on())) {
    diagnostics::write_line("composite-ordered-queue: submitted");
    ordered_submission_reported = true;
  }
  if (!pipeline_form_reported && composite_switches::kTestCompositeResult.on()) {
    diagnostics::write_line(std::string("composite-pipelines: ") + (split ? "split" : "unified"));
    pipeline_form_reported = true;
  }
}

}  // namespace zorvane::render
