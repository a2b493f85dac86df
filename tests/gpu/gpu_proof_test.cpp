// Runs one compute shader on the SDL GPU device (Mesa's software Vulkan without a graphics card)
// and reads the result back, so the whole shader toolchain is exercised by every test run.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "shaders/gpu_proof_shader.h"

namespace {

// Deliberately useful as a size that 64 does not divide: the last group of the dispatch is only
// partly filled.
constexpr std::uint32_t kWordCount = 1000;

// Declared first in the test, so SDL_Quit runs last, also when a failed ASSERT returns early. The
// default of ok is applied before the constructor body, so it does not overwrite the result of
// SDL_Init.
struct SdlVideo {
  SdlVideo() { ok = SDL_Init(SDL_INIT_VIDEO); }
  ~SdlVideo() { SDL_Quit(); }
  bool ok = false;
};

TEST(GpuProof, ComputeShaderRunsOnTheSdlGpuDevice) {
  SdlVideo video;
  ASSERT_TRUE(video.ok) << SDL_GetError();
  SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
  ASSERT_NE(device, nullptr) << SDL_GetError();
  ASSERT_TRUE(SDL_GetGPUShaderFormats(device) & SDL_GPU_SHADERFORMAT_SPIRV);

  const auto code = zorvane::render::gpu_proof_shader::spirv();
  ASSERT_FALSE(code.empty());
  // The Metal form is only checked for being there; the device below is created for SPIR-V and
  // never runs it.
  ASSERT_FALSE(zorvane::render::gpu_proof_shader::metal().empty());

  SDL_GPUComputePipelineCreateInfo pipeline_info{};
  pipeline_info.code_size = code.size();
  pipeline_info.code = code.data();
  pipeline_info.entrypoint = "main";
  pipeline_info.format = SDL_GPU_SHADERFORMAT_SPIRV;
  // These counts must match the shader's own bindings and the one source and one destination
  // buffer bound in the compute pass.
  pipeline_info.num_readonly_storage_buffers = 1;
  pipeline_info.num_readwrite_storage_buffers = 1;
  // Must agree with the group size in the shader and with the 64 in the dispatch below.
  pipeline_info.threadcount_x = 64;
  pipeline_info.threadcount_y = 1;
  pipeline_info.threadcount_z = 1;
  SDL_GPUComputePipeline* pipeline = SDL_CreateGPUComputePipeline(device, &pipeline_info);
  ASSERT_NE(pipeline, nullptr) << SDL_GetError();

  const std::uint32_t bytes = kWordCount * sizeof(std::uint32_t);
  SDL_GPUBufferCreateInfo source_info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes, 0};
  SDL_GPUBufferCreateInfo destination_info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE, bytes, 0};
  SDL_GPUBuffer* source = SDL_CreateGPUBuffer(device, &source_info);
  SDL_GPUBuffer* destination = SDL_CreateGPUBuffer(device, &destination_info);
  SDL_GPUTransferBufferCreateInfo upload_info{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, bytes, 0};
  SDL_GPUTransferBufferCreateInfo download_info{SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, bytes, 0};
  SDL_GPUTransferBuffer* upload = SDL_CreateGPUTransferBuffer(device, &upload_info);
  SDL_GPUTransferBuffer* download = SDL_CreateGPUTransferBuffer(device, &download_info);
  ASSERT_TRUE(source && destination && upload && download) << SDL_GetError();

  auto* mapped = static_cast<std::uint32_t*>(SDL_MapGPUTransferBuffer(device, upload, false));
  ASSERT_NE(mapped, nullptr) << SDL_GetError();
  // Each word gets a different value, so a result that lands at the wrong index shows up.
  for (std::uint32_t i = 0; i < kWordCount; ++i) mapped[i] = i * 7;
  SDL_UnmapGPUTransferBuffer(device, upload);

  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  // Passes only record work, and nothing runs before the submit. One must end before the next
  // begins, hence upload, compute and download in turn.
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  SDL_GPUTransferBufferLocation from{upload, 0};
  SDL_GPUBufferRegion to{source, 0, bytes};
  SDL_UploadToGPUBuffer(copy, &from, &to, false);
  SDL_EndGPUCopyPass(copy);

  // The written buffer is bound as the pass begins, the read-only one afterwards inside it.
  SDL_GPUStorageBufferReadWriteBinding write_binding{};
  write_binding.buffer = destination;
  SDL_GPUComputePass* pass = SDL_BeginGPUComputePass(commands, nullptr, 0, &write_binding, 1);
  SDL_BindGPUComputePipeline(pass, pipeline);
  SDL_BindGPUComputeStorageBuffers(pass, 0, &source, 1);
  // Rounds up to whole groups: 1063 / 64 gives 16, where plain division would give 15 and leave
  // the last 40 words unwritten.
  SDL_DispatchGPUCompute(pass, (kWordCount + 63) / 64, 1, 1);
  SDL_EndGPUComputePass(pass);

  copy = SDL_BeginGPUCopyPass(commands);
  SDL_GPUBufferRegion read_from{destination, 0, bytes};
  SDL_GPUTransferBufferLocation read_to{download, 0};
  SDL_DownloadFromGPUBuffer(copy, &read_from, &read_to);
  SDL_EndGPUCopyPass(copy);
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  ASSERT_NE(fence, nullptr) << SDL_GetError();
  // The download buffer holds the result only once the fence has signalled, so mapping it earlier
  // could read stale data.
  ASSERT_TRUE(SDL_WaitForGPUFences(device, true, &fence, 1)) << SDL_GetError();
  SDL_ReleaseGPUFence(device, fence);

  std::vector<std::uint32_t> result(kWordCount);
  auto* readback =
      static_cast<const std::uint32_t*>(SDL_MapGPUTransferBuffer(device, download, false));
  ASSERT_NE(readback, nullptr) << SDL_GetError();
  std::memcpy(result.data(), readback, bytes);
  SDL_UnmapGPUTransferBuffer(device, download);
  for (std::uint32_t i = 0; i < kWordCount; ++i) {
    // Word 2 goes in as 14 and must come back as 43.
    ASSERT_EQ(result[i], i * 7 * 3 + 1) << "word " << i;
  }

  // Resources go before the device that owns them, and the device before SDL_Quit in the
  // destructor of video.
  SDL_ReleaseGPUTransferBuffer(device, upload);
  SDL_ReleaseGPUTransferBuffer(device, download);
  SDL_ReleaseGPUBuffer(device, source);
  SDL_ReleaseGPUBuffer(device, destination);
  SDL_ReleaseGPUComputePipeline(device, pipeline);
  SDL_DestroyGPUDevice(device);
}

}  // namespace
