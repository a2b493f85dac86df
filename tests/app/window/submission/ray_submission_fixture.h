// The window's ray submissions as a test drives them: the shared software device standing in for
// the GPU renderer's, a scene submission of either kind with ray geometry a pass can use, and
// the ray trace switches turned on for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/window/ray_submissions.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::app {

class RaySubmissionTest : public zorvane::testing::GpuDeviceTest {
 protected:
  void SetUp() override {
    GpuDeviceTest::SetUp();
    kTraceGpuRays.force(true);
    diagnostics::kTraceGpu.force(true);
  }
  void TearDown() override {
    kTraceGpuRays.reset();
    diagnostics::kTraceGpu.reset();
  }

  // A native GPU window's view of a frame whose last scene submission was `stereo`, each scene
  // with one complete triangle of resident ray geometry in `geometry_buffer`.
  RaySubmissionContext context(bool stereo) {
    RaySubmissionContext c;
    c.device = device();
    c.gpu_renderer = true;
    c.native_gpu = true;
    c.scenes.stereo = stereo;
    c.scenes.stereo_frame_valid = stereo;
    const render::GpuRayGeometryOutput geometry{
        .device = device(), .buffer = geometry_buffer.get(), .vertex_count = 3, .complete = true};
    c.scenes.main = geometry;
    c.scenes.eyes = {geometry, geometry};
    return c;
  }

  zorvane::testing::TestGpuBuffer geometry_buffer{zorvane::testing::shared_gpu_device(),
                                                  SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 48};
  diagnostics::ScopedCapture capture;
};

}  // namespace zorvane::app
