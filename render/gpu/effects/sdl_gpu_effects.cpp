/*
 * Stands between the callers and the effects state in Impl. Both entry points lead to run, which
 * picks the state for the device, checks the frame, lets Impl carry out the chain and downloads
 * the result unless it stays on the GPU. The exception handlers there decide whether a failure
 * costs one frame or blocks later ones. After release_device no state exists, so the other methods
 * accept a null pointer and the next run builds a new one.
 */
#include "render/gpu/effects/sdl_gpu_effects.h"

#include <SDL3/SDL_gpu.h>

#include "render/gpu/effects/effects_checks.h"
#include "render/gpu/effects/effects_sequences.h"
#include "render/gpu/effects/effects_state.h"

namespace zorvane::render {

namespace {

// A static string, because status returns a reference and needs something that outlives the
// released state.
const std::string& released_status() {
  static const std::string text = "SDL GPU device released";
  return text;
}

// A failed frame never submits half its work.
void abandon_recording(SdlGpuEffects::Impl& impl) {
  if (impl.command_buffer == nullptr) return;
  SDL_CancelGPUCommandBuffer(impl.command_buffer);
  impl.command_buffer = nullptr;
  // The timestamp slot belongs to the cancelled recording, so it is given up with it; -1 means no
  // slot is held.
  impl.timestamps.cancel(impl.timestamp_slot);
  impl.timestamp_slot = -1;
}

void check_frame_shape(const Framebuffer& frame) {
  // The zero test on scale comes before the remainders, which would otherwise divide by zero. A
  // width of 1280 at scale 3 fails, since 2 pixels remain.
  if (frame.width == 0 || frame.height == 0 || frame.scale == 0 || frame.width % frame.scale != 0 ||
      frame.height % frame.scale != 0)
    throw EffectsInputError("Invalid effects frame size");
}

}  // namespace

SdlGpuEffects::SdlGpuEffects() : impl_(std::make_unique<Impl>()) {}

SdlGpuEffects::~SdlGpuEffects() = default;

bool SdlGpuEffects::apply(void* device, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                          const GpuEffectSettings& settings) {
  const uint64_t pixels = uint64_t{frame.width} * frame.height;
  // A frame whose planes are off or short never reaches the GPU, and the state stays as it was.
  if (device == nullptr || !frame.tags_enabled || rgba.empty() || rgba.size() != pixels * 4 ||
      frame.layer_tags.size() != pixels || frame.pixels.size() != pixels)
    return false;
  return run(device, nullptr, frame, rgba, settings);
}

bool SdlGpuEffects::apply_resident(const GpuCompositeOutput& input, const Framebuffer& frame,
                                   std::vector<uint8_t>& rgba, const GpuEffectSettings& settings) {
  if (input.device == nullptr) return false;
  return run(input.device, &input, frame, rgba, settings);
}

bool SdlGpuEffects::run(void* device, const GpuCompositeOutput* resident, const Framebuffer& frame,
                        std::vector<uint8_t>& rgba, const GpuEffectSettings& settings) {
  auto* gpu = static_cast<SDL_GPUDevice*>(device);
  // State is bound to one device. A released state or another device gets a fresh Impl, which also
  // drops an earlier sticky failure.
  if (impl_ == nullptr || (impl_->device != nullptr && impl_->device != gpu)) {
    std::unique_ptr<Impl> fresh = std::make_unique<Impl>();
    std::swap(impl_, fresh);
    fresh.reset();  // the old state goes after the new one is in place
  }
  Impl& impl = *impl_;
  if (impl.failed) return false;
  try {
    if (impl.device == nullptr) impl.initialise(gpu);
    // Read again on each run, so a change to ordered_queue takes effect with the next frame.
    impl.ordered = (ordered_queue & 0xFF) != 0;
    check_frame_shape(frame);
    const EffectsFrameShape shape{gpu,          resident,    frame.width,
                                  frame.height, frame.scale, impl.switches.generic_dedither};
    check_effects_input(settings, shape);
    EffectsFrame f;
    f.resident = resident;
    f.frame = &frame;
    f.rgba = &rgba;
    f.settings = &settings;
    impl.apply(f);
    if (settings.base_output == nullptr) {
      // The download holds up to three images back to back: the result, the split base and the
      // split glow. At 1920 x 1080 a plane is 8,294,400 bytes, so the glow starts at 16,588,800.
      // The split images are read only when the chain reports bloom.
      const uint32_t plane = impl.width * impl.height * 4;
      if (f.bloom && settings.split_base_out != nullptr)
        effects_read_download(impl, plane, *settings.split_base_out);
      if (f.bloom && settings.split_glow_out != nullptr)
        effects_read_download(impl, plane * 2, *settings.split_glow_out);
      effects_read_download(impl, 0, rgba);
    }
    return true;
  } catch (const EffectsInputError& error) {
    // This handler leaves `failed` clear, so the next frame is tried again.
    abandon_recording(impl);
    impl.status = error.what();
  } catch (const std::exception& error) {
    abandon_recording(impl);
    impl.status = error.what();
    impl.failed = true;
  }
  return false;
}

bool SdlGpuEffects::readback(std::vector<uint8_t>& rgba) {
  if (impl_ == nullptr || impl_->device == nullptr) return false;
  Impl& impl = *impl_;
  // There is nothing to read until an earlier run has left a download buffer or a resident result.
  if (impl.download_buffer == nullptr && !impl.resident_ready) return false;
  try {
    impl.read_result(rgba);
    return true;
  } catch (const std::exception& error) {
    // Unlike in run, a failure here does not set `failed`, so later frames may still be processed.
    abandon_recording(impl);
    impl.status = error.what();
  }
  return false;
}

void SdlGpuEffects::release_device() {
  impl_.reset();
}

const std::string& SdlGpuEffects::status() const {
  return impl_ != nullptr ? impl_->status : released_status();
}

uint64_t SdlGpuEffects::texture_payload_bytes() const {
  return impl_ != nullptr ? impl_->texture_payload_bytes() : 0;
}

uint32_t SdlGpuEffects::last_staging_upload_bytes() const {
  return impl_ != nullptr ? impl_->last_upload_bytes : 0;
}

}  // namespace zorvane::render
