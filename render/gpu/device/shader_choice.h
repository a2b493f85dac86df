// Which of a shader's blobs a device takes, and the compute pipelines made from them.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shaders/compute_shader_blobs.h"

namespace zorvane::render {

// The formats a pipeline can be made from, in the order most passes try them.
inline constexpr std::array<SDL_GPUShaderFormat, 3> kShaderFormatOrder{
    SDL_GPU_SHADERFORMAT_SPIRV, SDL_GPU_SHADERFORMAT_DXIL, SDL_GPU_SHADERFORMAT_MSL};
// A device offering none of them cannot run any pass.
inline constexpr SDL_GPUShaderFormat kPipelineShaderFormats =
    SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_DXIL | SDL_GPU_SHADERFORMAT_MSL;

struct ChosenShader {
  std::span<const uint8_t> code;
  SDL_GPUShaderFormat format = SDL_GPU_SHADERFORMAT_INVALID;
  const char* entry_point = "main";  // "main0" for Metal source
};

// The first format of `order` that the device offers and the shader carries (an empty blob is a
// format the shader lacks); none when no such format exists.
std::optional<ChosenShader> choose_shader(
    SDL_GPUShaderFormat offered, const ComputeShaderBlobs& blobs,
    std::span<const SDL_GPUShaderFormat> order = kShaderFormatOrder);

// The pipeline description of a chosen blob: code, format, entry point, the resource counts and
// the work-group size the build read from the shader; everything else zero.
SDL_GPUComputePipelineCreateInfo compute_pipeline_info(const ChosenShader& shader,
                                                       const ComputeShaderLayout& layout);

// Makes the compute pipeline of `blobs` on `device` through create_gpu_compute_pipeline. Throws
// std::runtime_error `no_format_message` when the device offers none of the pipeline formats,
// "<shader> has no blob for this device's shader formats" when the shader lacks the device's
// formats, and SDL's error text when creation fails.
SDL_GPUComputePipeline* make_compute_pipeline(
    SDL_GPUDevice* device, const ComputeShaderBlobs& blobs, std::string_view shader,
    std::string_view no_format_message,
    std::span<const SDL_GPUShaderFormat> order = kShaderFormatOrder);

// Releases `pipeline` (when any) and forgets it.
void release_compute_pipeline(SDL_GPUDevice* device, SDL_GPUComputePipeline*& pipeline);

}  // namespace zorvane::render
