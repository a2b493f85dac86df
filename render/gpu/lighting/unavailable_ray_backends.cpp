/*
 * Refuses ray-tracing work in a fixed way: renders and readbacks return false, and no GPU call is
 * made. Each tracer builds its Impl in the constructor, so status() has a string to refer to from
 * the start. Nothing here fills the outputs of SdlDxrShadows, so output() and reflection_output()
 * give default values.
 */
#include "render/gpu/lighting/unavailable_ray_backends.h"

namespace zorvane::render::shadows {

struct DxrShadows::Impl {
  std::string status = "Hardware DXR unavailable on this build";
};

DxrShadows::DxrShadows(std::optional<std::array<uint8_t, 8>> /*adapter*/)
    : impl_(std::make_unique<Impl>()) {}
// Defaulted here, below Impl, because unique_ptr needs the complete type to delete it.
DxrShadows::~DxrShadows() = default;

const std::string& DxrShadows::status() const {
  return impl_->status;
}

bool DxrShadows::render(const Scene&, const Camera&, const Vec3&,
                        const std::optional<ReceiverPlane>&, std::vector<uint8_t>&) {
  // Assigns the whole struct, so rays, triangles and milliseconds fall back to 0 while passes
  // reads 1.
  statistics = DxrStatistics{.passes = 1};
  return false;
}

bool DxrShadows::readback_resident(std::vector<uint8_t>& output) {
  output.clear();
  return false;
}

DxrSharedGeometry DxrShadows::prepare_shared_geometry(uint32_t) const {
  return {};
}

struct SdlDxrShadows::Impl {
  std::string status = "Native SDL DXR unavailable";
  ResidentShadowMask shadow;
  // The kind of the last output; only kind 4 would describe a reflection, which never occurs.
  uint32_t output_kind = 1;
  ResidentReflection reflection;

  void clear_outputs() {
    shadow = {};
    reflection = {};
  }
};

SdlDxrShadows::SdlDxrShadows(bool stereo) : impl_(std::make_unique<Impl>()), stereo_(stereo) {}
SdlDxrShadows::~SdlDxrShadows() = default;

const std::string& SdlDxrShadows::status() const {
  return impl_->status;
}

bool SdlDxrShadows::request_vulkan_interop(SDL_PropertiesID) {
  return false;
}

ResidentShadowMask SdlDxrShadows::output() const {
  return impl_->shadow;
}

ResidentReflection SdlDxrShadows::reflection_output() const {
  return impl_->output_kind == 4 ? impl_->reflection : ResidentReflection{};
}

bool SdlDxrShadows::render_resident(SDL_GPUDevice*, const Scene&, const Camera&, const Vec3&,
                                    const std::optional<ReceiverPlane>&) {
  impl_->clear_outputs();
  return false;
}

// A native back-end would first check the request's history with
// reflection_history_receiver_valid; with nothing to trace here the answer would change nothing.
bool SdlDxrShadows::render_reflections(SDL_GPUDevice*, const NativeReflectionRequest&) {
  impl_->clear_outputs();
  return false;
}

bool SdlDxrShadows::readback(std::vector<uint8_t>& output) {
  output.clear();
  return false;
}

bool SdlDxrShadows::try_release_device() {
  release_device();
  return true;
}

void SdlDxrShadows::release_device() {
  // The new Impl is built before the old one goes, so impl_ is not null afterwards and status()
  // still works. A reference taken from status() earlier dangles, since its string belonged to the
  // old Impl.
  impl_ = std::make_unique<Impl>();
}

bool request_vulkan_ray_query(SDL_PropertiesID) {
  return false;
}

VulkanRayQuery query_vulkan_ray_query(void*) {
  return {};
}

}  // namespace zorvane::render::shadows
