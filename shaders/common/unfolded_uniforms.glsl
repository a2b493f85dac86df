// Uniform blocks read through an index the software device cannot fold. Mesa's software Vulkan
// device compiles a shader anew for every new value of a uniform that steers its control flow
// when the shader reads that uniform at a fixed offset, so each pass or frame whose settings
// differ from the last would cost a compilation. A block declared as an array of one element
// (or of rows) and read at unfolded_uniform_row() keeps one compiled shader. The index is the
// work group's z, always 0: the passes that include this dispatch one layer of work groups.
#ifndef UNFOLDED_UNIFORMS_GLSL
#define UNFOLDED_UNIFORMS_GLSL

uint unfolded_uniform_row() {
  return gl_WorkGroupID.z;
}

#endif
