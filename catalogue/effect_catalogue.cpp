/*
 * Sorts effect ids into menu groups, decides which settings slot may hold an id and steps the
 * menus through effect_order. The family tests in the header come first, and the lists here only
 * cover ids those families leave over. selectable_effect is the common rule for the model and
 * world slots, used by both next_effect and slot_accepts, so a change there alters stepping and
 * validation together. Nothing here keeps state.
 */
#include "catalogue/effect_catalogue.h"

#include <algorithm>

namespace zorvane::render {
namespace {

// Groups of the ids that no family claims (rule order matters: families are tested first).
constexpr uint8_t kDrawn[] = {1, 2, 11, 12, 14, 33, 34, 35, 37, 38, 40, 41, 42, 66, 68};
constexpr uint8_t kStylized[] = {3, 6, 9, 10, 13, 17, 18, 67, 69, 72};
constexpr uint8_t kRetro[] = {5, 16, 24, 25, 32, 70};

template <size_t N>
bool listed(const uint8_t (&ids)[N], uint8_t id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Menu rows of their own take these off the model colour-and-style row.
bool own_model_row(uint8_t id) {
  // The range 43-63 mixes distortions and materials. selectable_effect already refuses
  // distortions, so in next_effect this mainly removes materials, which the model slot itself may
  // still hold.
  return is_reflective_material(id) || (id >= 43 && id <= 63) || (id >= 74 && id <= 83) ||
         id == 90 || id == 91;
}

}  // namespace

std::string_view effect_group(uint8_t id) {
  if (id == 0 || id == 26) return "EFFECTS OFF";
  if (is_reflective_material(id)) return "REFLECTIVE MATERIALS";
  if (is_model_material(id)) return "MODEL MATERIALS";
  if (is_distortion_effect(id)) return "DISTORTIONS & MOTION";
  if (is_special_effect(id)) return "SPECIAL FX";
  if (listed(kDrawn, id)) return "DRAWN EFFECTS";
  if (listed(kStylized, id)) return "STYLIZED EFFECTS";
  if (listed(kRetro, id)) return "RETRO EFFECTS";
  return "COLOUR EFFECTS";
}

bool selectable_effect(uint8_t id, bool world) {
  if (id >= kEffectCount || id == 7 || id == 26 || is_special_effect(id) ||
      is_distortion_effect(id)) {
    return false;
  }
  // Id 6 is refused for models only, id 1 and the materials for the world only.
  if (!world) return id != 6;
  return !is_material_effect(id) && id != 1;
}

uint8_t next_effect(uint8_t current, bool world, bool backwards) {
  const uint8_t id = canonical_effect(current);
  const size_t count = effect_order.size();
  const auto last = std::find(effect_order.rbegin(), effect_order.rend(), id);
  // Turns the reverse iterator into a forward index. An id absent from the order counts as
  // position 0, so stepping forward starts at index 1.
  size_t position =
      last == effect_order.rend() ? 0 : static_cast<size_t>(effect_order.rend() - last) - 1;
  // Adding count - 1 modulo count steps back by one without going below zero: from index 0 of 81
  // it reaches 80.
  const size_t step = backwards ? count - 1 : 1;
  // At most one lap: 0 is accepted by both slots, so the walk always ends.
  for (size_t tried = 0; tried < count; ++tried) {
    position = (position + step) % count;
    const uint8_t candidate = effect_order[position];
    if (selectable_effect(candidate, world) && (world || !own_model_row(candidate))) {
      return candidate;
    }
  }
  return id;
}

bool slot_accepts(EffectSlot slot, uint8_t id) {
  // The family tests below all reject 0, so OFF must be let through first.
  if (id == 0) return true;
  switch (slot) {
    case EffectSlot::kModelEffect:
      return selectable_effect(id, false);
    case EffectSlot::kWorldEffect:
      return selectable_effect(id, true);
    case EffectSlot::kManipulation:
      return is_distortion_effect(id);
    case EffectSlot::kWorldDistortion:
      return is_world_distortion_effect(id);
    case EffectSlot::kModelSpecialFx:
    case EffectSlot::kWorldSpecialFx:
      return is_special_effect(id);
    case EffectSlot::kMaterial:
      return is_material_effect(id);
  }
  return false;
}

}  // namespace zorvane::render
