#include "render/gpu/lighting/backdrop_upload_cache.h"

namespace zorvane::render::shadows {

bool BackdropUploadCache::matches(const BackdropImage& image) const {
  if (image.seal != 0) return image.seal == seal;
  // A sealed picture in the slot is never an unsealed one.
  if (seal != 0) return false;
  return pixels == image.pixels;
}

void BackdropUploadCache::remember(const BackdropImage& image) {
  seal = image.seal;
  if (seal != 0) {
    pixels.clear();
    pixels.shrink_to_fit();
  } else {
    pixels = image.pixels;
  }
}

}  // namespace zorvane::render::shadows
