// The 96-byte raster command the CPU recorder writes (render/software/raster_commands.h:
// RasterCommand), read unchanged; the row-span grids of the model passes use the same record.
#ifndef RASTER_COMMAND_GLSL
#define RASTER_COMMAND_GLSL

struct Command {
  int left;
  int top;
  int right;
  int bottom;
  uint even;
  uint odd;
  uint dither;
  uint tag;
  uint texture_offset;
  uint u_mask;
  uint v_mask;
  uint colour_base;
  int u;
  int v;
  int du;
  int dv;
  vec4 surface;
  uint has_surface;
  uint textured;
  uint scroll_x;
  uint scroll_y;
};

const uint KIND_SOLID = 0u;
const uint SOLID_COLUMNS_ONLY = 1u;
const uint SOLID_WAVE = 2u;
const uint SOLID_MASKED = 4u;

#endif  // RASTER_COMMAND_GLSL
