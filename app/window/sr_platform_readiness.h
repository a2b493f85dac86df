// Whether the SR (autostereoscopic) display platform can show STEREO_OUTPUT 9. It needs a
// Direct3D 12 device, the window's handle and a weave bridge that the application publishes on the
// device; none exists on this platform, so the check always names what is missing and the driver
// shows the frame in mono.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::app {

// The stereo road's failure text when STEREO_OUTPUT 9 is refused.
inline constexpr std::string_view kSrPlatformRoadFailure =
    "SR Platform unavailable (requires D3D12 and installed SR runtime/display)";

// What the readiness check reads from the renderer, its device and the window.
struct SrPlatformProbe {
  bool gpu_renderer = false;  // SDL's GPU renderer
  bool gpu_device = false;    // the renderer has a GPU device
  std::string driver{};       // the device's driver name
  bool d3d12_device = false;  // the device publishes its Direct3D 12 device
  bool window_handle = false;
  // The weave bridge record: its version word and whether the entry after it is set; nothing
  // when the device publishes none.
  struct WeaveBridge {
    uint32_t version = 0;
    bool entry = false;
  };
  std::optional<WeaveBridge> weave{};
};

// Reads the probe from SDL (null objects read as missing).
SrPlatformProbe probe_sr_platform(SDL_Renderer* renderer, SDL_Window* window, bool gpu_renderer);

// Why the platform is unavailable, checked in order: the GPU renderer, the Direct3D 12 driver,
// the weave bridge, the device and window handles; with all present, this build has no SR road.
std::string_view sr_platform_reason(const SrPlatformProbe& probe);

// "SR Platform unavailable: " + reason.
std::string sr_platform_unavailable_line(std::string_view reason);

}  // namespace zorvane::app
