// The motion-blur capture of a test run (ZORVANE_TEST_MOTION_BLUR_CAPTURE=path, at the temporal
// frame ZORVANE_TEST_FRAMES names): the frame's composition, its motion and the underlay are read
// back, the blur is reconstructed on the CPU and run on the GPU alone, both are compared, and the
// source, underlay and GPU blur are written next to the path (".source.bmp", ".underlay.bmp",
// ".gpu.bmp"). Lines: "motion-blur-reference: ..." and "motion-blur-gpu: max-error=...".
// Not for use outside app/window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "render/gpu/effects/sdl_gpu_effects.h"
#include "render/gpu/scene/gpu_composite.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::app {

// The capture's path when this temporal frame is the one to capture.
std::optional<std::string> motion_blur_capture_path(uint64_t temporal_frame);

struct MotionBlurCaptureFrame {
  render::GpuComposite& composite;  // the frame's composition, with its motion
  render::SdlGpuEffects& underlay_chain;
  const render::MotionBlurRequest& request;
  std::string path;
};

// Captures and compares; every outcome is one of the lines above.
void capture_motion_blur(const MotionBlurCaptureFrame& frame);

}  // namespace zorvane::app
