#include "render/glow/frame_persistence.h"

#include <algorithm>
#include <cmath>

#include "render/software/pixel_class.h"

namespace zorvane::render {

void FramePersistence::settle(const Framebuffer& frame, PersistenceMode mode, bool model,
                              bool world, double time, uint64_t epoch, uint32_t level,
                              float decay[3]) {
  const bool continues =
      stamp_.continues(epoch, frame.width, frame.height, time, kPersistenceMaxGap) &&
      mode == mode_ && model == model_ && world == world_ && frame.scale == scale_ &&
      (mode != PersistenceMode::kPhosphor || level == level_);
  double d = 0.0;
  if (continues) {
    const double elapsed = time - stamp_.time;
    switch (mode) {
      case PersistenceMode::kLongExposure:
        d = 1.0;
        break;
      case PersistenceMode::kTrails:
        d = std::exp2(-elapsed / kTrailsHalfLife);
        break;
      default: {
        const double phosphor = std::clamp<uint32_t>(level, 1, 3);
        d = std::exp2(-elapsed / (phosphor * kPhosphorHalfLifePerLevel));
        break;
      }
    }
  } else {
    history_.assign(size_t{frame.width} * frame.height * 3, 0.0f);
  }
  stamp_.stamp(epoch, frame.width, frame.height, time);
  mode_ = mode;
  model_ = model;
  world_ = world;
  scale_ = frame.scale;
  level_ = level;

  // Phosphor: red lingers less than green, blue least.
  const bool phosphor = mode == PersistenceMode::kPhosphor;
  decay[0] = static_cast<float>(phosphor ? d * d : d);
  decay[1] = static_cast<float>(d);
  decay[2] = static_cast<float>(phosphor ? d * d * d : d);
}

void FramePersistence::apply(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                             PersistenceMode mode, bool model, bool world, double time,
                             uint64_t epoch, uint32_t strength, uint32_t level) {
  if (mode == PersistenceMode::kOff || strength == 0 || (!model && !world) ||
      !frame_matches(frame, rgba.size()) || !std::isfinite(time)) {
    history_.clear();
    history_.shrink_to_fit();
    stamp_.valid = false;
    return;
  }
  float decay[3];
  settle(frame, mode, model, world, time, epoch, level, decay);

  const auto percent = static_cast<float>(std::min<uint32_t>(strength, 100));
  const size_t pixels = size_t{frame.width} * frame.height;
  for (size_t i = 0; i < pixels; ++i) {
    float* h = history_.data() + 3 * i;
    const uint8_t tag = frame.layer_tags[i];
    const bool world_pixel = is_world_tag(tag);
    const bool takes_part = world_pixel || (model && !is_hud_tag(tag));
    if (!takes_part) {
      h[0] = h[1] = h[2] = 0.0f;
      continue;
    }
    // A class whose switch is off only lets its history fade.
    const bool gathers = world_pixel ? world : model;
    uint8_t* p = rgba.data() + 4 * i;
    for (int k = 0; k < 3; ++k) {
      const float current = p[k];
      h[k] = std::max(h[k] * decay[k], gathers ? current : 0.0f);
      const float v = std::round(current + std::max(h[k] - current, 0.0f) * percent / 100.0f);
      p[k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
  }
}

}  // namespace zorvane::render
