// Composite backdrops built from the embedded pictures and the console's own colours and tiles,
// laid out for the projection codes and regions of the screen-to-backdrop mapping. Each keeps
// its last output and the inputs it was made from, rebuilds only when an input changed and then
// seals the output anew, so GPU upload caches see a new seal exactly when the picture changed.
// The returned reference stays valid until the next call on the same object.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/backdrops/backdrop_image.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

// A source region in pixels of a 1254-pixel square picture: x0, y0, x1, y1.
using SourceRegion = std::array<float, 4>;

// Panorama on top; below it the moon region twice, side by side, in grey (codes 6-8).
class MoonLandscapeAtlas {
 public:
  const BackdropImage& image(const BackdropImage& base, const BackdropImage& moon,
                             const SourceRegion& region);

 private:
  BackdropImage output_;
  uint64_t base_seal_ = 0;
  uint64_t moon_seal_ = 0;
  SourceRegion region_{};
};

// Panorama, orbital surface, then the base's lower half or black (three bands, code 10).
class OrbitalBackdropAtlas {
 public:
  // Throws std::invalid_argument for empty pictures or an odd two-band base.
  const BackdropImage& image(const BackdropImage& base, const BackdropImage& surface,
                             bool two_band);

 private:
  BackdropImage output_;
  uint64_t base_seal_ = 0;
  uint64_t surface_seal_ = 0;
  bool two_band_ = false;
};

// Concentric rings coloured by two 16-entry ramps of the palette (entries 48-79).
class RadialBackdrop {
 public:
  // Throws std::runtime_error when the palette has fewer than 80 entries.
  const BackdropImage& image(std::span<const uint16_t> palette);

 private:
  std::array<uint16_t, 32> key_{};
  BackdropImage output_;
};

// The face picture in every face disc, coloured through the ramp of the BG2 palette that the
// disc's tile uses (code 5).
class FacePlanetAtlas {
 public:
  using Ramps = std::array<std::array<uint16_t, 16>, 16>;

  const BackdropImage& image(const BackdropImage& face, const simulation::TaviPpuState& ppu);

 private:
  Ramps ramps_{};
  uint64_t face_seal_ = 0;
  BackdropImage output_;
};

// A textured cloud disc and the cloud limb masked by the console's own BG2 tiles (code 9).
class CloudLimbAtlas {
 public:
  static constexpr size_t kKeyBytes = 1360;

  const BackdropImage& image(const BackdropImage& first, const BackdropImage& second,
                             const simulation::TaviPpuState& ppu);

 private:
  BackdropImage output_;
  uint64_t first_seal_ = 0;
  uint64_t second_seal_ = 0;
  std::vector<uint8_t> key_;
};

}  // namespace zorvane::render
