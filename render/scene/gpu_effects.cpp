/*
 * Answers calls to the GPU effects chain without doing any GPU work: apply and readback both
 * return false and leave the caller's pixels alone. The only state is the Impl object, whose
 * presence decides which text status() gives. Releasing the device drops it, and a later apply
 * that requests no GPU work creates it again.
 */
#include "render/scene/gpu_effects.h"

namespace zorvane::render {

namespace {

constexpr uint64_t kMaxBackdropPixels = 33'554'432;

// A backdrop that is switched off or absent is not malformed. The count is taken in 64 bits so
// that 65536 x 65536 cannot wrap to 0; 4096 x 8192 just fits the limit.
bool malformed_backdrop(const GpuEffectSettings& s) {
  if (s.environment_modes[2] == 0 || s.enhanced_backdrop == nullptr) return false;
  const EnhancedBackdropImage& image = *s.enhanced_backdrop;
  const uint64_t count = uint64_t{image.width} * image.height;
  return image.width == 0 || image.height == 0 || image.pixels.size() != count ||
         count > kMaxBackdropPixels;
}

// Work that only a GPU chain could take on, in the order the window's requests are checked.
// A well-formed enhanced backdrop is not such a request.
bool requests_gpu_work(const GpuEffectSettings& s) {
  return s.motion_blur.has_value() || s.scene_fx.has_value() ||
         s.resident_shadow.buffer != nullptr || s.resident_reflection.buffer != nullptr ||
         s.volumetric.buffer != nullptr || s.screen_dim.has_value() || s.phosphor_level != 0 ||
         s.exposure_mode != 0 || s.camera_response.has_value() || malformed_backdrop(s) ||
         s.subtractive_overlays[0].has_value() || s.subtractive_overlays[1].has_value() ||
         s.filter == 5 || s.border_mask.has_value() || s.circle.has_value() ||
         s.background_fade != 0 || s.colour_math.has_value() || s.window.has_value() ||
         s.host_overlays[0].has_value() || s.host_overlays[1].has_value() ||
         s.setup_overlay.has_value() || s.controller_diagram;
}

}  // namespace

struct GpuEffects::Impl {
  std::string status = "GPU compute effects unavailable on this build";
};

GpuEffects::GpuEffects() : impl_(std::make_unique<Impl>()) {}

// Defined here because destroying the owned Impl needs its complete type.
GpuEffects::~GpuEffects() = default;

bool GpuEffects::apply(void* /*device*/, const Framebuffer& /*frame*/,
                       std::vector<uint8_t>& /*rgba*/, const GpuEffectSettings& settings) {
  // The result is false on either path; the test only decides whether a released Impl is rebuilt,
  // which turns status() back from the released text.
  if (requests_gpu_work(settings) || impl_ != nullptr) return false;
  impl_ = std::make_unique<Impl>();
  return false;
}

bool GpuEffects::readback(std::vector<uint8_t>& /*rgba*/) {
  return false;
}

// The released text is static so the returned reference stays valid after the call. A reference to
// the Impl's text ends with release_device().
const std::string& GpuEffects::status() const {
  static const std::string released = "GPU effects device released";
  return impl_ != nullptr ? impl_->status : released;
}

void GpuEffects::release_device() {
  impl_.reset();
}

}  // namespace zorvane::render
