/*
 * Manages the device, pipelines, buffers and fences behind the GPU rasteriser, and brings its
 * results back to the CPU. The newest submission's fence is held in `pending` and older ones in
 * `retained`; a caller must empty `pending` through retire_submission() or finish() before
 * submit() stores another. Readback follows a fixed path: record the copies, submit, wait for the
 * fence, then map and unpack. Slot buffers grow on demand and the bin pipeline is built when first
 * needed, so initialize() has to come before either. Failures in creating the device or pipelines,
 * or in submitting, surface as RasterDeviceFailure.
 */
#include "render/gpu/geometry/raster_impl.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/raster_limits.h"
#include "render/gpu/geometry/raster_words.h"
#include "shaders/geometry/raster_bins_shader.h"
#include "shaders/geometry/raster_shader.h"

namespace zorvane::render {

namespace {

// The raster pipelines take SPIR-V, then Metal source, then DXIL.
constexpr std::array<SDL_GPUShaderFormat, 3> kRasterFormats{
    SDL_GPU_SHADERFORMAT_SPIRV, SDL_GPU_SHADERFORMAT_MSL, SDL_GPU_SHADERFORMAT_DXIL};
constexpr const char* kNoRasterFormat = "Native raster requires Vulkan, Metal or D3D12";

constexpr SDL_GPUBufferUsageFlags kReadWrite =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;

// Shaders only read the commands and texels. The bin slots need both usages, because the bin
// stages write them and the raster pass reads them.
SDL_GPUBufferUsageFlags slot_usage(RasterSlot slot) {
  const bool read_only = slot == RasterSlot::kCommands || slot == RasterSlot::kTexels;
  return read_only ? SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ : kReadWrite;
}

// Offers all three shader formats and leaves the choice of backend to SDL. The result may be null,
// which initialize() checks.
SDL_GPUDevice* create_own_device() {
  const SDL_PropertiesID properties = SDL_CreateProperties();
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_MSL_BOOLEAN, true);
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_DXIL_BOOLEAN, true);
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, false);
  // Hardware acceleration is required on Vulkan unless the environment variable is set, which lets
  // tests run on a software device.
  SDL_SetBooleanProperty(properties, "SDL.gpu.device.create.vulkan.requirehardwareacceleration",
                         std::getenv("ZORVANE_TEST_SOFTWARE_GPU") == nullptr);
  SDL_GPUDevice* device = SDL_CreateGPUDeviceWithProperties(properties);
  SDL_DestroyProperties(properties);
  return device;
}

// Waits for and releases `fences`; a failed wait throws with SDL's error text.
void wait_and_release(SDL_GPUDevice* device, std::vector<SDL_GPUFence*>& fences) {
  if (fences.empty()) return;
  const bool waited =
      SDL_WaitForGPUFences(device, true, fences.data(), static_cast<uint32_t>(fences.size()));
  // Released before the result is checked, so a failed wait does not leak the fences or leave them
  // in the list.
  for (SDL_GPUFence* fence : fences) SDL_ReleaseGPUFence(device, fence);
  fences.clear();
  require(waited);
}

}  // namespace

// Waits for all submitted work before releasing what it uses, and destroys the device last, and
// only if it was created here.
GpuRaster::Impl::~Impl() {
  if (device == nullptr) return;
  if (pending != nullptr) retained.insert(retained.begin(), pending);
  pending = nullptr;
  if (!retained.empty()) {
    const auto count = static_cast<uint32_t>(retained.size());
    bool waited = false;
    try {
      waited = wait_gpu_retirement(device, true, retained.data(), count);
    } catch (...) {
      // An exception must not leave a destructor, so it is treated as a failed wait and the plain
      // SDL wait below takes over.
      waited = false;
    }
    if (!waited) SDL_WaitForGPUFences(device, true, retained.data(), count);
    for (SDL_GPUFence* fence : retained) SDL_ReleaseGPUFence(device, fence);
  }
  for (GpuBufferView& view : slots) release_buffer(device, view);
  for (GpuBufferView* view : {&bounds, &indirect, &dummy_surfaces, &dummy_depth}) {
    release_buffer(device, *view);
  }
  release_transfer(device, upload, upload_capacity);
  release_transfer(device, download_buffer, download_capacity);
  for (SDL_GPUComputePipeline* pipeline : {raster, bins}) {
    if (pipeline != nullptr) SDL_ReleaseGPUComputePipeline(device, pipeline);
  }
  if (owns_device) SDL_DestroyGPUDevice(device);
}

