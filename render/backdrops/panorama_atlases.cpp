// The atlases that add a second picture under a panorama: the grey moons and the orbital
// surface.
#include <stdexcept>

#include "render/backdrops/atlas_pixels.h"
#include "render/backdrops/backdrop_atlases.h"

namespace zorvane::render {

namespace {

// A one-pixel axis has a span of 0, and dividing by 1 instead puts its only sample at the start of
// the range rather than at 0 / 0.
float divisor(uint32_t n) {
  return n == 0 ? 1.0F : static_cast<float>(n);
}

}  // namespace

// The reference returned is to output_, so a later call with other inputs overwrites the picture
// an earlier caller still holds.
const BackdropImage& MoonLandscapeAtlas::image(const BackdropImage& base, const BackdropImage& moon,
                                               const SourceRegion& region) {
  if (output_.seal != 0 && base_seal_ == base.seal && moon_seal_ == moon.seal && region_ == region)
    return output_;
  base_seal_ = base.seal;
  moon_seal_ = moon.seal;
  region_ = region;
  // The keys above already name the new inputs, so the zero seal keeps a rebuild cut short by an
  // exception from passing as a finished picture.
  output_.seal = 0;
  output_.width = base.width;
  output_.height = 2 * base.height;
  output_.pixels.assign(size_t{output_.width} * output_.height, 0);
  // A base with fewer pixels than its size calls for leaves the rest of the upper half at 0.
  std::copy(base.pixels.begin(),
            base.pixels.begin() + static_cast<std::ptrdiff_t>(std::min(
                                      base.pixels.size(), size_t{base.width} * base.height)),
            output_.pixels.begin());
  if (base.width != 0 && base.height != 0) {
    const uint32_t half = base.width / 2;
    // Each half spans the whole region: at width 8, columns 0-3 and 4-7 both run from x0 to x1 in
    // steps of a third.
    const float across = divisor(half > 0 ? half - 1 : 0);
    const float down = divisor(base.height - 1);
    const auto [x0, y0, x1, y1] = region;
    for (uint32_t i = 0; i < base.height; ++i) {
      const float v = (static_cast<float>(i) / down * (y1 - y0) + y0) / kSourceSpan;
      uint32_t* row = output_.pixels.data() + size_t{base.height + i} * base.width;
      for (uint32_t j = 0; j < base.width; ++j) {
        const uint32_t column = j < half ? j : j - half;
        const float u = (static_cast<float>(column) / across * (x1 - x0) + x0) / kSourceSpan;
        const Rgb c = flat(moon, u, v);
        // Moons are drawn in grey, brightened by 255 / 170.
        const float l = clamp_unit((0.2126F * c[0] + 0.7152F * c[1] + 0.0722F * c[2]) / 170);
        // Adding 0.5 rounds to nearest: a luminance of 85 gives l = 0.5 and grey 128, and 170 or
        // more gives 255.
        row[j] = opaque_grey(static_cast<uint32_t>(l * 255 + 0.5F));
      }
    }
  }
  output_.seal_for_upload();
  return output_;
}

const BackdropImage& OrbitalBackdropAtlas::image(const BackdropImage& base,
                                                 const BackdropImage& surface, bool two_band) {
  if (output_.seal != 0 && base_seal_ != 0 && surface_seal_ != 0 && base_seal_ == base.seal &&
      surface_seal_ == surface.seal && two_band_ == two_band)
    return output_;
  // Thrown before output_ or the keys change, so the previous picture stays valid.
  if (!base.usable() || !surface.usable() || (two_band && base.height % 2 != 0))
    throw std::invalid_argument("Invalid orbital backdrop masters");
  const uint32_t width = base.width;
  // A two-band base 512 high gives bands of 256 and an output of 768; taken as one band it gives
  // 1536.
  const uint32_t band = base.height / (two_band ? 2 : 1);
  output_.seal = 0;
  output_.width = width;
  output_.height = 3 * band;
  // Without two_band nothing is written to the third band, which stays this black.
  output_.pixels.assign(size_t{width} * output_.height, kOpaqueBlack);
  const size_t band_pixels = size_t{width} * band;
  std::copy_n(base.pixels.begin(), band_pixels, output_.pixels.begin());
  for (uint32_t i = 0; i < band; ++i) {
    uint32_t* row = output_.pixels.data() + size_t{band + i} * width;
    for (uint32_t j = 0; j < width; ++j) {
      row[j] = opaque(flat(surface, static_cast<float>(j) / divisor(width - 1),
                           static_cast<float>(i) / divisor(band - 1)));
    }
  }
  if (two_band) {
    // The base's lower half moves down to the third band, leaving the surface between the two
    // halves.
    std::copy_n(base.pixels.begin() + static_cast<std::ptrdiff_t>(band_pixels), band_pixels,
                output_.pixels.begin() + static_cast<std::ptrdiff_t>(2 * band_pixels));
  }
  base_seal_ = base.seal;
  surface_seal_ = surface.seal;
  two_band_ = two_band;
  output_.seal_for_upload();
  return output_;
}

}  // namespace zorvane::render
