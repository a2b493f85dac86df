// The rules of the effects chain's history slots and of its enhanced-backdrop cache, kept apart
// from the device so they can be checked on their own.
#pragma once

#include <cstdint>
#include <vector>

#include "render/scene/gpu_effect_settings.h"

namespace zorvane::render {

// What a history slot remembers of the frame that last wrote it.
struct EffectsHistoryStamp {
  bool valid = false;
  uint32_t key = 0;
  uint64_t stamp = 0;  // the settings' history_key
  double time = 0;
};

// A slot continues with the same key and stamp, a time that did not go back and a step of at
// most one second; otherwise it restarts.
inline bool effects_history_continues(const EffectsHistoryStamp& slot, uint32_t key,
                                      const GpuEffectSettings& settings) {
  return slot.valid && slot.key == key && slot.stamp == settings.history_key &&
         slot.time <= settings.time_seconds && settings.time_seconds - slot.time <= 1.0;
}

// The last enhanced backdrop that went up. A picture is unchanged when its size is the cached one
// and its identity matches (identity 0: its pixels match); a picture that grew under the same
// identity goes up again, so the shader never reads past the old one.
class EffectsBackdropCache {
 public:
  bool unchanged(const EnhancedBackdropImage& image) const {
    if (!held_ || width_ != image.width || height_ != image.height) return false;
    if (image.identity != 0) return image.identity == identity_;
    return identity_ == 0 && pixels_ == image.pixels;
  }
  void remember(const EnhancedBackdropImage& image) {
    held_ = true;
    identity_ = image.identity;
    width_ = image.width;
    height_ = image.height;
    if (image.identity == 0)
      pixels_ = image.pixels;
    else
      pixels_.clear();
  }
  void forget() { *this = EffectsBackdropCache{}; }

 private:
  bool held_ = false;
  uint64_t identity_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace zorvane::render
