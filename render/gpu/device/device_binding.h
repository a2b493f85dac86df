// The device a pass's GPU objects belong to. Every GPU pass class keeps one: a call with another
// device releases the objects of the old one first, and release_device_objects reaches every
// binding of a device, so whoever ends a device (the window, before its renderer goes) releases
// every object on it through one call, a run's passes included. A binding released that way is
// unbound: a later device at the same address is a new device to it, never one whose buffers it
// still holds.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <functional>

namespace zorvane::render {

class DeviceBinding {
 public:
  // `release` releases the owner's GPU objects on the device it is handed (the bound one).
  explicit DeviceBinding(std::function<void(SDL_GPUDevice*)> release);
  // Forgets the binding without releasing: owners release in their own destructors, before
  // their objects go.
  ~DeviceBinding();
  DeviceBinding(const DeviceBinding&) = delete;
  DeviceBinding& operator=(const DeviceBinding&) = delete;

  // Binds to `device`, releasing the objects of another bound device first. True when the
  // binding changed (the owner's objects are gone and are made again on use).
  bool bind(SDL_GPUDevice* device);
  // Releases the owner's objects and unbinds; nothing when unbound.
  void release();
  SDL_GPUDevice* device() const { return device_; }

 private:
  std::function<void(SDL_GPUDevice*)> release_;
  SDL_GPUDevice* device_ = nullptr;
};

// Releases the objects of every binding of `device` and unbinds them. Main thread, like the
// passes themselves.
void release_device_objects(SDL_GPUDevice* device);
// The number of bindings of `device` (for tests and traces).
size_t bound_object_count(SDL_GPUDevice* device);

}  // namespace zorvane::render
