// The environment stages of the effects kernel: shadows (15), reflection (30), the environment pass (31), fog (40) and environment detail (41).
// Not built yet: the chain refuses settings that ask for them, so no dispatch reaches here.

bool run_environment_stage() {
  return false;
}
