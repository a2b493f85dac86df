// The upload block of the background passes (render/gpu/geometry/background_upload.h), read as
// 32-bit words, and the picture unit's tile formats over it. The includer declares
// `upload_words`.
#ifndef BACKGROUND_UPLOAD_GLSL
#define BACKGROUND_UPLOAD_GLSL

const uint CGRAM_WORD = 16384u;             // byte 65,536
const uint HORIZONTAL_TABLE_WORD = 16640u;  // byte 66,560: layer 2's per-line horizontal scroll
const uint VERTICAL_TABLE_WORD = 16864u;    // byte 67,456: layer 2's per-line vertical scroll
const uint REGION_WORD = 17088u;            // byte 68,352: 8 words per region
const uint MARGIN_WORD = 17600u;            // byte 70,400: the tunnel margin record

// Video memory wraps at 64 KiB.
uint vram_byte(uint address) {
  address &= 0xFFFFu;
  return (upload_words[address >> 2] >> ((address & 3u) * 8u)) & 0xFFu;
}

uint cgram(uint index) {
  return upload_words[CGRAM_WORD + (index & 0xFFu)];
}

// Map entry of tile (tx, ty) of a layer: 32 x 32-entry screens, two a row for a 64-wide map.
uint map_entry(uint map_base, uint tiles_wide, uint tx, uint ty) {
  uint word = (map_base + ((ty >> 5) * (tiles_wide >> 5) + (tx >> 5)) * 1024u + (ty & 31u) * 32u +
               (tx & 31u)) &
              0x7FFFu;
  return vram_byte(word * 2u) | (vram_byte(word * 2u + 1u) << 8);
}

// The raw value (0 transparent) of pixel (fx, fy) of an entry's tile, both below `edge`: flips
// mirror within the edge, a large tile's right and lower halves are tiles +1 and +16.
uint tile_value(uint char_base, uint bits, uint entry, uint fx, uint fy, uint edge) {
  if ((entry & 0x4000u) != 0u) fx = edge - 1u - fx;
  if ((entry & 0x8000u) != 0u) fy = edge - 1u - fy;
  uint tile = ((entry & 0x3FFu) + (fx >> 3) + (fy >> 3) * 16u) & 0x3FFu;
  uint row = char_base * 2u + tile * bits * 8u + (fy & 7u) * 2u;
  uint bit = 7u - (fx & 7u);
  uint value = 0u;
  for (uint pair = 0u; pair < bits / 2u; ++pair) {
    value |= ((vram_byte(row + pair * 16u) >> bit) & 1u) << (2u * pair);
    value |= ((vram_byte(row + pair * 16u + 1u) >> bit) & 1u) << (2u * pair + 1u);
  }
  return value;
}

// The palette index of a value under an entry's palette; 0 stays 0.
uint palette_index(uint entry, uint value, uint bits) {
  if (value == 0u) return 0u;
  if (bits == 8u) return value;
  return (((entry >> 10) & 7u) << bits) + value;
}

bool black(uint index) {
  return (cgram(index) & 0x7FFFu) == 0u;
}

int floor_divide(int a, int b) {
  int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int floor_modulo(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

// The logical pixel of output pixel `position`: an even share of the logical size, or with a
// jitter the output pixel's centre moved by minus the jitter in steps of 1/256, clamped inside.
int logical_position(uint position, uint logical, uint size, float jitter, bool jittered) {
  int scaled = int(position * logical);
  if (!jittered) return scaled / int(size);
  int shift = int(roundEven((jitter - 0.5) * 256.0));
  int l = scaled / int(size) +
          floor_divide((scaled % int(size)) * 256 - shift * int(logical), int(size) * 256);
  return clamp(l, 0, int(logical) - 1);
}

// The tag word of a drawn background pixel.
uint background_word(uint index, uint tag) {
  return (index & 0xFFu) | (tag << 8) | 0x04000000u;
}

#endif  // BACKGROUND_UPLOAD_GLSL
