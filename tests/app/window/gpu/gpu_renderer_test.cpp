// The window on SDL's GPU renderer: its creation with our SDL's hooks on the software device,
// the refusal of that device without the test switch, the driver choice, renderer switches and
// the release of every object bound to the device.
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/preparation_pump.h"
#include "gpu_window_fixture.h"
#include "render/gpu/device/device_binding.h"

namespace zorvane::app {
namespace {

using simulation::RendererMode;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

SDL_GPUDevice* device_of(const Window& window) {
  return static_cast<SDL_GPUDevice*>(window.effect_device());
}

TEST_F(GpuWindowTest, TheSoftwareDeviceRunsTheGpuRendererThroughTheHooks) {
  PreparationPump pump;
  ASSERT_TRUE(pump.installed());
  ::testing::internal::CaptureStderr();
  auto w = window(RendererMode::kGpu);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(lines,
              HasSubstr("renderer-picker: requested=AUTO mode=GPU actual=gpu driver=vulkan\n"));
  EXPECT_THAT(lines, ContainsRegex("test-gpu-adapter: llvmpipe \\(.*\\) driver=vulkan\n"));
  EXPECT_EQ(w->renderer_mode(), RendererMode::kGpu);
  EXPECT_TRUE(w->gpu_renderer());
  EXPECT_EQ(w->gpu_vendor_id(), 0x10005u);
  EXPECT_EQ(w->take_renderer_fallback_reason(), RendererFallbackReason::kNone);
  const SDL_PropertiesID properties = SDL_GetRendererProperties(w->sdl_renderer());
  EXPECT_TRUE(SDL_GetBooleanProperty(properties, "zorvane.sdl.gpu.preparation.v1", false));
  EXPECT_TRUE(SDL_GetBooleanProperty(properties, "zorvane.sdl.gpu.pipeline.preparation.v1", false));
  // The presenter shaders were one job under the pump.
  EXPECT_GE(pump.jobs(), 1u);
  EXPECT_GE(pump.pumps(), pump.jobs());

  // The first frame's texture draw needs a pipeline the renderer has not made yet: it goes
  // through the pipeline hook, a job under the pump.
  const uint32_t jobs_before = pump.jobs();
  present_solid(*w, 200, 40, 10);
  EXPECT_TRUE(w->last_present_succeeded());
  EXPECT_GT(pump.jobs(), jobs_before);
  // The texture behind an SDL texture of this renderer.
  SDL_Texture* texture = SDL_CreateTexture(w->sdl_renderer(), SDL_PIXELFORMAT_ABGR8888,
                                           SDL_TEXTUREACCESS_STREAMING, 4, 4);
  ASSERT_NE(texture, nullptr) << SDL_GetError();
  EXPECT_NE(
      SDL_GetPointerProperty(SDL_GetTextureProperties(texture), "SDL.texture.gpu.texture", nullptr),
      nullptr);
  EXPECT_EQ(w->effect_texture(texture), SDL_GetPointerProperty(SDL_GetTextureProperties(texture),
                                                               "SDL.texture.gpu.texture", nullptr));
  SDL_DestroyTexture(texture);
}

TEST_F(GpuWindowTest, WithoutTheSwitchTheSoftwareDeviceIsRefused) {
  environment_.unset("ZORVANE_TEST_SOFTWARE_GPU");
  ::testing::internal::CaptureStderr();
  auto w = window(RendererMode::kGpu);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(w->renderer_mode(), RendererMode::kSoftware);
  EXPECT_FALSE(w->gpu_renderer());
  EXPECT_EQ(w->take_renderer_fallback_reason(), RendererFallbackReason::kGpuUnavailable);
  // SDL's renderer reports its own clean-up, not the refused device (whose own error
  // tests/render/gpu/device checks).
  EXPECT_THAT(lines,
              ContainsRegex("^SDL GPU unavailable: [^\n]+; using native renderer fallback\n"));
  EXPECT_THAT(lines, HasSubstr("renderer-picker: requested=AUTO mode=SOFTWARE actual=software\n"));
}

struct DriverCase {
  const char* name;
  render::RendererBackend backend;
  const char* user_driver;  // SDL_GPU_DRIVER in the environment, or null
  const char* hint_after;   // SDL_HINT_GPU_DRIVER after the renderer was made, or null
};

TEST_F(GpuWindowTest, TheBackEndChoosesTheDriverUnlessTheUserDid) {
  const DriverCase cases[] = {
      {"vulkan asked", render::RendererBackend::kVulkan, nullptr, "vulkan"},
      {"auto", render::RendererBackend::kAuto, nullptr, nullptr},
      {"the user's driver wins", render::RendererBackend::kAuto, "vulkan", "vulkan"},
  };
  for (const DriverCase& c : cases) {
    testing::ScopedEnvironment environment;
    if (c.user_driver != nullptr) environment.set("SDL_GPU_DRIVER", c.user_driver);
    SDL_SetHint(SDL_HINT_GPU_DRIVER, "left over");
    ::testing::internal::CaptureStderr();
    auto w = window(RendererMode::kGpu, c.backend);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(w->renderer_mode(), RendererMode::kGpu) << c.name;
    const char* hint = SDL_GetHint(SDL_HINT_GPU_DRIVER);
    if (c.hint_after == nullptr) {
      EXPECT_EQ(hint, nullptr) << c.name;
    } else {
      EXPECT_STREQ(hint, c.hint_after) << c.name;
    }
  }
  SDL_ResetHint(SDL_HINT_GPU_DRIVER);
}

// A pass object bound to the window's device, as the GPU passes hold them.
struct BoundObject {
  std::vector<SDL_GPUDevice*> released;
  bool device_alive_at_release = true;
  render::DeviceBinding binding{[this](SDL_GPUDevice* device) {
    released.push_back(device);
    // The device must still work when its objects are released.
    const SDL_GPUBufferCreateInfo info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 16, 0};
    SDL_GPUBuffer* probe = SDL_CreateGPUBuffer(device, &info);
    device_alive_at_release = device_alive_at_release && probe != nullptr;
    if (probe != nullptr) SDL_ReleaseGPUBuffer(device, probe);
  }};
  ~BoundObject() { binding.release(); }
};

TEST_F(GpuWindowTest, TwentySwitchesReleaseEveryBoundObjectWhileTheDeviceLives) {
  ::testing::internal::CaptureStderr();
  auto w = window(RendererMode::kGpu);
  BoundObject window_pass;
  BoundObject run_pass;  // an object of the current run, outside the window
  size_t gpu_renderers = 0;
  for (int i = 0; i < 20; ++i) {
    const bool gpu = w->renderer_mode() == RendererMode::kGpu;
    if (gpu) {
      ++gpu_renderers;
      SDL_GPUDevice* device = device_of(*w);
      ASSERT_NE(device, nullptr);
      window_pass.binding.bind(device);
      run_pass.binding.bind(device);
      EXPECT_EQ(render::bound_object_count(device), 2u);
    }
    present_solid(*w, static_cast<uint8_t>(i * 10), 0, 0);
    EXPECT_TRUE(w->last_present_succeeded()) << "switch " << i;
    w->recreate_renderer(gpu ? RendererMode::kSoftware : RendererMode::kGpu);
    EXPECT_EQ(w->renderer_mode(), gpu ? RendererMode::kSoftware : RendererMode::kGpu);
    EXPECT_EQ(window_pass.binding.device(), nullptr) << "switch " << i;
    EXPECT_EQ(run_pass.binding.device(), nullptr) << "switch " << i;
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(window_pass.released.size(), gpu_renderers);
  EXPECT_EQ(run_pass.released.size(), gpu_renderers);
  EXPECT_TRUE(window_pass.device_alive_at_release);
  EXPECT_TRUE(run_pass.device_alive_at_release);
}

TEST_F(GpuWindowTest, DestructionReleasesTheBoundObjectsFirst) {
  BoundObject pass;
  {
    ::testing::internal::CaptureStderr();
    auto w = window(RendererMode::kGpu);
    ::testing::internal::GetCapturedStderr();
    pass.binding.bind(device_of(*w));
  }
  EXPECT_EQ(pass.released.size(), 1u);
  EXPECT_TRUE(pass.device_alive_at_release);
  EXPECT_EQ(pass.binding.device(), nullptr);
}

TEST_F(GpuWindowTest, ADelayedPresenterShaderPreparationIsTraced) {
  environment_.set("ZORVANE_TEST_RENDERER_SHADER_DELAY_MS", "40");
  environment_.set("ZORVANE_TRACE_GPU", "1");
  PreparationPump pump;
  ::testing::internal::CaptureStderr();
  auto w = window(RendererMode::kGpu);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(lines, HasSubstr("gpu-renderer-prepare: begin presenter-shaders delay-ms=40\n"));
  EXPECT_THAT(lines,
              ContainsRegex("gpu-renderer-prepare: end presenter-shaders success=1 ms=[0-9]+\n"));
  // 40 ms of 2 ms pumps; a loaded machine stretches the sleeps.
  EXPECT_GE(pump.pumps(), 5u);
  EXPECT_THAT(lines, Not(HasSubstr("SDL GPU unavailable")));
}

}  // namespace
}  // namespace zorvane::app
