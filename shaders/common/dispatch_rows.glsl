// Dispatches of more work groups than one dimension holds are laid out in rows
// (render/gpu/device/gpu_limits.h: dispatch_layout). Include after the local_size declaration.
#ifndef DISPATCH_ROWS_GLSL
#define DISPATCH_ROWS_GLSL

// The work group's number across the rows.
uint row_dispatch_group() {
  return gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
}

// The invocation's number across the rows, for one-dimensional work groups.
uint row_dispatch_index() {
  return row_dispatch_group() * gl_WorkGroupSize.x + gl_LocalInvocationID.x;
}

#endif
