/*
 * Picks the shader blob that suits a device and builds a compute pipeline from it, throwing when
 * that cannot be done. The device's formats arrive as a bit mask, a preference order is walked
 * against that mask, and the chosen blob and the shader's resource layout are copied into SDL's
 * creation record. The record only points at the shader bytes, so the blobs must stay alive until
 * the pipeline has been created.
 */
#include "render/gpu/device/shader_choice.h"

#include <stdexcept>
#include <string>

#include "render/gpu/device/gpu_resource.h"

namespace zorvane::render {

std::optional<ChosenShader> choose_shader(SDL_GPUShaderFormat offered,
                                          const ComputeShaderBlobs& blobs,
                                          std::span<const SDL_GPUShaderFormat> order) {
  // The order of the list decides, not the device. If the device offers DXIL and MSL but the DXIL
  // blob is empty, the default order skips SPIRV as not offered, leaves the switch at DXIL, and
  // ends at MSL with entry point "main0".
  for (const SDL_GPUShaderFormat format : order) {
    if ((offered & format) == 0) continue;
    switch (format) {
      case SDL_GPU_SHADERFORMAT_SPIRV:
        if (!blobs.spirv.empty()) return ChosenShader{blobs.spirv, format, "main"};
        break;
      case SDL_GPU_SHADERFORMAT_DXIL:
        if (!blobs.dxil.empty()) return ChosenShader{blobs.dxil, format, "main"};
        break;
      case SDL_GPU_SHADERFORMAT_MSL:
        if (!blobs.metal.empty()) return ChosenShader{blobs.metal, format, "main0"};
        break;
      // A format outside these three is passed over, even when the device offers it.
      default:
        break;
    }
  }
  return std::nullopt;
}

SDL_GPUComputePipelineCreateInfo compute_pipeline_info(const ChosenShader& shader,
                                                       const ComputeShaderLayout& layout) {
  SDL_GPUComputePipelineCreateInfo info{};
  info.code_size = shader.code.size();
  // Code and entry point are borrowed pointers, so the info must not outlive the blob it
  // describes.
  info.code = shader.code.data();
  info.entrypoint = shader.entry_point;
  info.format = shader.format;
  info.num_samplers = layout.samplers;
  info.num_readonly_storage_textures = layout.readonly_storage_textures;
  info.num_readonly_storage_buffers = layout.readonly_storage_buffers;
  info.num_readwrite_storage_textures = layout.readwrite_storage_textures;
  info.num_readwrite_storage_buffers = layout.readwrite_storage_buffers;
  info.num_uniform_buffers = layout.uniform_buffers;
  info.threadcount_x = layout.threads[0];
  info.threadcount_y = layout.threads[1];
  info.threadcount_z = layout.threads[2];
  return info;
}

SDL_GPUComputePipeline* make_compute_pipeline(SDL_GPUDevice* device,
                                              const ComputeShaderBlobs& blobs,
                                              std::string_view shader,
                                              std::string_view no_format_message,
                                              std::span<const SDL_GPUShaderFormat> order) {
  const SDL_GPUShaderFormat offered = SDL_GetGPUShaderFormats(device);
  // This check keeps two failures apart: a device offering only DXBC gets the caller's message,
  // while one offering only DXIL with an empty DXIL blob gets the error below. A custom order that
  // leaves out the device's formats also ends in the error below.
  if ((offered & kPipelineShaderFormats) == 0)
    throw std::runtime_error(std::string(no_format_message));
  const auto chosen = choose_shader(offered, blobs, order);
  if (!chosen) {
    throw std::runtime_error(std::string(shader) + " has no blob for this device's shader formats");
  }
  const SDL_GPUComputePipelineCreateInfo info = compute_pipeline_info(*chosen, blobs.layout);
  SDL_GPUComputePipeline* pipeline = create_gpu_compute_pipeline(device, info);
  // Callers never receive null, because a failed creation throws here. The pipeline then belongs
  // to the caller, who gives it back through release_compute_pipeline.
  require(pipeline != nullptr);
  return pipeline;
}

void release_compute_pipeline(SDL_GPUDevice* device, SDL_GPUComputePipeline*& pipeline) {
  if (pipeline != nullptr) SDL_ReleaseGPUComputePipeline(device, pipeline);
  // Nulling the caller's own pointer makes a second release do nothing.
  pipeline = nullptr;
}

}  // namespace zorvane::render
