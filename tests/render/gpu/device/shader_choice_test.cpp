// Which blob a device gets, in the order a pass asks for.
#include "render/gpu/device/shader_choice.h"

#include <gtest/gtest.h>

#include <array>

namespace zorvane::render {
namespace {

// The three blobs differ in address and in length (4, 3 and 2 bytes), so the checks below can tell
// which one was chosen. Their bytes are never run as shaders.
constexpr std::array<uint8_t, 4> kSpirv{1, 2, 3, 4};
constexpr std::array<uint8_t, 3> kDxil{5, 6, 7};
constexpr std::array<uint8_t, 2> kMetal{'m', 't'};

// The rows use designated initializers, which must follow the order of these fields. A row that
// leaves out has_dxil, metal_first or entry gets the default given here.
struct ChoiceCase {
  const char* name;
  SDL_GPUShaderFormat offered;
  bool has_dxil = true;
  bool metal_first = false;
  SDL_GPUShaderFormat chosen;  // INVALID: none
  const char* entry = "main";
};

// The order of preference decides, not the order of the offered bits: with all three formats
// offered the default order gives SPIR-V. A format whose blob is empty is passed over, so DXIL and
// MSL without a DXIL blob give MSL. Metal code is entered at "main0", the others at "main".
TEST(ChooseShader, TakesTheFirstOfferedFormatTheShaderCarries) {
  const ChoiceCase cases[] = {
      {.name = "vulkan",
       .offered = SDL_GPU_SHADERFORMAT_SPIRV,
       .chosen = SDL_GPU_SHADERFORMAT_SPIRV},
      {.name = "d3d12",
       .offered = SDL_GPU_SHADERFORMAT_DXIL | SDL_GPU_SHADERFORMAT_DXBC,
       .chosen = SDL_GPU_SHADERFORMAT_DXIL},
      {.name = "metal",
       .offered = SDL_GPU_SHADERFORMAT_MSL | SDL_GPU_SHADERFORMAT_METALLIB,
       .chosen = SDL_GPU_SHADERFORMAT_MSL,
       .entry = "main0"},
      {.name = "everything",
       .offered = SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_DXIL | SDL_GPU_SHADERFORMAT_MSL,
       .chosen = SDL_GPU_SHADERFORMAT_SPIRV},
      {.name = "a part that asks for Metal first",
       .offered = SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_MSL,
       .metal_first = true,
       .chosen = SDL_GPU_SHADERFORMAT_MSL,
       .entry = "main0"},
      {.name = "d3d12 only, no DXIL blob",
       .offered = SDL_GPU_SHADERFORMAT_DXIL,
       .has_dxil = false,
       .chosen = SDL_GPU_SHADERFORMAT_INVALID},
      {.name = "DXIL and Metal, no DXIL blob",
       .offered = SDL_GPU_SHADERFORMAT_DXIL | SDL_GPU_SHADERFORMAT_MSL,
       .has_dxil = false,
       .chosen = SDL_GPU_SHADERFORMAT_MSL,
       .entry = "main0"},
      {.name = "DXBC only",
       .offered = SDL_GPU_SHADERFORMAT_DXBC,
       .chosen = SDL_GPU_SHADERFORMAT_INVALID},
  };
  // The same three formats as the default choice can give, with Metal moved to the front.
  constexpr std::array<SDL_GPUShaderFormat, 3> metal_first{
      SDL_GPU_SHADERFORMAT_MSL, SDL_GPU_SHADERFORMAT_SPIRV, SDL_GPU_SHADERFORMAT_DXIL};
  for (const ChoiceCase& c : cases) {
    // The DXIL blob starts empty and is filled only for rows that carry one. An empty blob is how
    // a shader says it lacks a format.
    ComputeShaderBlobs blobs{.spirv = kSpirv, .dxil = {}, .metal = kMetal, .layout = {}};
    if (c.has_dxil) blobs.dxil = kDxil;
    const auto chosen = c.metal_first ? choose_shader(c.offered, blobs, metal_first)
                                      : choose_shader(c.offered, blobs);
    // Nothing was chosen, so the row ends here, before the lines below read the optional.
    if (c.chosen == SDL_GPU_SHADERFORMAT_INVALID) {
      EXPECT_FALSE(chosen.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(chosen.has_value()) << c.name;
    EXPECT_EQ(chosen->format, c.chosen) << c.name;
    EXPECT_STREQ(chosen->entry_point, c.entry) << c.name;
    const auto expected = c.chosen == SDL_GPU_SHADERFORMAT_SPIRV  ? blobs.spirv
                          : c.chosen == SDL_GPU_SHADERFORMAT_DXIL ? blobs.dxil
                                                                  : blobs.metal;
    // Comparing addresses shows that the choice refers to the blob's own bytes and not to a copy.
    EXPECT_EQ(chosen->code.data(), expected.data()) << c.name;
    EXPECT_EQ(chosen->code.size(), expected.size()) << c.name;
  }
}

// The storage counts 2 to 5 and the thread counts 8, 4 and 2 all differ within their groups, so
// two swapped fields would show. Samplers and uniform buffers are both 1, and a swap between those
// two would not.
TEST(ComputePipelineInfo, CarriesTheShadersLayoutAndNothingElse) {
  const ComputeShaderLayout layout{.samplers = 1,
                                   .readonly_storage_textures = 2,
                                   .readonly_storage_buffers = 3,
                                   .readwrite_storage_textures = 4,
                                   .readwrite_storage_buffers = 5,
                                   .uniform_buffers = 1,
                                   .threads = {8, 4, 2}};
  const ChosenShader shader{kSpirv, SDL_GPU_SHADERFORMAT_SPIRV, "main"};
  const SDL_GPUComputePipelineCreateInfo info = compute_pipeline_info(shader, layout);
  EXPECT_EQ(info.code, kSpirv.data());
  EXPECT_EQ(info.code_size, kSpirv.size());
  EXPECT_STREQ(info.entrypoint, "main");
  EXPECT_EQ(info.format, SDL_GPU_SHADERFORMAT_SPIRV);
  EXPECT_EQ(info.num_samplers, 1u);
  EXPECT_EQ(info.num_readonly_storage_textures, 2u);
  EXPECT_EQ(info.num_readonly_storage_buffers, 3u);
  EXPECT_EQ(info.num_readwrite_storage_textures, 4u);
  EXPECT_EQ(info.num_readwrite_storage_buffers, 5u);
  EXPECT_EQ(info.num_uniform_buffers, 1u);
  EXPECT_EQ(info.threadcount_x, 8u);
  EXPECT_EQ(info.threadcount_y, 4u);
  EXPECT_EQ(info.threadcount_z, 2u);
  // 0 means that no SDL property set is attached.
  EXPECT_EQ(info.props, 0u);
}

}  // namespace
}  // namespace zorvane::render
