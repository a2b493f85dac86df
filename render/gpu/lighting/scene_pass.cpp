/*
 * Records a compute pass over a frame and brings its output back to the CPU through a download
 * buffer. The dispatch has to be recorded before the download that copies its result, and mapping
 * has to wait until the submission has finished. The pipeline and a large enough output buffer
 * must already exist, since recording creates neither.
 */
#include "render/gpu/lighting/scene_pass.h"

#include "render/gpu/device/gpu_resource.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kFrameGroup = 8;

}  // namespace

void ScenePassObjects::release(SDL_GPUDevice* device) {
  // The fence comes first, so that the GPU is done with the buffers before they go.
  fence.release(device);
  scene.release(device);
  release_buffer(device, output);
  release_transfer(device, download, download_capacity);
  if (pipeline != nullptr) SDL_ReleaseGPUComputePipeline(device, pipeline);
  pipeline = nullptr;
}

void ScenePassObjects::record_dispatch(SDL_GPUCommandBuffer* commands, const void* block,
                                       uint32_t block_bytes, SDL_GPUBuffer* nodes,
                                       SDL_GPUBuffer* triangles, uint32_t width,
                                       uint32_t height) const {
  SDL_PushGPUComputeUniformData(commands, 0, block, block_bytes);
  SDL_GPUStorageBufferReadWriteBinding written{};
  written.buffer = output.buffer;
  written.cycle = false;
  SDL_GPUComputePass* pass = SDL_BeginGPUComputePass(commands, nullptr, 0, &written, 1);
  require(pass != nullptr);
  SDL_BindGPUComputePipeline(pass, pipeline);
  SDL_GPUBuffer* const inputs[] = {nodes, triangles};
  SDL_BindGPUComputeStorageBuffers(pass, 0, inputs, 2);
  // Rounding up covers a partial group at the edge: width 1920 gives 240 groups, and 1921 gives
  // 241, whose last group reaches past the frame.
  SDL_DispatchGPUCompute(pass, (width + kFrameGroup - 1) / kFrameGroup,
                         (height + kFrameGroup - 1) / kFrameGroup, 1);
  SDL_EndGPUComputePass(pass);
}

void ScenePassObjects::record_download(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                                       uint32_t bytes) {
  // This precedes the use of the download handle below, because growing can replace the buffer.
  transfer(device, download, download_capacity, bytes, SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD);
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  require(copy != nullptr);
  const SDL_GPUBufferRegion source{output.buffer, 0, bytes};
  const SDL_GPUTransferBufferLocation target{download, 0};
  SDL_DownloadFromGPUBuffer(copy, &source, &target);
  SDL_EndGPUCopyPass(copy);
}

const void* ScenePassObjects::map_download(SDL_GPUDevice* device) {
  // Mapping without cycling keeps the buffer the copy wrote; cycling could hand back another one
  // without the downloaded data.
  const void* mapped = SDL_MapGPUTransferBuffer(device, download, false);
  require(mapped != nullptr);
  return mapped;
}

void ScenePassObjects::unmap_download(SDL_GPUDevice* device) {
  SDL_UnmapGPUTransferBuffer(device, download);
}

}  // namespace zorvane::render
