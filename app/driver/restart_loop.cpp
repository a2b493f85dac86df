#include "app/driver/restart_loop.h"

#include "app/driver/run.h"

namespace zorvane::app {

RestartState initial_restart_state(const ProcessState& process, const std::string& start_map) {
  RestartState loop;
  loop.start_map = start_map;
  loop.run_experience = process.test.experience.value_or(process.settings.experience);
  return loop;
}

void run_restart_loop(ProcessState& process, RestartState& loop) {
  while (loop.restart_requested) {
    loop.restart_requested = false;
    GameRun run(process, loop);
    if (loop.running) run.play();
  }
}

}  // namespace zorvane::app
