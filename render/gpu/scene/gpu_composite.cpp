/*
 * Guards and forwards the compositor's public calls to Impl, which does the GPU work. Both compose
 * variants fill a CompositeRequest and meet in run(), which prepares Impl for the scene's device,
 * composes, and invalidates the result on failure. Readbacks and output queries answer only while
 * impl_ exists and output_valid is set, so they follow a successful compose.
 */
#include "render/gpu/scene/gpu_composite.h"

#include "render/gpu/scene/composite_impl.h"

namespace zorvane::render {

GpuComposite::GpuComposite() : impl_(std::make_unique<Impl>()) {}

// Defined here, where composite_impl.h makes Impl complete; unique_ptr cannot delete an incomplete
// type.
GpuComposite::~GpuComposite() = default;

bool GpuComposite::run(const CompositeRequest& request, const GpuComposite* shared) {
  SDL_GPUDevice* const device = request.scene.device;
  // An Impl without a device has not been initialized yet and can take any device. A null impl_,
  // as after release_device(), is built again, so composing after a release works.
  if (impl_ == nullptr || (impl_->device() != nullptr && impl_->device() != device)) {
    impl_.reset();  // the old device's objects go (its work waited for) before the new state
    impl_ = std::make_unique<Impl>();
  }
  Impl& impl = *impl_;
  // Copied on every run, since the flag can change between frames and a fresh Impl does not have
  // it.
  impl.ordered_queue = ordered_queue;
  const bool done = impl.status.run([&] {
    // Initialization happens inside status.run, so its failure is reported and invalidated like
    // one of the composition itself.
    if (impl.device() == nullptr) impl.initialize(device);
    impl.compose(request, shared != nullptr ? shared->impl_.get() : nullptr);
    return true;
  });
  if (!done) impl.invalidate();
  return done;
}

bool GpuComposite::compose(const GpuRasterOutput& scene, uint32_t source_scale,
                           const Framebuffer& cpu_layer, std::span<const uint8_t> coverage,
                           const LayerCompositeSettings& placement, std::span<const Rgba8> palette,
                           const GpuRasterOutput* late, const GpuCompositeBackground* background,
                           std::span<const uint8_t> cpu_topmost, bool world_only,
                           std::array<uint32_t, 4> dimensions, std::array<float, 2> jitter) {
  // Refused before run(), so the previous composition and its status stay as they were.
  if (scene.device == nullptr || scene.pixels == nullptr) return false;
  return run({scene, source_scale, &cpu_layer, coverage, placement, palette, late, background,
              cpu_topmost, world_only, dimensions, jitter},
             nullptr);
}

bool GpuComposite::compose_with_cpu_inputs(const GpuComposite& shared, const GpuRasterOutput& scene,
                                           uint32_t source_scale,
                                           const LayerCompositeSettings& placement,
                                           const GpuRasterOutput* late,
                                           const GpuCompositeBackground* background,
                                           bool world_only, std::array<uint32_t, 4> dimensions,
                                           std::array<float, 2> jitter) {
  // `shared` has no Impl after its release_device(), and so no inputs to lend.
  if (&shared == this || shared.impl_ == nullptr) return false;
  if (scene.device == nullptr || scene.pixels == nullptr) return false;
  // The CPU layer is null and the palette, coverage and topmost spans are empty because those
  // inputs come from the Impl of `shared`.
  return run({scene,
              source_scale,
              nullptr,
              {},
              placement,
              {},
              late,
              background,
              {},
              world_only,
              dimensions,
              jitter},
             &shared);
}

bool GpuComposite::readback(Framebuffer& target, std::vector<uint8_t>& rgba,
                            SurfaceBuffer* surfaces) {
  if (impl_ == nullptr || !impl_->output_valid) return false;
  Impl& impl = *impl_;
  // Unlike run(), a failure here does not invalidate: the composed frame on the GPU remains
  // usable.
  return impl.status.run([&] {
    impl.read(target, rgba, surfaces);
    return true;
  });
}

bool GpuComposite::readback_motion_guides(bool with_motion, std::vector<MotionBlurGuide>& out) {
  if (impl_ == nullptr || !impl_->output_valid) return false;
  Impl& impl = *impl_;
  return impl.status.run([&] {
    impl.read_motion(with_motion, out);
    return true;
  });
}

GpuCompositeOutput GpuComposite::output() const {
  if (impl_ == nullptr || !impl_->output_valid) return {};
  const Impl& impl = *impl_;
  // The handles refer to objects held through impl_, so they must not be used after
  // release_device() or a compose on another device. Null depth or motion tells the caller that
  // the scene had none.
  return {impl.device(),
          impl.output_texture,
          impl.slots[Impl::kPixels].buffer,
          impl.slots[Impl::kSurfaces].buffer,
          impl.output_width,
          impl.output_height,
          impl.scene_has_depth ? impl.slots[Impl::kDepth].buffer : nullptr,
          impl.scene_has_motion ? impl.slots[Impl::kMotion].buffer : nullptr};
}

uint32_t GpuComposite::last_cpu_upload_bytes() const {
  return impl_ != nullptr && impl_->output_valid ? impl_->last_cpu_upload_bytes : 0;
}

uint32_t GpuComposite::last_palette_upload_bytes() const {
  return impl_ != nullptr && impl_->output_valid ? impl_->last_palette_upload_bytes : 0;
}

std::string GpuComposite::status() const {
  return impl_ != nullptr ? impl_->status.text() : "GPU composition released";
}

void GpuComposite::release_device() {
  impl_.reset();
}

}  // namespace zorvane::render
