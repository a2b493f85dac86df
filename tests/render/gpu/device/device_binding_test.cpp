// The release rule of GPU pass objects: one device at a time, and the end of a device reaching
// every object bound to it.
#include "render/gpu/device/device_binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "render/gpu/device/gpu_status.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAre;

// Device pointers only compared, never used.
SDL_GPUDevice* fake_device(uintptr_t n) {
  return reinterpret_cast<SDL_GPUDevice*>(n * 64);
}

// A pass stand-in that records which device its objects were released on.
struct RecordingPass {
  std::vector<SDL_GPUDevice*> released;
  DeviceBinding binding{[this](SDL_GPUDevice* device) { released.push_back(device); }};
};

TEST(DeviceBinding, AnotherDeviceReleasesTheObjectsOfTheFirst) {
  RecordingPass pass;
  EXPECT_TRUE(pass.binding.bind(fake_device(1)));
  EXPECT_FALSE(pass.binding.bind(fake_device(1)));
  EXPECT_TRUE(pass.binding.bind(fake_device(2)));
  EXPECT_THAT(pass.released, ElementsAre(fake_device(1)));
  pass.binding.release();
  pass.binding.release();  // unbound: nothing more
  EXPECT_THAT(pass.released, ElementsAre(fake_device(1), fake_device(2)));
  EXPECT_EQ(pass.binding.device(), nullptr);
}

TEST(DeviceBinding, TheEndOfADeviceReachesEveryObjectBoundToIt) {
  RecordingPass window_pass;
  RecordingPass run_pass;
  RecordingPass other_device_pass;
  window_pass.binding.bind(fake_device(3));
  run_pass.binding.bind(fake_device(3));
  other_device_pass.binding.bind(fake_device(4));
  EXPECT_EQ(bound_object_count(fake_device(3)), 2u);

  release_device_objects(fake_device(3));
  EXPECT_THAT(window_pass.released, ElementsAre(fake_device(3)));
  EXPECT_THAT(run_pass.released, ElementsAre(fake_device(3)));
  EXPECT_TRUE(other_device_pass.released.empty());
  EXPECT_EQ(bound_object_count(fake_device(3)), 0u);

  // A new device at the old address is a new device: the pass binds afresh and makes its
  // objects again, never using what it released.
  EXPECT_TRUE(run_pass.binding.bind(fake_device(3)));
  EXPECT_THAT(run_pass.released, ElementsAre(fake_device(3)));
  release_device_objects(fake_device(3));
  release_device_objects(fake_device(4));
}

TEST(DeviceBinding, AnObjectThatGoesLeavesNoBindingBehind) {
  {
    RecordingPass pass;
    pass.binding.bind(fake_device(5));
    EXPECT_EQ(bound_object_count(fake_device(5)), 1u);
  }
  EXPECT_EQ(bound_object_count(fake_device(5)), 0u);
  release_device_objects(fake_device(5));  // reaches nothing that went
}

TEST(GpuStatus, KeepsTheMessageOfAFailedCallAndAnswersFalse) {
  GpuStatus status;
  EXPECT_TRUE(status.run([] { return true; }));
  EXPECT_EQ(status.text(), "");
  EXPECT_FALSE(status.run([]() -> bool { throw std::runtime_error("GPU BSP requires Vulkan"); }));
  EXPECT_EQ(status.text(), "GPU BSP requires Vulkan");
  EXPECT_FALSE(status.run([]() -> bool { throw 7; }));
  EXPECT_EQ(status.text(), "unknown GPU failure");
}

}  // namespace
}  // namespace zorvane::render
