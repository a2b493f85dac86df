// The scene stages of the effects kernel: persistence and phosphor (32), whole-frame enhancements (33), scene items (34), ambient occlusion and depth of field (35), adaptive exposure (36 to 38) and the camera response (39).
// Not built yet: the chain refuses settings that ask for them, so no dispatch reaches here.

bool run_scene_stage() {
  return false;
}
