// Linked into the suites that open an SDL GPU device. The Vulkan loader and SDL unload the
// driver libraries when the last device goes away, after which LeakSanitizer can no longer name
// the module of the driver's own leftover allocations and its suppressions by library name miss
// them. Keeping both libraries loaded for the life of the process keeps the names.
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepVulkanDriversLoaded {
  KeepVulkanDriversLoaded() {
    for (const char* library : {"libvulkan.so.1", "libvulkan_lvp.so"}) {
      // A machine without one of them simply has nothing to keep.
      dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
  }
};

const KeepVulkanDriversLoaded keep_vulkan_drivers_loaded;

}  // namespace