// Can be called repeatedly: each step runs only while its result is missing. Once a device is set,
// a different `given` is ignored, and a failed pipeline can be retried on the same device.
void GpuRaster::Impl::initialize(SDL_GPUDevice* given, bool gpu_bins) {
  try {
    if (device == nullptr) {
      device = given != nullptr ? given : create_own_device();
      require(device != nullptr);
      owns_device = given == nullptr;
    }
    if (raster == nullptr) {
      raster = make_compute_pipeline(device, raster_shader::blobs(), "raster", kNoRasterFormat,
                                     kRasterFormats);
      status.set(std::string("GPU native scanlines: ") + SDL_GetGPUDeviceDriver(device));
    }
  } catch (const std::exception& error) {
    throw RasterDeviceFailure(error.what());
  }
  // Outside the try block because require_bins_pipeline() already converts its own errors.
  if (gpu_bins || std::getenv("ZORVANE_TEST_GPU_BINS") != nullptr) require_bins_pipeline();
}

void GpuRaster::Impl::require_bins_pipeline() {
  if (bins != nullptr) return;
  try {
    bins = make_compute_pipeline(device, raster_bins_shader::blobs(), "raster_bins",
                                 kNoRasterFormat, kRasterFormats);
  } catch (const std::exception& error) {
    throw RasterDeviceFailure(error.what());
  }
}

// Makes the slot's buffer at least this large, using the same rounding as the upload parts so that
// padded copies fit. Callers should fetch the handle again afterwards, as growing can replace it.
SDL_GPUBuffer* GpuRaster::Impl::buffer(RasterSlot which, uint64_t bytes) {
  const uint64_t rounded = std::max<uint64_t>((bytes + 3) / 4 * 4, 16);
  // Checked after rounding, which can itself cross the limit: 4,294,967,293 bytes round up to
  // 4,294,967,296.
  if (rounded > UINT32_MAX) throw std::runtime_error("Native raster upload too large");
  GpuBufferView& view = slots[static_cast<size_t>(which)];
  grow_buffer(device, view, static_cast<uint32_t>(rounded), slot_usage(which));
  return view.buffer;
}

// Overwrites `pending`, so an unretired fence there would be lost.
void GpuRaster::Impl::submit(OwnedCommandBuffer& commands) {
  try {
    pending = commands.submit_with_fence();
  } catch (const std::exception& error) {
    throw RasterDeviceFailure(error.what());
  }
}

// Makes room for a new submission without waiting for all the old ones, and so bounds how far the
// CPU can run ahead.
void GpuRaster::Impl::retire_submission() {
  if (pending != nullptr) retained.push_back(pending);
  pending = nullptr;
  // With two fences retained, a third pushes the count to 3 and blocks on the oldest. The fence
  // leaves the list before the wait, so a failure cannot cause it to be released twice.
  while (retained.size() > 2) {
    SDL_GPUFence* oldest = retained.front();
    retained.erase(retained.begin());
    const bool waited = SDL_WaitForGPUFences(device, true, &oldest, 1);
    SDL_ReleaseGPUFence(device, oldest);
    require(waited);
  }
  // Collects finished fences without blocking, oldest first, and stops at the first one still
  // running.
  while (!retained.empty() && SDL_QueryGPUFence(device, retained.front())) {
    SDL_ReleaseGPUFence(device, retained.front());
    retained.erase(retained.begin());
  }
}

// Waits for everything submitted. `pending` is cleared before its wait, so it is not left pointing
// at a released fence if that wait throws.
void GpuRaster::Impl::finish() {
  if (pending != nullptr) {
    std::vector<SDL_GPUFence*> one{pending};
    pending = nullptr;
    wait_and_release(device, one);
  }
  wait_and_release(device, retained);
}

// Returns an empty output unless the last render was submitted here and succeeded.
GpuRasterOutput GpuRaster::Impl::resident() const {
  if (!is_resident || slot(RasterSlot::kPixels) == nullptr) return {};
  return command_output();
}

// The surface slot has a buffer even when none were asked for, so `surfaces_kept` decides whether
// it is exposed.
GpuRasterOutput GpuRaster::Impl::command_output() const {
  return {.device = device,
          .pixels = slot(RasterSlot::kPixels),
          .surfaces = surfaces_kept ? slot(RasterSlot::kSurfaces) : nullptr,
          .width = output_width,
          .height = output_height,
          .generation = counter};
}

