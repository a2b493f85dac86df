// A shader compiled once per variant: each numbered blob carries its own definitions and the
// shader's common ones, and runs on the device.
#include <gtest/gtest.h>

#include <vector>

#include "render/gpu/device/shader_choice.h"
#include "tests/shaders/scale_shader.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ShaderVariants = testing::GpuDeviceTest;

TEST_F(ShaderVariants, EachNumberedBlobRunsWithItsDefinitions) {
  const ComputeShaderBlobs variants[] = {scale_shader::blobs0(), scale_shader::blobs1()};
  const uint32_t scales[] = {2, 5};
  EXPECT_FALSE(scale_shader::spirv0().empty());
  EXPECT_TRUE(scale_shader::dxil1().empty());
  const std::vector<uint32_t> words{0, 1, 2, 1000, 65535};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    SDL_GPUComputePipeline* pipeline =
        make_compute_pipeline(device(), variants[i], "scale", "no shader format");
    ASSERT_NE(pipeline, nullptr);
    const std::vector<uint32_t> result =
        testing::run_word_shader(device(), pipeline, words, variants[i].layout.threads[0]);
    SDL_ReleaseGPUComputePipeline(device(), pipeline);
    ASSERT_EQ(result.size(), words.size());
    for (size_t w = 0; w < words.size(); ++w) EXPECT_EQ(result[w], words[w] * scales[i] + 7);
  }
}

}  // namespace
}  // namespace zorvane::render
