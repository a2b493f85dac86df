// SEAM(interpreter): the map bytecode interpreter (the run loop over the due records, the
// framed ROM calls of its records, the table spawns) replaces this file. Until it lands a due
// record cannot run, and an advance that finds one fails loudly instead of skipping the script.
#include <stdexcept>

#include "simulation/map_vm.h"

namespace zorvane::simulation {

void MapVm::execute_ready_records() {
  throw std::logic_error("map bytecode interpreter is not available");
}

}  // namespace zorvane::simulation
