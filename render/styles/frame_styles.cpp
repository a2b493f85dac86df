#include "render/styles/frame_styles.h"

#include <algorithm>

#include "render/styles/colour_styles.h"
#include "render/styles/distortions.h"
#include "render/styles/special_fx.h"
#include "render/styles/style_frame.h"

namespace zorvane::render {
namespace {

// One class's style and strength (0 when it draws nothing).
struct ClassStyle {
  uint8_t effect = 0;
  int strength = 0;
};

enum class StylePath : uint8_t { kNone, kColour, kDistortion, kSpecial };

StylePath path_of(uint8_t id) {
  // OFF, the retired CROSSHATCH and the reflective materials never draw here; the persistence
  // modes belong to their own pass; ids past the catalogue draw nothing.
  if (id == 0 || id == 26 || is_reflective_material(id) || id == 46 || id == 47 ||
      id >= kEffectCount) {
    return StylePath::kNone;
  }
  if (is_sampled_special_effect(id)) return StylePath::kSpecial;
  if (is_remapping_distortion(id)) return StylePath::kDistortion;
  return StylePath::kColour;
}

ClassStyle settle(Effect effect, uint8_t strength) {
  const uint8_t id = effect_id(effect);
  if (strength == 0 || path_of(id) == StylePath::kNone) return {};
  return {id, std::min<int>(strength, 100)};
}

struct StylePass {
  StyleFrame frame;
  uint8_t* target;
  ClassStyle model;
  ClassStyle world;
  float time;

  void rows(uint32_t first, uint32_t end) const {
    for (int64_t y = first; y < end; ++y) {
      for (int64_t x = 0; x < frame.width; ++x) {
        const PixelClass own = pixel_class(frame.tag(x, y));
        if (own == PixelClass::kHud) continue;
        const ClassStyle& style = own == PixelClass::kWorld ? world : model;
        if (style.strength == 0) continue;
        uint8_t* out = target + 4 * frame.index(x, y);
        switch (path_of(style.effect)) {
          case StylePath::kColour:
            colour_style_pixel(style.effect, frame, x, y, own, style.strength, out);
            break;
          case StylePath::kDistortion:
            distort_pixel(style.effect, frame, x, y, own, style.strength, out);
            break;
          case StylePath::kSpecial:
            special_fx_pixel(style.effect, frame, x, y, own, style.strength, time, out);
            break;
          case StylePath::kNone:
            break;
        }
      }
    }
  }
};

}  // namespace

void apply_effect(Effect model_effect, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                  std::vector<uint8_t>& scratch, uint8_t model_strength, Effect world_effect,
                  uint8_t world_strength, float time, RowWorkers* workers) {
  const ClassStyle model = settle(model_effect, model_strength);
  const ClassStyle world = settle(world_effect, world_strength);
  if (model.strength == 0 && world.strength == 0) return;
  if (!frame_matches(frame, rgba.size()) || rgba.empty()) return;

  std::vector<uint8_t> own_copy;
  std::vector<uint8_t>& copy = &scratch == &rgba ? own_copy : scratch;
  copy.assign(rgba.begin(), rgba.end());

  const StylePass pass{
      {copy.data(), frame.layer_tags.data(), frame.width, frame.height, frame.scale},
      rgba.data(),
      model,
      world,
      time};
  if (workers != nullptr) {
    workers->parallel_rows(frame.height,
                           [&pass](uint32_t first, uint32_t end) { pass.rows(first, end); });
  } else {
    pass.rows(0, frame.height);
  }
}

}  // namespace zorvane::render
