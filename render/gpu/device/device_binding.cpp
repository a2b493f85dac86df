#include "render/gpu/device/device_binding.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace zorvane::render {

namespace {

// The bindings that hold a device, so that the end of a device reaches every one of them.
struct BoundDevices {
  std::mutex mutex;
  std::vector<DeviceBinding*> bindings;

  void add(DeviceBinding* binding) {
    const std::lock_guard lock(mutex);
    bindings.push_back(binding);
  }
  void remove(DeviceBinding* binding) {
    const std::lock_guard lock(mutex);
    std::erase(bindings, binding);
  }
  DeviceBinding* first_of(SDL_GPUDevice* device) {
    const std::lock_guard lock(mutex);
    const auto found = std::find_if(bindings.begin(), bindings.end(),
                                    [device](DeviceBinding* b) { return b->device() == device; });
    return found == bindings.end() ? nullptr : *found;
  }
  size_t count(SDL_GPUDevice* device) {
    const std::lock_guard lock(mutex);
    return static_cast<size_t>(
        std::count_if(bindings.begin(), bindings.end(),
                      [device](DeviceBinding* b) { return b->device() == device; }));
  }
};

BoundDevices& bound_devices() {
  // Never destroyed: objects of static storage made before the first binding (a test process's
  // shared device and pass objects) release their bindings at exit, after every static made
  // later has gone.
  static BoundDevices* const devices = new BoundDevices;
  return *devices;
}

}  // namespace

DeviceBinding::DeviceBinding(std::function<void(SDL_GPUDevice*)> release)
    : release_(std::move(release)) {}

DeviceBinding::~DeviceBinding() {
  if (device_ != nullptr) bound_devices().remove(this);
}

bool DeviceBinding::bind(SDL_GPUDevice* device) {
  if (device == device_) return false;
  release();
  device_ = device;
  if (device_ != nullptr) bound_devices().add(this);
  return true;
}

void DeviceBinding::release() {
  if (device_ == nullptr) return;
  SDL_GPUDevice* const device = device_;
  bound_devices().remove(this);
  device_ = nullptr;
  release_(device);
}

void release_device_objects(SDL_GPUDevice* device) {
  if (device == nullptr) return;
  // One at a time: a release may bind or release other objects.
  while (DeviceBinding* binding = bound_devices().first_of(device)) binding->release();
}

size_t bound_object_count(SDL_GPUDevice* device) {
  return bound_devices().count(device);
}

}  // namespace zorvane::render
