#include "render/glow/frame_persistence.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/software/pixel_class.h"

namespace zorvane::render {

namespace {

// One pixel of the pass, as the plain form does it: a pixel that takes no part loses its history;
// one that does keeps the larger of its decayed history and its colour (or 0, where its class's
// switch is off, so that the history only fades) and rises toward it by the strength.
void persist_pixel(const float decay[3], float percent, bool model, bool world, uint8_t tag,
                   uint8_t* p, float* const h[3]) {
  const bool world_pixel = is_world_tag(tag);
  const bool takes_part = world_pixel || (model && !is_hud_tag(tag));
  if (!takes_part) {
    *h[0] = *h[1] = *h[2] = 0.0f;
    return;
  }
  const bool gathers = world_pixel ? world : model;
  for (int k = 0; k < 3; ++k) {
    const float current = p[k];
    *h[k] = std::max(*h[k] * decay[k], gathers ? current : 0.0f);
    const float v = std::round(current + std::max(*h[k] - current, 0.0f) * percent / 100.0f);
    p[k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  }
}

}  // namespace

#if defined(__SSE2__)
namespace {

using F = __m128;

// std::max(a, b), which is (a < b) ? b : a.
F larger(F a, F b) {
  return _mm_max_ps(b, a);
}

// Four pixels at a time with the plain form's operations in its order: the history of each
// channel keeps the larger of its decayed self and the channel (or 0), and the channel rises
// toward it by the strength.
struct PersistenceLanes {
  const float* decay;
  float percent;
  bool model;
  bool world;
  const Framebuffer& frame;
  uint8_t* rgba;
  float* history;

  void one(size_t i, size_t pixels) const {
    float* const h[3] = {history + i, history + pixels + i, history + 2 * pixels + i};
    persist_pixel(decay, percent, model, world, frame.layer_tags[i], rgba + 4 * i, h);
  }

  void rows(uint32_t first, uint32_t end) const {
    const size_t pixels = size_t{frame.width} * frame.height;
    const size_t stop = size_t{end} * frame.width;
    // Per tag: whether its pixels take part, and whether they gather light (bytes 0 or 0xFF).
    uint8_t part[256], gather[256];
    for (int t = 0; t < 256; ++t) {
      const auto tag = static_cast<uint8_t>(t);
      const bool world_pixel = is_world_tag(tag);
      part[t] = world_pixel || (model && !is_hud_tag(tag)) ? 0xFF : 0;
      gather[t] = part[t] != 0 && (world_pixel ? world : model) ? 0xFF : 0;
    }
    const F pct = _mm_set1_ps(percent), hundred = _mm_set1_ps(100.0f), half = _mm_set1_ps(0.5f);
    const F zero = _mm_setzero_ps();
    const __m128i byte = _mm_set1_epi32(0xFF);
    const uint8_t* tags = frame.layer_tags.data();
    size_t i = size_t{first} * frame.width;
    for (; i + 4 <= stop; i += 4) {
      const __m128i takes = _mm_setr_epi32(part[tags[i]] ? -1 : 0, part[tags[i + 1]] ? -1 : 0,
                                           part[tags[i + 2]] ? -1 : 0, part[tags[i + 3]] ? -1 : 0);
      const __m128i gathers =
          _mm_setr_epi32(gather[tags[i]] ? -1 : 0, gather[tags[i + 1]] ? -1 : 0,
                         gather[tags[i + 2]] ? -1 : 0, gather[tags[i + 3]] ? -1 : 0);
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * i));
      __m128i out = _mm_and_si128(p, _mm_set1_epi32(static_cast<int>(0xFF000000U)));
      for (int k = 0; k < 3; ++k) {
        float* h = history + size_t(k) * pixels + i;
        const F current = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8 * k), byte));
        const F lit = _mm_and_ps(_mm_castsi128_ps(gathers), current);
        const F kept = larger(_mm_mul_ps(_mm_loadu_ps(h), _mm_set1_ps(decay[k])), lit);
        // Pixels that take no part lose their history.
        _mm_storeu_ps(h, _mm_and_ps(_mm_castsi128_ps(takes), kept));
        const F v = _mm_add_ps(
            current, _mm_div_ps(_mm_mul_ps(larger(_mm_sub_ps(kept, current), zero), pct), hundred));
        // v lies in 0..255: rounding half away from zero is adding a half and truncating.
        const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(v, half));
        const __m128i channel =
            _mm_or_si128(_mm_and_si128(takes, rounded),
                         _mm_andnot_si128(takes, _mm_and_si128(_mm_srli_epi32(p, 8 * k), byte)));
        out = _mm_or_si128(out, _mm_slli_epi32(channel, 8 * k));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * i), out);
    }
    for (; i < stop; ++i) one(i, pixels);
  }
};

}  // namespace
#endif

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

bool FramePersistence::active(const Framebuffer& frame, const std::vector<uint8_t>& rgba,
                              PersistenceMode mode, bool model, bool world, double time,
                              uint32_t strength) {
  if (mode == PersistenceMode::kOff || strength == 0 || (!model && !world) ||
      !frame_matches(frame, rgba.size()) || !std::isfinite(time)) {
    history_.clear();
    history_.shrink_to_fit();
    stamp_.valid = false;
    return false;
  }
  return true;
}

void FramePersistence::apply_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                       PersistenceMode mode, bool model, bool world, double time,
                                       uint64_t epoch, uint32_t strength, uint32_t level) {
  if (!active(frame, rgba, mode, model, world, time, strength)) return;
  float decay[3];
  settle(frame, mode, model, world, time, epoch, level, decay);

  const auto percent = static_cast<float>(std::min<uint32_t>(strength, 100));
  const size_t pixels = size_t{frame.width} * frame.height;
  for (size_t i = 0; i < pixels; ++i) {
    float* const h[3] = {history_.data() + i, history_.data() + pixels + i,
                         history_.data() + 2 * pixels + i};
    persist_pixel(decay, percent, model, world, frame.layer_tags[i], rgba.data() + 4 * i, h);
  }
}

void FramePersistence::apply(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                             PersistenceMode mode, bool model, bool world, double time,
                             uint64_t epoch, uint32_t strength, uint32_t level,
                             RowWorkers* workers) {
#if defined(__SSE2__)
  if (!active(frame, rgba, mode, model, world, time, strength)) return;
  float decay[3];
  settle(frame, mode, model, world, time, epoch, level, decay);
  const PersistenceLanes lanes{
      decay,          static_cast<float>(std::min<uint32_t>(strength, 100)),
      model,          world,
      frame,          rgba.data(),
      history_.data()};
  if (workers != nullptr) {
    workers->parallel_rows(frame.height,
                           [&lanes](uint32_t first, uint32_t end) { lanes.rows(first, end); });
  } else {
    lanes.rows(0, frame.height);
  }
#else
  (void)workers;
  apply_reference(frame, rgba, mode, model, world, time, epoch, strength, level);
#endif
}

}  // namespace zorvane::render
