/*
 * Supplies the enhanced backdrop pictures by index, decoding each one on first request and keeping
 * it for later ones. get_backdrop turns the index into a resource number, fetches the bytes
 * through the stored resource function, decodes and prepares them, then fills the slot. index_of
 * goes the other way, from a picture handed out earlier to its index. The asset table and the
 * slots share the same numbering.
 */
#include "render/backdrops/enhanced_backdrop_library.h"

#include <stdexcept>
#include <utility>

#include "assets/import/embedded_resources.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kZenithRows = 8;

}  // namespace

// The position is the picture's index and also its offset from kFirstBackdropResource, so an entry
// inserted in the middle shifts each later one against the resources and the landscape tables. The
// flag asks for the zenith step after decoding.
const std::array<EnhancedBackdropAsset, kEnhancedBackdropCount> enhanced_backdrop_assets{{
    {"assets/enhanced-backdrops/alpine-day-v2.png", true},
    {"assets/enhanced-backdrops/draveny-dusk-v1.png", true},
    {"assets/enhanced-backdrops/storm-night-v1.png", true},
    {"assets/enhanced-backdrops/desert-horizon-v1.png", true},
    {"assets/enhanced-backdrops/orbital-clouds-v1.png", true},
    {"assets/enhanced-backdrops/orbital-volcanic-v1.png", true},
    {"assets/enhanced-backdrops/city-night-v1.png", true},
    {"assets/enhanced-backdrops/nebula-red-blue-v1.png", true},
    {"assets/enhanced-backdrops/cloud-plains-v1.png", true},
    {"assets/enhanced-backdrops/gold-storm-v1.png", true},
    {"assets/enhanced-backdrops/dune-horizon-v2.png", true},
    {"assets/enhanced-backdrops/distant-snow-v1.png", true},
    {"assets/enhanced-backdrops/ostrel-clouds-v1.png", true},
    {"assets/enhanced-backdrops/ocean-clouds-v2.png", true},
    {"assets/enhanced-backdrops/night-coast-v1.png", true},
    {"assets/enhanced-backdrops/day-coast-v1.png", true},
    {"assets/enhanced-backdrops/red-cloud-band-v1.png", true},
    {"assets/enhanced-backdrops/rocky-green-v1.png", true},
    {"assets/enhanced-backdrops/dense-city-v1.png", true},
    {"assets/enhanced-backdrops/asteroid-belt-v1.png", false},
    {"assets/enhanced-backdrops/fine-debris-v1.png", false},
    {"assets/enhanced-backdrops/ember-nebula-v2.png", false},
    {"assets/enhanced-backdrops/comet-corona-v1.png", true},
    {"assets/enhanced-backdrops/cratered-planet-v1.png", false},
    {"assets/enhanced-backdrops/storm-planet-v1.png", false},
    {"assets/enhanced-backdrops/banded-planet-v1.png", false},
    {"assets/enhanced-backdrops/blue-cloud-v1.png", false},
    {"assets/enhanced-backdrops/ember-sky-v1.png", true},
    {"assets/enhanced-backdrops/jade-planet-horizon-v1.png", true},
    {"assets/enhanced-backdrops/dimension-vortex-v1.png", false},
    {"assets/enhanced-backdrops/amber-blue-cloud-v1.png", false},
    {"assets/enhanced-backdrops/inferno-band-v1.png", true},
    {"assets/enhanced-backdrops/spectral-clouds-v1.png", true},
    {"assets/enhanced-backdrops/face-moon-v1.png", false},
    {"assets/enhanced-backdrops/deep-space-v1.png", true},
    {"assets/enhanced-backdrops/orbital-ocean-surface-v1.png", false},
    {"assets/enhanced-backdrops/orbital-lava-surface-v1.png", false},
    {"assets/enhanced-backdrops/thessil-volcanic-hills-v1.png", true},
}};

EnhancedBackdropLibrary::EnhancedBackdropLibrary()
    : EnhancedBackdropLibrary(&assets::embedded_asset) {}

EnhancedBackdropLibrary::EnhancedBackdropLibrary(ResourceBytes resources)
    : resources_(std::move(resources)) {}

// The reference points into the slot, and a filled slot is not replaced here, so repeated calls
// give the same address. An index past the end throws.
const BackdropImage& EnhancedBackdropLibrary::get_backdrop(uint32_t index) {
  if (index >= slots_.size()) throw std::out_of_range("array::at");
  std::optional<BackdropImage>& slot = slots_[index];
  if (slot) return *slot;
  BackdropImage image =
      BackdropImage::decode(resources_(kFirstBackdropResource + static_cast<int>(index)));
  // Comes before sealing, so that the seal is made for the final pixels.
  if (enhanced_backdrop_assets[index].zenith) image.prepare_zenith(kZenithRows);
  image.seal_for_upload();
  // The slot is filled last: if fetching or decoding throws, it stays empty and the next call
  // tries again.
  slot = std::move(image);
  return *slot;
}

// Compares addresses, not contents, so a copy of a library picture is not recognised. Null and
// foreign images give an empty result.
std::optional<uint32_t> EnhancedBackdropLibrary::index_of(const BackdropImage* image) const {
  if (image == nullptr) return std::nullopt;
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    // The slot must be tested first, since an empty optional may not be dereferenced.
    if (slots_[i] && &*slots_[i] == image) return i;
  }
  return std::nullopt;
}

}  // namespace zorvane::render
