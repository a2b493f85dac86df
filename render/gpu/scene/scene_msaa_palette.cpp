/*
 * Uploads a colour palette and resolves retained MSAA samples through it. The upload and the
 * resolve are recorded in that order on one command buffer, so the resolve reads the new colours.
 * The resulting texture is published to the scene only after the submission has returned a fence.
 */
#include "render/gpu/scene/scene_msaa_palette.h"

#include <cstring>
#include <stdexcept>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/geometry/gpu_msaa.h"

namespace zorvane::render {

// 256 entries of 4 bytes make 1024; a larger entry type would let a full palette overrun the
// mapped buffer.
static_assert(SceneMsaaPalette::kBytes == kMsaaPaletteEntries * sizeof(Rgba8));

SDL_GPUBuffer* SceneMsaaPalette::upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                                        std::span<const Rgba8> palette) {
  if (palette.empty() || palette.size() > kMsaaPaletteEntries) {
    throw std::runtime_error("Invalid MSAA palette");
  }
  // Each buffer has its own null check, so if the second creation fails, the next call keeps the
  // first and retries only the missing one.
  if (buffer_ == nullptr) {
    const SDL_GPUBufferCreateInfo info{
        .usage = SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, .size = kBytes, .props = 0};
    buffer_ = SDL_CreateGPUBuffer(device, &info);
    require(buffer_ != nullptr);
  }
  if (transfer_ == nullptr) {
    const SDL_GPUTransferBufferCreateInfo info{
        .usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, .size = kBytes, .props = 0};
    transfer_ = SDL_CreateGPUTransferBuffer(device, &info);
    require(transfer_ != nullptr);
  }
  // Cycling: an earlier frame's upload may still be reading the previous contents.
  auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, transfer_, true));
  require(mapped != nullptr);
  // A cycled mapping has undefined contents, so the tail is cleared: 16 colours fill 64 bytes and
  // leave 960 zero.
  std::memset(mapped, 0, kBytes);
  std::memcpy(mapped, palette.data(), palette.size_bytes());
  SDL_UnmapGPUTransferBuffer(device, transfer_);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  require(copy != nullptr);
  const SDL_GPUTransferBufferLocation source{transfer_, 0};
  const SDL_GPUBufferRegion target{buffer_, 0, kBytes};
  // The target is cycled as well, so work already submitted keeps the palette it was recorded
  // with.
  SDL_UploadToGPUBuffer(copy, &source, &target, true);
  SDL_EndGPUCopyPass(copy);
  return buffer_;
}

void SceneMsaaPalette::release(SDL_GPUDevice* device) {
  if (buffer_ != nullptr) SDL_ReleaseGPUBuffer(device, buffer_);
  if (transfer_ != nullptr) SDL_ReleaseGPUTransferBuffer(device, transfer_);
  // Null handles make a second release do nothing and let a later upload create the buffers again.
  buffer_ = nullptr;
  transfer_ = nullptr;
}

bool resolve_msaa_palette(const SceneMsaaResolve& scene, std::span<const Rgba8> palette,
                          GpuStatus& status) {
  SDL_GPUCommandBuffer* commands = nullptr;
  const bool resolved = status.run([&] {
    if (scene.resident->pixels == nullptr || *scene.msaa_output == nullptr) {
      throw std::runtime_error("No resident MSAA scene to resolve");
    }
    scene.submissions->retire(scene.device, scene.retired);
    commands = SDL_AcquireGPUCommandBuffer(scene.device);
    require(commands != nullptr);
    SDL_GPUBuffer* buffer = scene.palette->upload(scene.device, commands, palette);
    SDL_GPUTexture* texture = scene.msaa->resolve_scene(commands, buffer);
    if (texture == nullptr) throw std::runtime_error(scene.msaa->status());
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    commands = nullptr;  // submitted or lost: never cancelled after this
    require(fence != nullptr);
    scene.submissions->submitted(fence);
    *scene.msaa_output = texture;
    scene.resident->msaa_colour = texture;
    status.set("Retained MSAA palette resolved without geometry replay");
    return true;
  });
  if (resolved) return true;
  // Non-null only when the failure came after acquiring and before submitting.
  if (commands != nullptr) SDL_CancelGPUCommandBuffer(commands);
  *scene.msaa_output = nullptr;
  scene.resident->msaa_colour = nullptr;
  return false;
}

}  // namespace zorvane::render
