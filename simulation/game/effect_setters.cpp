// The validating setters the driver pushes effect and environment choices through, and the
// conversions between pool handles and the object-record pointers the cartridge keeps in RAM.
#include <array>

#include "catalogue/effect_catalogue.h"
#include "catalogue/environment_limits.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

// Each byte is judged alone: one slot's bad id does not clear the others.
void GameSimulation::set_extra_effects(uint8_t world_distortion, uint8_t model_special,
                                       uint8_t world_special) {
  using render::EffectSlot;
  const auto kept = [](EffectSlot slot, uint8_t id) {
    return render::slot_accepts(slot, id) ? id : uint8_t{0};
  };
  extra_effects = {kept(EffectSlot::kWorldDistortion, world_distortion),
                   kept(EffectSlot::kModelSpecialFx, model_special),
                   kept(EffectSlot::kWorldSpecialFx, world_special)};
}

// The six values belong together: a set with any value beyond its bound is not clamped piece by
// piece but replaced as a whole by the defaults.
void GameSimulation::set_environment(const std::array<uint8_t, 6>& values) {
  environment = render::valid_environment(values) ? values : std::array<uint8_t, 6>{};
}

uint16_t GameSimulation::native_pointer(uint16_t handle) const {
  return map_vm.original_object_pointer(handle);
}

uint16_t GameSimulation::handle_from_native_pointer(uint16_t pointer) const {
  const uint16_t handle = map_vm.native_object_handle(pointer);
  return pool.is_active(handle) ? handle : 0;
}

}  // namespace zorvane::simulation
