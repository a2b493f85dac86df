// GpuRaster's public operations: the device rules, the failure rule and the resident result.
// The roads themselves are in raster_command_path.cpp and raster_row_spans.cpp.
#include "render/gpu/geometry/gpu_raster.h"

#include "render/gpu/geometry/raster_impl.h"

namespace zorvane::render {

namespace {

constexpr const char* kNotInitialized = "GPU raster not initialized";
constexpr const char* kReleased = "GPU raster device released";

}  // namespace

// The binding's callback captures `this`, so the object must stay at one address; the header
// deletes copying, which also rules out moves.
GpuRaster::GpuRaster()
    : binding_([this](SDL_GPUDevice*) {
        impl_.reset();
        status_.set(kReleased);
      }) {
  status_.set(kNotInitialized);
}

GpuRaster::~GpuRaster() {
  // Members are destroyed in reverse order, so `impl_` would otherwise outlive `status_`, which
  // the Impl was constructed with. Resetting it here ends the Impl first.
  impl_.reset();
}

// A null device means "keep the current one": an existing Impl is returned untouched, whatever its
// device. With an Impl on device A, a call for device B drops it, binds B and builds a fresh one,
// whose state starts over, `failed` included. An Impl without a device yet is kept.
GpuRaster::Impl& GpuRaster::impl_for(SDL_GPUDevice* device) {
  if (device != nullptr) {
    if (impl_ && impl_->device != nullptr && impl_->device != device) impl_.reset();
    binding_.bind(device);
  }
  if (!impl_) {
    impl_ = std::make_unique<Impl>(status_);
    status_.set(kNotInitialized);
  }
  return *impl_;
}

bool GpuRaster::render(const RasterCommands& list, Framebuffer& target, SurfaceBuffer* surfaces) {
  // Returning before `status_.run` leaves the text of the earlier failure in place.
  if (impl_ && impl_->failed) return false;
  return status_.run([&] {
    Impl& impl = impl_for(nullptr);
    try {
      impl.initialize(nullptr, false);
      return impl.render({.list = &list,
                          .target = &target,
                          .surfaces = surfaces,
                          .want_surfaces = surfaces != nullptr})
                 .pixels != nullptr;
    } catch (const RasterDeviceFailure&) {
      impl.failed = true;  // the device, a pipeline or a submission: off until released
      throw;
    }
  });
}

bool GpuRaster::render_resident(SDL_GPUDevice* device, const RasterCommands& list,
                                bool want_surfaces, bool gpu_bins) {
  if (device == nullptr) return false;
  // The failure flag counts only for the device it arose on; another device passes this test and
  // gets a fresh Impl from `impl_for`.
  if (impl_ && impl_->device == device && impl_->failed) return false;
  return status_.run([&] {
    Impl& impl = impl_for(device);
    try {
      impl.initialize(device, gpu_bins);
      return impl.render({.list = &list, .want_surfaces = want_surfaces, .gpu_bins = gpu_bins})
                 .pixels != nullptr;
    } catch (const RasterDeviceFailure&) {
      impl.failed = true;
      // Whatever the failure, an earlier result must no longer count as resident, since this call
      // may have overwritten part of it.
      impl.is_resident = false;
      throw;
    } catch (...) {
      impl.is_resident = false;  // this call's failure only
      throw;
    }
  });
}

GpuRasterOutput GpuRaster::enqueue_commands(
    SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer, const RasterCommands& list,
    bool want_surfaces, bool gpu_bins, const std::array<uint32_t, 2>& output_size,
    const std::array<float, 2>& jitter, bool prepared_bins) {
  if (device == nullptr || command_buffer == nullptr) return {};
  // Declared outside the lambda and assigned only once `render` returns, so a throw leaves it all
  // zero for the caller.
  GpuRasterOutput output;
  status_.run([&] {
    Impl& impl = impl_for(device);
    impl.initialize(device, gpu_bins);
    output = impl.render({.list = &list,
                          .want_surfaces = want_surfaces,
                          .gpu_bins = gpu_bins,
                          .caller = command_buffer,
                          .mark_drawn = true,
                          .output_size = output_size,
                          .jitter = jitter,
                          .prepared_bins = prepared_bins});
    return true;
  });
  return output;
}

GpuRasterOutput GpuRaster::enqueue_row_spans(SDL_GPUDevice* device,
                                             SDL_GPUCommandBuffer* command_buffer,
                                             const GpuRowSpans& spans) {
  // Cleared before the argument checks, so that after a rejected call `dispatch_info` does not
  // report the previous draw.
  if (impl_) impl_->notes = {};
  if (device == nullptr || command_buffer == nullptr) return {};
  // A null span buffer is accepted with a zero count, which is a draw without spans.
  if (spans.spans == nullptr && spans.span_count != 0) return {};
  GpuRasterOutput output;
  status_.run([&] {
    output = impl_for(device).row_spans(device, command_buffer, spans);
    return true;
  });
  return output;
}

GpuRasterOutput GpuRaster::resident_output() const {
  return impl_ ? impl_->resident() : GpuRasterOutput{};
}

bool GpuRaster::readback(Framebuffer& target, SurfaceBuffer* surfaces) {
  if (!impl_ || impl_->failed) return false;
  return status_.run([&] {
    impl_->readback(target, surfaces);
    return true;
  });
}

bool GpuRaster::wait_for_completion() {
  if (!impl_ || impl_->failed || !impl_->is_resident) return false;
  const bool waited = status_.run([&] {
    impl_->finish();
    return true;
  });
  // After a failed wait the result's completion is unknown, so further waits return false until a
  // new resident result exists.
  if (!waited) impl_->is_resident = false;
  return waited;
}

bool GpuRaster::output_aliases(const GpuRasterOutput& output) const {
  if (!impl_ || output.device != impl_->device) return false;
  // The null test comes first because an absent buffer in `output` would otherwise match an empty
  // slot.
  const auto own = [&](SDL_GPUBuffer* buffer) {
    return buffer != nullptr && (buffer == impl_->slot(RasterSlot::kPixels) ||
                                 buffer == impl_->slot(RasterSlot::kSurfaces) ||
                                 buffer == impl_->slot(RasterSlot::kDepth));
  };
  return own(output.pixels) || own(output.surfaces) || own(output.geometry_depth);
}

RasterDispatchInfo GpuRaster::dispatch_info() const {
  return impl_ ? impl_->notes : RasterDispatchInfo{};
}

void GpuRaster::release_device() {
  binding_.release();
  // Dropping the Impl also drops its `failed` flag, which lets `render` and `render_resident` try
  // again.
  impl_.reset();
  status_.set(kReleased);
}

}  // namespace zorvane::render
