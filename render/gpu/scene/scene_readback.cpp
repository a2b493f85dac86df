/*
 * Copies a rendered scene from GPU buffers into CPU planes in one blocking call. read_back_scene
 * sizes a single download buffer, records the copies, submits them, waits on the fence, maps the
 * buffer and passes the mapped memory to unpack_scene_words. The words come first in that buffer
 * and the optional surface samples follow directly. ReadbackObjects holds each SDL object as soon
 * as it is made, so a throw at any step still cleans up.
 */
#include "render/gpu/scene/scene_readback.h"

#include <stdexcept>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/geometry/raster_words.h"

namespace zorvane::render {

namespace {

constexpr uint64_t kReadbackWordBytes = 4;
constexpr uint64_t kReadbackSampleBytes = 16;

// The download's SDL objects, released on every path.
struct ReadbackObjects {
  SDL_GPUDevice* device;
  SDL_GPUTransferBuffer* transfer = nullptr;
  SDL_GPUCommandBuffer* commands = nullptr;  // until submitted
  SDL_GPUFence* fence = nullptr;
  bool mapped = false;

  // Unmapping has to come before the transfer buffer goes. A command buffer is still held here
  // only when a step before submission threw, so cancelling applies to recorded but unsubmitted
  // work.
  ~ReadbackObjects() {
    if (mapped) SDL_UnmapGPUTransferBuffer(device, transfer);
    if (commands != nullptr) SDL_CancelGPUCommandBuffer(commands);
    if (fence != nullptr) SDL_ReleaseGPUFence(device, fence);
    if (transfer != nullptr) SDL_ReleaseGPUTransferBuffer(device, transfer);
  }
};

}  // namespace

// A null `surfaces` passes, and an output without surface samples is not refused: read_back_scene
// then only resets the caller's surface buffer.
bool scene_readback_fits(const GpuRasterOutput& output, const Framebuffer& target,
                         const SurfaceBuffer* surfaces) {
  if (output.device == nullptr || output.pixels == nullptr || output.width == 0 ||
      output.height == 0) {
    return false;
  }
  if (target.width != output.width || target.height != output.height) return false;
  return surfaces == nullptr ||
         (surfaces->width == output.width && surfaces->height == output.height);
}

void unpack_scene_words(std::span<const uint32_t> words, std::span<const float> samples,
                        Framebuffer& target, SurfaceBuffer* surfaces) {
  // Written straight into the planes, never through set_stored: a target that still has its
  // frame's recorder attached would record the drawn pixels as commands instead of showing them.
  unpack_raster_words(words, samples, target, surfaces);
  // Marks use the word index directly, so `words` must not be longer than the coverage plane. Only
  // drawn pixels are written here; the others keep what begin_write_coverage left.
  if (!target.coverage_enabled) return;
  target.begin_write_coverage();
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] & raster_word::kDrawn) != 0) target.coverage[i] = 1;
  }
}

void read_back_scene(SDL_GPUDevice* device, const GpuRasterOutput& output, Framebuffer& target,
                     SurfaceBuffer* surfaces) {
  const bool with_surfaces = surfaces != nullptr && output.surfaces != nullptr;
  // Widened before multiplying, so large dimensions cannot wrap in 32 bits. For 1920x1080 this
  // gives 2,073,600 pixels: 8,294,400 bytes of words plus 33,177,600 of samples, 41,472,000 in
  // all.
  const uint64_t count = uint64_t{output.width} * output.height;
  const uint64_t word_bytes = count * kReadbackWordBytes;
  const uint64_t bytes = word_bytes + (with_surfaces ? count * kReadbackSampleBytes : 0);
  // SDL takes buffer sizes and offsets as 32-bit values. Checking the total here keeps every
  // narrowing cast below lossless, since each part is no larger than the total.
  if (bytes > UINT32_MAX) throw std::runtime_error("GPU scene readback exceeds buffer limit");

  ReadbackObjects objects{device};
  const SDL_GPUTransferBufferCreateInfo info{.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD,
                                             .size = static_cast<uint32_t>(bytes),
                                             .props = 0};
  objects.transfer = SDL_CreateGPUTransferBuffer(device, &info);
  require(objects.transfer != nullptr);
  objects.commands = SDL_AcquireGPUCommandBuffer(device);
  require(objects.commands != nullptr);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(objects.commands);
  require(copy != nullptr);
  const SDL_GPUBufferRegion word_region{output.pixels, 0, static_cast<uint32_t>(word_bytes)};
  const SDL_GPUTransferBufferLocation word_target{objects.transfer, 0};
  SDL_DownloadFromGPUBuffer(copy, &word_region, &word_target);
  if (with_surfaces) {
    const SDL_GPUBufferRegion sample_region{output.surfaces, 0,
                                            static_cast<uint32_t>(count * kReadbackSampleBytes)};
    // Samples start where the words end, the same offset the decoding below adds to the mapped
    // pointer; change both together.
    const SDL_GPUTransferBufferLocation sample_target{objects.transfer,
                                                      static_cast<uint32_t>(word_bytes)};
    SDL_DownloadFromGPUBuffer(copy, &sample_region, &sample_target);
  }
  SDL_EndGPUCopyPass(copy);
  SDL_GPUCommandBuffer* commands = objects.commands;
  // Cleared before the submit call because submission consumes the command buffer even when it
  // fails, and the destructor would otherwise cancel it.
  objects.commands = nullptr;  // submitted or lost: never cancelled after this
  objects.fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  require(objects.fence != nullptr);
  // The mapping holds the downloaded data only once the copy has finished on the GPU, so the wait
  // must precede the map.
  require(SDL_WaitForGPUFences(device, true, &objects.fence, 1));

  const auto* mapped =
      static_cast<const uint8_t*>(SDL_MapGPUTransferBuffer(device, objects.transfer, false));
  require(mapped != nullptr);
  objects.mapped = true;
  // Words, then four floats a pixel; both 4-byte aligned in the mapping.
  const std::span<const uint32_t> words(reinterpret_cast<const uint32_t*>(mapped), count);
  const std::span<const float> samples(reinterpret_cast<const float*>(mapped + word_bytes),
                                       with_surfaces ? count * 4 : 0);
  // A surface buffer without downloaded samples is still reset.
  if (surfaces != nullptr && !with_surfaces) surfaces->clear_dirty();
  // Both spans point into the mapping, which ends when `objects` is destroyed, so decoding has to
  // be complete before this function returns.
  unpack_scene_words(words, samples, target, with_surfaces ? surfaces : nullptr);
}

}  // namespace zorvane::render
