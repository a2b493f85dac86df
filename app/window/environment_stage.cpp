#include "app/window/environment_stage.h"

namespace zorvane::app {

void apply_environment_stage(const render::Framebuffer& /*frame*/, std::vector<uint8_t>& /*rgba*/,
                             const PresentationEffects& /*effects*/,
                             render::RowWorkers& /*workers*/) {}

}  // namespace zorvane::app
