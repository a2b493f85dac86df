/*
 * Collects what SDL can tell about the renderer, device and window into a plain record, then turns
 * that record into the first reason for refusal. Keeping the two steps apart means the reason
 * depends on the record alone and needs no SDL object.
 */
#include "app/window/sr_platform_readiness.h"

namespace zorvane::app {

SrPlatformProbe probe_sr_platform(SDL_Renderer* renderer, SDL_Window* window, bool gpu_renderer) {
  SrPlatformProbe probe;
  probe.gpu_renderer = gpu_renderer;
  auto* device = renderer == nullptr ? nullptr
                                     : static_cast<SDL_GPUDevice*>(SDL_GetPointerProperty(
                                           SDL_GetRendererProperties(renderer),
                                           SDL_PROP_RENDERER_GPU_DEVICE_POINTER, nullptr));
  probe.gpu_device = device != nullptr;
  // The remaining properties hang on the device, so the other fields keep their defaults and the
  // reason will be the missing GPU renderer.
  if (device == nullptr) return probe;
  const char* driver = SDL_GetGPUDeviceDriver(device);
  probe.driver = driver == nullptr ? "" : driver;
  const SDL_PropertiesID properties = SDL_GetGPUDeviceProperties(device);
  probe.d3d12_device =
      SDL_GetPointerProperty(properties, "zorvane.gpu.d3d12.device.v2", nullptr) != nullptr;
  probe.window_handle =
      window != nullptr && SDL_GetPointerProperty(SDL_GetWindowProperties(window),
                                                  "SDL.window.win32.hwnd", nullptr) != nullptr;
  // The bridge record: a 32-bit version, then the entry pointer.
  struct BridgeRecord {
    // The published pointer is cast straight to this struct, so the field order and types must
    // match what the publisher wrote.
    uint32_t version;
    void* entry;
  };
  const auto* bridge = static_cast<const BridgeRecord*>(
      SDL_GetPointerProperty(properties, "zorvane.gpu.d3d12.owned-weave.v1", nullptr));
  if (bridge != nullptr) probe.weave = {bridge->version, bridge->entry != nullptr};
  return probe;
}

std::string_view sr_platform_reason(const SrPlatformProbe& probe) {
  if (!probe.gpu_renderer || !probe.gpu_device) return "GPU renderer is required";
  // A driver name that SDL could not give was stored as an empty string and is refused here too.
  if (probe.driver != "direct3d12") {
    return "D3D12 is required; selected backend/environment override is not D3D12";
  }
  if (!probe.weave || probe.weave->version != 1 || !probe.weave->entry) {
    return "App-owned SDL D3D12 weave bridge is missing";
  }
  if (!probe.d3d12_device || !probe.window_handle) {
    return "Actual D3D12 device/window handle is missing";
  }
  return "SR Platform not included in this platform/build";
}

std::string sr_platform_unavailable_line(std::string_view reason) {
  return "SR Platform unavailable: " + std::string(reason);
}

}  // namespace zorvane::app
