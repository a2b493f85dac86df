#include "render/styles/frame_styles.h"

#include <algorithm>

#include "render/styles/colour_styles.h"
#include "render/styles/distortions.h"
#include "render/styles/special_fx.h"
#include "render/styles/style_frame.h"

namespace zorvane::render {
namespace {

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

// One class's style: its run function and strength (none when it draws nothing).
struct ClassStyle {
  StyleRun run = nullptr;
  int strength = 0;
};

ClassStyle settle(Effect effect, uint8_t strength) {
  const uint8_t id = effect_id(effect);
  if (strength == 0) return {};
  const int p = std::min<int>(strength, 100);
  switch (path_of(id)) {
    case StylePath::kColour:
      return {colour_style_run(id), p};
    case StylePath::kDistortion:
      return {distortion_run(id), p};
    case StylePath::kSpecial:
      return {special_fx_run(id), p};
    case StylePath::kNone:
      break;
  }
  return {};
}

struct StylePass {
  StyleFrame frame;
  uint8_t* target;
  ClassStyle model;
  ClassStyle world;
  float time;

  // Each row is cut into runs of one class; HUD runs and classes without a style are skipped.
  void rows(uint32_t first, uint32_t end) const {
    for (int64_t y = first; y < end; ++y) {
      const uint8_t* tags = frame.tags + frame.index(0, y);
      int64_t x = 0;
      while (x < frame.width) {
        const PixelClass own = pixel_class(tags[x]);
        int64_t run_end = x + 1;
        while (run_end < frame.width && pixel_class(tags[run_end]) == own) ++run_end;
        const ClassStyle& style = own == PixelClass::kWorld ? world : model;
        if (own != PixelClass::kHud && style.run != nullptr) {
          style.run(frame, y, x, run_end, own, style.strength, time, target);
        }
        x = run_end;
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
  if (model.run == nullptr && world.run == nullptr) return;
  if (!frame_matches(frame, rgba.size()) || rgba.empty()) return;

  std::vector<uint8_t> own_copy;
  std::vector<uint8_t>& copy = &scratch == &rgba ? own_copy : scratch;
  copy.resize(rgba.size());
  // The copy is finished before any row is styled: rows read their neighbours above and below.
  const uint32_t row_bytes = frame.width * 4;
  const auto copy_rows = [&](uint32_t first, uint32_t end) {
    std::copy(rgba.begin() + ptrdiff_t{first} * row_bytes,
              rgba.begin() + ptrdiff_t{end} * row_bytes,
              copy.begin() + ptrdiff_t{first} * row_bytes);
  };

  const StylePass pass{
      {copy.data(), frame.layer_tags.data(), frame.width, frame.height, frame.scale},
      rgba.data(),
      model,
      world,
      time};
  if (workers != nullptr) {
    workers->parallel_rows(frame.height, copy_rows);
    workers->parallel_rows(frame.height,
                           [&pass](uint32_t first, uint32_t end) { pass.rows(first, end); });
  } else {
    copy_rows(0, frame.height);
    pass.rows(0, frame.height);
  }
}

}  // namespace zorvane::render