// Runs one stage as its own compute pass, with the stage number placed in a copy of the settings.
// A group count of 0 takes the counts from the `indirect` buffer at the given offset.
void GpuRaster::Impl::bin_stage(SDL_GPUCommandBuffer* commands, BinStage stage,
                                const RasterBinSettings& settings, SDL_GPUBuffer* read,
                                SDL_GPUBuffer* rows, SDL_GPUBuffer* indices, uint64_t groups,
                                uint32_t indirect_offset) {
  RasterBinSettings staged = settings;
  staged.stage = static_cast<uint32_t>(stage);
  // Not cycled, since each stage needs the contents the previous one left in these buffers.
  const std::array<SDL_GPUStorageBufferReadWriteBinding, 2> written{written_buffer(rows, false),
                                                                    written_buffer(indices, false)};
  SDL_GPUComputePass* pass =
      scene_counters::begin_compute_pass(commands, nullptr, 0, written.data(), 2);
  require(pass != nullptr);
  SDL_BindGPUComputePipeline(pass, bins);
  SDL_BindGPUComputeStorageBuffers(pass, 0, &read, 1);
  SDL_PushGPUComputeUniformData(commands, 0, &staged, sizeof(staged));
  if (groups == 0) {
    SDL_DispatchGPUComputeIndirect(pass, indirect.buffer, indirect_offset);
  } else {
    // More groups than one dimension holds (8 threads a command, one a bin) come in rows.
    const DispatchLayout layout = dispatch_layout(groups);
    SDL_DispatchGPUCompute(pass, layout.x, layout.y, 1);
  }
  SDL_EndGPUComputePass(pass);
}

// Only records the copies; the data is there once the commands have been submitted and finish()
// has returned. Pixel words come first and surface samples directly after, the layout unpack()
// expects.
void GpuRaster::Impl::download(SDL_GPUCommandBuffer* commands, bool with_surfaces) {
  SDL_GPUBuffer* pixels = slot(RasterSlot::kPixels);
  SDL_GPUBuffer* surfaces = slot(RasterSlot::kSurfaces);
  if (pixels == nullptr || (with_surfaces && surfaces == nullptr)) {
    throw std::runtime_error("Native raster readback source is missing");
  }
  const uint64_t count = uint64_t{output_width} * output_height;
  const auto pixel_bytes = static_cast<uint32_t>(count * kPixelWordBytes);
  const auto surface_bytes = static_cast<uint32_t>(with_surfaces ? count * kSurfaceSampleBytes : 0);
  transfer(device, download_buffer, download_capacity, pixel_bytes + surface_bytes,
           SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  require(copy != nullptr);
  const SDL_GPUBufferRegion pixel_region{pixels, 0, pixel_bytes};
  const SDL_GPUTransferBufferLocation pixel_target{download_buffer, 0};
  SDL_DownloadFromGPUBuffer(copy, &pixel_region, &pixel_target);
  if (with_surfaces) {
    const SDL_GPUBufferRegion surface_region{surfaces, 0, surface_bytes};
    // At 320 x 224 there are 71,680 four-byte words, so the samples start at byte 286,720.
    const SDL_GPUTransferBufferLocation surface_target{download_buffer, pixel_bytes};
    SDL_DownloadFromGPUBuffer(copy, &surface_region, &surface_target);
  }
  SDL_EndGPUCopyPass(copy);
}

// Fetches a resident result later, in a submission of its own. Sizes must match exactly, and
// surfaces can be had only if the render kept them.
void GpuRaster::Impl::readback(Framebuffer& target, SurfaceBuffer* surfaces) {
  const bool compatible = is_resident && device != nullptr &&
                          slot(RasterSlot::kPixels) != nullptr &&
                          (surfaces == nullptr || surfaces_kept) && target.width == output_width &&
                          target.height == output_height &&
                          (surfaces == nullptr ||
                           (surfaces->width == output_width && surfaces->height == output_height));
  if (!compatible) throw std::runtime_error("Incompatible native raster readback");
  // Empties `pending` so that the submit below can use it.
  finish();
  OwnedCommandBuffer commands(device);
  download(commands.get(), surfaces != nullptr);
  submit(commands);
  finish();
  unpack(target, surfaces);
}

void GpuRaster::Impl::unpack(Framebuffer& target, SurfaceBuffer* surfaces) {
  // Mapped without cycling, because cycling could swap in other storage and lose the downloaded
  // data.
  const auto* mapped =
      static_cast<const uint8_t*>(SDL_MapGPUTransferBuffer(device, download_buffer, false));
  require(mapped != nullptr);
  const size_t count = size_t{output_width} * output_height;
  // The download buffer holds the pixel words, then (with surfaces) four floats a pixel; both
  // are 4-byte aligned in the mapping.
  const std::span<const uint32_t> words(reinterpret_cast<const uint32_t*>(mapped), count);
  // Without surfaces the span has length 0, so the address past the pixel words is not read.
  const std::span<const float> samples(
      reinterpret_cast<const float*>(mapped + count * kPixelWordBytes),
      surfaces != nullptr ? count * 4 : 0);
  unpack_raster_words(words, samples, target, surfaces);
  SDL_UnmapGPUTransferBuffer(device, download_buffer);
}

}  // namespace zorvane::render
