// What our SDL build adds to the GPU device, seen on the software device.
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "render/gpu/device/sdl_gpu_preparation.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::GpuDeviceTest;
using ::testing::StartsWith;

using SdlPatches = GpuDeviceTest;

// Only the start of the name is compared, because the text inside the bracket depends on the build
// of the driver.
TEST_F(SdlPatches, TheDeviceNamesItselfAndItsVendor) {
  const SDL_PropertiesID properties = SDL_GetGPUDeviceProperties(device());
  // SDL returns 0 when it has no properties to give, and the lookups below would then only yield
  // their defaults.
  ASSERT_NE(properties, 0u) << SDL_GetError();
  EXPECT_THAT(SDL_GetStringProperty(properties, SDL_PROP_GPU_DEVICE_NAME_STRING, ""),
              StartsWith("llvmpipe ("));
  // Mesa's vendor id, which its software device reports.
  EXPECT_EQ(SDL_GetNumberProperty(properties, kVendorIdProperty, 0), 0x10005);
}

// Asks for Vulkan by name, so that no other backend can answer the request, and expects a null
// device with the reason in SDL's error.
TEST_F(SdlPatches, ACpuDeviceIsRefusedWhenHardwareIsRequired) {
  const SDL_PropertiesID properties = SDL_CreateProperties();
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
  SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, false);
  SDL_SetStringProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING, "vulkan");
  SDL_SetBooleanProperty(
      properties, SDL_PROP_GPU_DEVICE_CREATE_VULKAN_REQUIRE_HARDWARE_ACCELERATION_BOOLEAN, true);
  SDL_GPUDevice* refused = SDL_CreateGPUDeviceWithProperties(properties);
  SDL_DestroyProperties(properties);
  EXPECT_EQ(refused, nullptr);
  // EXPECT_EQ does not end the test, so a device that was created after all is destroyed here
  // instead of leaking.
  if (refused != nullptr) SDL_DestroyGPUDevice(refused);
  EXPECT_STREQ(SDL_GetError(), "Failed to initialize Vulkan: no hardware-accelerated device");
}

}  // namespace
}  // namespace zorvane::render
