/*
 * Points the global render::preparation_events at a record owned by this object and puts the
 * earlier pointer back on destruction, so nested pumps must be destroyed in reverse order of
 * construction.
 */
#include "app/window/preparation_pump.h"

#include <SDL3/SDL.h>

#include "app/window/window_environment.h"
#include "diagnostics/environment.h"
#include "render/gpu/device/preparation.h"

namespace zorvane::app {

namespace {

void pump_sdl_events(void*) {
  SDL_PumpEvents();
}

}  // namespace

struct PreparationPump::Impl {
  render::PreparationEventPump record{pump_sdl_events, nullptr, 0, 0};
  render::PreparationEventPump* previous = nullptr;
  bool installed = false;
};

PreparationPump::PreparationPump() : impl_(std::make_unique<Impl>()) {
  impl_->previous = render::preparation_events;
  impl_->installed = !diagnostics::environment_switch("ZORVANE_TEST_BLOCKING_GPU_PREPARE");
  // With the switch set the global becomes null even if an outer pump was installed; that one
  // returns with the destructor.
  render::preparation_events = impl_->installed ? &impl_->record : nullptr;
}

PreparationPump::~PreparationPump() {
  render::preparation_events = impl_->previous;
}

bool PreparationPump::installed() const {
  return impl_->installed;
}

uint32_t PreparationPump::jobs() const {
  return impl_->record.started;
}

uint32_t PreparationPump::pumps() const {
  return impl_->record.pumps;
}

}  // namespace zorvane::app
