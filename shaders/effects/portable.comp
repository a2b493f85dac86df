// The effects kernel: every numbered stage of the GPU effects chain (render/gpu/effects/
// sdl_gpu_effects.h) in one pipeline, the stage chosen by the `stage` field of the uniform block.
// The interface (bindings, blocks, pixel conventions) is in portable/interface.glsl; each family
// of stages lives in its own file and answers whether it handled the stage.
//
// CPU references: named in each stage file.
#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "portable/interface.glsl"
#include "portable/screen_stages.glsl"
#include "portable/image_stages.glsl"
#include "portable/scene_stages.glsl"
#include "portable/environment_stages.glsl"
#include "portable/style_stage.glsl"

void main() {
  if (run_screen_stage()) return;
  if (run_image_stage()) return;
  if (run_scene_stage()) return;
  if (run_environment_stage()) return;
  run_style_stage();
}
