// Linked into the suites that open an SDL GPU device.
//
// The device is Mesa's software Vulkan device, chosen explicitly, so that a machine with a
// graphics card runs the same device as CI (a VK_DRIVER_FILES already set wins).
//
// The Vulkan loader and SDL unload the driver libraries when the last device goes away, after
// which LeakSanitizer can no longer name the module of the driver's own leftover allocations and
// its suppressions by library name miss them. Keeping both libraries loaded for the life of the
// process keeps the names.
#include <dlfcn.h>
#include <stdlib.h>

#include <initializer_list>

namespace {

constexpr const char* kSoftwareVulkanDriver = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

struct GpuTestEnvironment {
  GpuTestEnvironment() {
    setenv("VK_DRIVER_FILES", kSoftwareVulkanDriver, 0);
    // The X11 libraries SDL loads for a real window under Xvfb, likewise.
    for (const char* library :
         {"libvulkan.so.1", "libvulkan_lvp.so", "libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1",
          "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXfixes.so.3", "libXrandr.so.2",
          "libXss.so.1", "libxkbcommon.so.0"}) {
      // A machine without one of them simply has nothing to keep.
      dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
  }
};

const GpuTestEnvironment gpu_test_environment;

}  // namespace
