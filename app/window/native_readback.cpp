#include "app/window/native_readback.h"

#include <SDL3/SDL.h>

#include <stdexcept>
#include <string>

#include "app/window/presentation_capture.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// Makes the read-back of a GPU frame fail (a test run's fault).
bool fail_gpu_readback() {
  return diagnostics::environment_switch("ZORVANE_TEST_FAIL_GPU_READBACK");
}

}  // namespace

std::span<const uint8_t> Window::rgba() const {
  Impl& w = *impl_;
  if (!w.direct_presented) return w.rgba;
  NativeRoad& road = w.native;
  // The frame lives on the GPU: read it back once, on the first request.
  if (!fail_gpu_readback() && road.presented_chain != nullptr &&
      road.presented_chain->readback(w.rgba)) {
    w.direct_presented = false;
    return w.rgba;
  }
  if (!road.readback_failure_reported) {
    const std::string status =
        road.presented_chain != nullptr ? road.presented_chain->status() : "no frame";
    diagnostics::warning("GPU frame readback failed: " + status + "; the frame is skipped");
    road.readback_failure_reported = true;
  }
  return {};
}

bool write_capture_bmp(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                       const std::filesystem::path& path) {
  if (width == 0 || height == 0 || rgba.size() != size_t{width} * height * 4) return false;
  try {
    save_rgba_bmp(rgba, width, height, path);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace zorvane::app
