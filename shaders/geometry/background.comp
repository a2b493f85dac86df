#version 450
#extension GL_GOOGLE_include_directive : require
// Console background layers 1 and 3, one thread per output pixel. CPU reference:
// render/layers/background_renderer.cpp:BackgroundRenderer::draw_bg1 and draw_bg3 (through
// render/layers/plain_layer.cpp:draw_plain_layer).
layout(local_size_x = 8, local_size_y = 8) in;

#include "unfolded_uniforms.glsl"

layout(set = 0, binding = 0, std430) readonly buffer Upload {
  uint upload_words[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Pixels {
  uint pixels[];
};

// render/gpu/geometry/background_upload.h: BackgroundUniforms.
struct LayerValues {
  uint width;  // output, physical
  uint height;
  uint scale;
  uint bits;  // per pixel of the layer's tiles
  uint map_base;
  uint char_base;
  uint tiles_wide;
  uint tiles_high;
  int scroll_x;
  int scroll_y;
  int origin_x;
  int clip_left;  // drawn logical columns [clip_left, clip_right)
  int clip_right;
  uint mosaic;
  uint tile_edge;
  uint priority;  // 0 both, 1 low tiles only, 2 high tiles only
  uint tag;
  uint enabled;
  uint transparent_black;
  uint text_outline;
  uint logical_width;
  uint logical_height;
  vec2 raster_jitter;
};
// Read at an index the software device cannot fold (unfolded_uniforms.glsl): the switches and
// the clip steer the control flow, and each layer's draw would otherwise cost a compilation.
layout(set = 2, binding = 0, std140) uniform Layer {
  LayerValues layer_rows[1];
};
// The block as main reads it.
uint width;
uint height;
uint scale;
uint bits;
uint map_base;
uint char_base;
uint tiles_wide;
uint tiles_high;
int scroll_x;
int scroll_y;
int origin_x;
int clip_left;
int clip_right;
uint mosaic;
uint tile_edge;
uint priority;
uint tag;
uint enabled;
uint transparent_black;
uint text_outline;
uint logical_width;
uint logical_height;
vec2 raster_jitter;

void load_layer_values() {
  const LayerValues v = layer_rows[unfolded_uniform_row()];
  width = v.width;
  height = v.height;
  scale = v.scale;
  bits = v.bits;
  map_base = v.map_base;
  char_base = v.char_base;
  tiles_wide = v.tiles_wide;
  tiles_high = v.tiles_high;
  scroll_x = v.scroll_x;
  scroll_y = v.scroll_y;
  origin_x = v.origin_x;
  clip_left = v.clip_left;
  clip_right = v.clip_right;
  mosaic = v.mosaic;
  tile_edge = v.tile_edge;
  priority = v.priority;
  tag = v.tag;
  enabled = v.enabled;
  transparent_black = v.transparent_black;
  text_outline = v.text_outline;
  logical_width = v.logical_width;
  logical_height = v.logical_height;
  raster_jitter = v.raster_jitter;
}

#include "background_upload.glsl"

// The palette index at logical (lx, ly), 0 where nothing is drawn.
uint sample_layer(int lx, int ly) {
  if (lx < clip_left || lx >= clip_right || ly < 0 || ly >= int(logical_height)) return 0u;
  int m = int(mosaic);
  int mosaic_x = origin_x + floor_divide(lx - origin_x, m) * m;
  int mosaic_y = ly - ly % m;
  uint px = uint(mosaic_x - origin_x + scroll_x) & (tiles_wide * tile_edge - 1u);
  uint py = uint(mosaic_y + scroll_y) & (tiles_high * tile_edge - 1u);
  uint entry = map_entry(map_base, tiles_wide, px / tile_edge, py / tile_edge);
  if (priority != 0u && ((entry >> 13) & 1u) != (priority == 2u ? 1u : 0u)) return 0u;
  uint value =
      tile_value(char_base, bits, entry, px & (tile_edge - 1u), py & (tile_edge - 1u), tile_edge);
  uint index = palette_index(entry, value, bits) & 0xFFu;
  if (index != 0u && transparent_black != 0u && black(index)) return 0u;
  return index;
}

// Text outline: dark text pixels become 254 so that the post-processing draws a clean edge.
bool dark(uint colour) {
  uint r = colour & 31u;
  uint g = (colour >> 5) & 31u;
  uint b = (colour >> 10) & 31u;
  return r + g + b <= 24u || 54u * r + 183u * g + 19u * b < 4096u;
}

void main() {
  load_layer_values();
  uvec2 position = gl_GlobalInvocationID.xy;
  if (position.x >= width || position.y >= height) return;
  uint pixel = position.y * width + position.x;
  pixels[pixel] = 0u;
  bool jittered = raster_jitter != vec2(0.0);
  int lx = logical_position(position.x, logical_width, width, raster_jitter.x, jittered);
  int ly = logical_position(position.y, logical_height, height, raster_jitter.y, jittered);
  if (enabled == 0u || lx < clip_left || lx >= clip_right) return;
  uint index = sample_layer(lx, ly);
  if (text_outline != 0u) {
    if (index != 0u) {
      if (dark(cgram(index))) index = 254u;
    } else if (sample_layer(lx - 1, ly) != 0u || sample_layer(lx + 1, ly) != 0u ||
               sample_layer(lx, ly - 1) != 0u || sample_layer(lx, ly + 1) != 0u) {
      index = 255u;
    }
  }
  if (index != 0u) pixels[pixel] = background_word(index, tag);
}
