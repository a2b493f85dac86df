// The frame style stage of the effects kernel (4): one style for model pixels and one for world
// pixels (modelEffect/worldEffect with modelIntensity/worldIntensity, `pad1` the time in seconds
// as f32 bits). Every read comes from the unstyled input frame; HUD pixels never change, and no
// style takes colour from a HUD pixel or from the other side (world or not) of the pixel.
//
// CPU references: render/styles/ (apply_effect): colour_styles.cpp with colour_neighbourhoods.cpp
// and colour_style_tables.h, distortions.cpp, special_fx.cpp. The integer styles follow them
// operation for operation; the special effects (84 to 91) use the same single-precision formulas.

const int kStyleDither[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
const ivec3 kStyleThermal[5] = ivec3[5](ivec3(8, 5, 40), ivec3(65, 20, 150), ivec3(220, 30, 70),
                                        ivec3(255, 150, 15), ivec3(255, 255, 210));
const ivec3 kStyleCga[4] =
    ivec3[4](ivec3(0, 0, 0), ivec3(0, 170, 170), ivec3(170, 0, 170), ivec3(255, 255, 255));
const ivec3 kStyleHandheld[4] =
    ivec3[4](ivec3(15, 56, 15), ivec3(48, 98, 48), ivec3(139, 172, 15), ivec3(155, 188, 15));
const ivec3 kStylePopArt[3] = ivec3[3](ivec3(255, 220, 35), ivec3(243, 48, 135), ivec3(29, 207, 235));
// The metals 74 to 79 and 82: base, body, shine; the edge amount apart.
const ivec3 kStyleMetalBase[9] =
    ivec3[9](ivec3(31, 36, 46), ivec3(55, 37, 8), ivec3(53, 24, 25), ivec3(20, 30, 42),
             ivec3(24, 8, 40), ivec3(6, 18, 54), ivec3(0), ivec3(0), ivec3(11, 14, 18));
const ivec3 kStyleMetalBody[9] =
    ivec3[9](ivec3(175, 190, 208), ivec3(165, 127, 42), ivec3(177, 112, 99), ivec3(117, 145, 171),
             ivec3(108, 43, 156), ivec3(26, 85, 167), ivec3(0), ivec3(0), ivec3(56, 67, 78));
const ivec3 kStyleMetalShine[9] =
    ivec3[9](ivec3(235, 245, 255), ivec3(255, 224, 120), ivec3(255, 205, 191),
             ivec3(185, 220, 255), ivec3(212, 129, 255), ivec3(110, 190, 255), ivec3(0), ivec3(0),
             ivec3(148, 165, 181));
const int kStyleMetalEdge[9] = int[9](20, 14, 16, 22, 28, 26, 0, 0, 12);

// ---- The frame as the styles read it.

ivec3 style_rgb(ivec2 q) {
  return ivec3(read_colour(q).rgb);
}
int style_luma_sum(ivec3 c) {
  return 77 * c.r + 150 * c.g + 29 * c.b;
}
int style_luma(ivec3 c) {
  return style_luma_sum(c) >> 8;
}
ivec2 style_clamp(ivec2 q) {
  return clamp(q, ivec2(0), ivec2(int(width) - 1, int(height) - 1));
}
// Whether the pixel at q (inside the frame) may lend its colour to a pixel of side `world`.
bool style_lends(ivec2 q, bool world) {
  const uint tag = layer_tag(q);
  return tag != kTagHud && world_tag(tag) == world;
}
// The colour at q clamped into the frame, or the pixel's own when q may not lend it.
ivec3 style_sample(ivec2 q, ivec2 p, bool world) {
  q = style_clamp(q);
  return style_lends(q, world) ? style_rgb(q) : style_rgb(p);
}

// ---- Edge flags.

bool style_model_material(int id) {
  return (id >= 54 && id <= 57) || (id >= 61 && id <= 63) || (id >= 74 && id <= 83);
}
bool style_uses_luma_edge(int id) {
  return id == 2 || id == 3 || id == 6 || id == 13 || id == 34 || id == 37 || id == 39 ||
         id == 41 || id == 66 || id == 67 || id == 68 || style_model_material(id);
}
// A luma step of more than 28 to the pixel one step right or below, whatever its tag.
bool style_luma_edge(ivec2 p, int s, int own) {
  const int right = style_luma(style_rgb(ivec2(min(p.x + s, int(width) - 1), p.y)));
  const int below = style_luma(style_rgb(ivec2(p.x, min(p.y + s, int(height) - 1))));
  return abs(right - own) > 28 || abs(below - own) > 28;
}
// CEL-DRAWN and COMIC: a non-HUD direct neighbour one step away that is more than 40 darker.
bool style_dark_outline(ivec2 p, int s, int own) {
  for (int i = 0; i < 4; ++i) {
    const ivec2 d = i == 0 ? ivec2(-s, 0) : i == 1 ? ivec2(s, 0) : i == 2 ? ivec2(0, -s) : ivec2(0, s);
    const ivec2 q = style_clamp(p + d);
    if (layer_tag(q) == kTagHud) continue;
    if (style_luma(style_rgb(q)) < own - 40) return true;
  }
  return false;
}

// ---- Neighbourhoods of the 3 x 3 samples one step apart that may lend their colour.

ivec3 style_bloom_glow(ivec2 p, int s, bool world) {
  ivec3 sum = ivec3(0);
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const ivec2 q = style_clamp(p + ivec2(i, j) * s);
      if (!style_lends(q, world)) continue;
      const ivec3 c = style_rgb(q);
      const int m = max(c.r, max(c.g, c.b));
      if (m > 160) sum += c * (m - 160) / 95;
    }
  }
  return sum;
}

ivec3 style_watercolour_area(ivec2 p, int s, bool world, int own) {
  ivec3 sum = ivec3(0);
  int count = 0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const ivec2 q = style_clamp(p + ivec2(i, j) * s);
      if (!style_lends(q, world)) continue;
      const ivec3 c = style_rgb(q);
      if (abs(style_luma(c) - own) > 32) continue;
      const int weight = i == 0 && j == 0 ? 4 : 1;
      sum += weight * c;
      count += weight;
    }
  }
  return sum / max(count, 1);
}

ivec3 style_mosaic_area(ivec2 p, int s, bool world) {
  const int block = 3 * s;
  const ivec2 corner = (p / block) * block;
  ivec3 sum = ivec3(0);
  int count = 0;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const ivec2 q = style_clamp(corner + ivec2(i, j) * s);
      if (!style_lends(q, world)) continue;
      sum += style_rgb(q);
      ++count;
    }
  }
  return count == 0 ? style_rgb(p) : sum / count;
}

// The mean colour of the fullest of four luma bands (ties to the darker band).
ivec3 style_oil_paint_area(ivec2 p, int s, bool world) {
  ivec3 sums[4] = ivec3[4](ivec3(0), ivec3(0), ivec3(0), ivec3(0));
  int counts[4] = int[4](0, 0, 0, 0);
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const ivec2 q = style_clamp(p + ivec2(i, j) * s);
      if (!style_lends(q, world)) continue;
      const ivec3 c = style_rgb(q);
      const int band = style_luma_sum(c) >> 14;
      sums[band] += c;
      counts[band] += 1;
    }
  }
  int best = 0;
  for (int b = 1; b < 4; ++b) {
    if (counts[b] > counts[best]) best = b;
  }
  return counts[best] == 0 ? style_rgb(p) : sums[best] / counts[best];
}

int style_emboss_luma(ivec2 p, int s, int own) {
  const ivec2 left = ivec2(max(p.x - s, 0), p.y);
  return layer_tag(left) == kTagHud ? own : style_luma(style_rgb(left));
}

// ---- The colour looks.

ivec3 style_duotone(int L, ivec3 dark, ivec3 light) {
  return (dark * (255 - L) + light * L) / 255;
}
int style_highlight(int L) {
  const int h = max(L - 128, 0);
  return h * h;
}
int style_specular(int L) {
  const int h = max(L - 105, 0);
  return h * h;
}
ivec3 style_prism_band(int L) {
  const ivec3 w = (2 * L + ivec3(0, 128, 256)) % 384 - 192;
  return mix(ivec3(0), 255 - 4 * abs(w), lessThan(abs(w), ivec3(64)));
}
ivec3 style_gem(int L, int edge_on, ivec3 base, ivec3 body, ivec3 shine, ivec3 edge) {
  const int h = style_highlight(L) >> 6;
  return min(base + body * L / 255 + shine * h / 255 + edge * edge_on, ivec3(255));
}

// The styled colour of a colour look; `area` is the neighbourhood that the look reads (its
// bloom glow, watercolour, mosaic or oil paint area, or the emboss luma in x).
ivec3 style_colour(int id, ivec3 c, bool E, ivec2 cell, ivec3 area) {
  const int S = style_luma_sum(c);
  const int L = S >> 8;
  const int inv = 255 - L;
  const int e = E ? 1 : 0;
  const int m = max(c.r, max(c.g, c.b));
  switch (id) {
    case 1: {
      if (E) return c / 4;
      const int mm = max(m, 1);
      const int level = (mm + 25) / 51 * 51;
      return (c * level + mm / 2) / mm;
    }
    case 2: {
      const int v = E ? 16 : S < 7680 ? 24 : 235;
      return ivec3(v);
    }
    case 3:
      return E ? ivec3(35, 255, 255) : c / 5;
    case 4:
      return ivec3(L);
    case 5: {
      const int threshold = kStyleDither[(cell.y % 4) * 4 + cell.x % 4] * 16;
      return min((threshold + 4 * c) / 256, ivec3(4)) * 255 / 4;
    }
    case 6: {
      if (E) return ivec3(130, 220, 255);
      const int grid = (cell.x % 16 == 0 || cell.y % 16 == 0) ? 12 : 0;
      return ivec3(8, 24, 58) + grid;
    }
    case 7:
      return min(c + area / 12, ivec3(255));
    case 8:
      return min(ivec3((c.r * 101 + c.g * 197 + c.b * 48) / 256,
                       (c.r * 89 + c.g * 176 + c.b * 43) / 256,
                       (c.r * 70 + c.g * 137 + c.b * 34) / 256),
                 ivec3(255));
    case 9: {
      const int band = S >> 14;
      const int f = L - 64 * band;
      return (kStyleThermal[band] * (64 - f) + kStyleThermal[band + 1] * f) / 64;
    }
    case 10: {
      ivec3 v = ivec3(L / 7, min(6 * L / 5, 231) + 24, L / 4);
      if (cell.y % 2 != 0) v = v * 4 / 5;
      return v;
    }
    case 11:
      return ((5 * c) >> 3) + 96;
    case 12: {
      if (E) return ivec3(L / 5);
      const int mm = max(m, 1);
      const int level = min((mm + 31) & ~63, 255);
      return (c * level + mm / 2) / mm;
    }
    case 13:
      return E ? ivec3(255, 75, 255) : style_duotone(L, ivec3(55, 8, 100), ivec3(70, 250, 245));
    case 14:
      return min(c + 25 - (c + 25) % 51, ivec3(255));
    case 15:
      return style_duotone(L, ivec3(8, 24, 65), ivec3(224, 250, 246));
    case 16: {
      const ivec3 curve = (765 - 2 * c) * c * c / 65025;
      return min(curve * ivec3(106, 100, 87) / 100 + ivec3(9, 4, 6), ivec3(255));
    }
    case 17:
      return 255 - c;
    case 18:
      return mix(510 - 2 * c, 2 * c, lessThan(c, ivec3(128)));
    case 19:
      return ivec3(255, 176, 32) * L / 255;
    case 20:
      return ivec3(55, 255, 130) * L / 255;
    case 21:
      return style_duotone(L, ivec3(8, 22, 70), ivec3(224, 246, 240));
    case 22:
      return style_duotone(L, ivec3(30, 10, 8), ivec3(255, 190, 120));
    case 23:
      return style_duotone(L, ivec3(35, 12, 65), ivec3(250, 215, 255));
    case 24:
      return kStyleCga[S >> 14];
    case 25:
      return cell.y % 2 != 0 ? (c * 39324) >> 16 : c;
    case 31:
      return (c + 2 * style_duotone(L, ivec3(0, 64, 80), ivec3(255, 180, 92))) / 3;
    case 32:
      return kStyleHandheld[S >> 14];
    case 33:
      return min((area + 15) / 32 * 32, ivec3(255)) * 7 / 8 + 24;
    case 34:
      return ivec3(E ? 235 : S / 2560 + 12);
    case 35: {
      const int relief = L - area.x;
      return ivec3(relief < -64 ? 0 : min(2 * relief + 128, 255));
    }
    case 36: {
      ivec3 r;
      for (int k = 0; k < 3; ++k) {
        const int o = S >= 32768 ? 255 - ((510 - 2 * c[k]) * inv) / 255 : c[k] * 2 * L / 255;
        const int total = o + 3 * L;
        r[k] = total < 192 ? 0 : min(div_trunc((total / 4) * 7 - 784, 4), 143) + 112;
      }
      return r;
    }
    case 37:
      return E ? ivec3(8) : min(((c + c / 4 + 7) & ~63) + 16, ivec3(255));
    case 38: {
      const int ink = (765 - 3 * L) >> 2;
      const int warm = max(c.r - c.b, 0);
      return ivec3(250, 237, 208) - ivec3(205, 155, 65) * ink / 255 -
             warm * ivec3(0, 110, 120) / 255;
    }
    case 39: {
      const int intensity = E ? 255 : 3 * L / 4 + 24;
      const ivec3 v = ivec3(32, 210, 255) * intensity / 255;
      return cell.y % 4 == 3 ? 2 * v / 5 : v;
    }
    case 40: {
      const bool inner = cell.x % 3 != 0 && cell.y % 3 != 0;
      return inner ? min(area + 10, ivec3(255)) : area * 2 / 3;
    }
    case 41:
      return ivec3(E ? 32 : 246 - ((inv * inv * 32897) >> 24));
    case 42: {
      ivec3 r;
      for (int k = 0; k < 3; ++k) {
        const int v = 6 * area[k] - 768;
        r[k] = v < -644 ? 0 : min(div_trunc(v, 5), 127) + 128;
      }
      return r;
    }
    case 54:
      return min(3 * style_prism_band(L) / 4 + 24 + (style_highlight(L) >> 7) + 48 * e, ivec3(255));
    case 55:
      return min(c / 8 + (S >> 10) + (style_highlight(L) >> 7) + 75 * e + ivec3(30, 65, 85),
                 ivec3(255));
    case 56:
      return min(ivec3(9, 7, 18) + (S >> 12) + 3 * (style_highlight(L) >> 6) / 4 + 36 * e,
                 ivec3(255));
    case 57:
      return min(style_prism_band(L) / 5 + (S >> 10) + (style_highlight(L) >> 8) + 125 + 18 * e,
                 ivec3(255));
    case 61:
      return style_gem(L, e, ivec3(40, 3, 12), ivec3(180, 12, 42), ivec3(255, 115, 145),
                       ivec3(50, 15, 22));
    case 62:
      return style_gem(L, e, ivec3(6, 30, 20), ivec3(65, 145, 90), ivec3(120, 230, 170),
                       ivec3(20, 35, 25));
    case 63:
      return min(ivec3(200, 190, 166) * L / 255 + style_highlight(L) / 192 + 25 + 18 * e,
                 ivec3(255));
    case 64:
      return style_duotone(L, ivec3(14, 17, 54), ivec3(255, 189, 101));
    case 65:
      if (S >= 32768)
        return (ivec3(194, 58, 112) * inv + ivec3(255, 239, 193) * (L - 128)) / 127;
      return (ivec3(10, 48, 71) * (128 - L) + ivec3(194, 58, 112) * L) / 128;
    case 66:
      if (E || S < 19968) return ivec3(25, 30, 29);
      return S > 42495 ? ivec3(248, 224, 170) : ivec3(180, 115, 73);
    case 67:
      return ivec3(5, 25, 47) + 70 * e + ivec3(80, 185, 220) * inv / 255;
    case 68: {
      if (E) return ivec3(22);
      const int dominant = (c.b > c.r && c.b > c.g) ? 2 : c.g > c.r ? 1 : 0;
      const ivec3 colour = kStylePopArt[dominant];
      return S <= 18431 ? colour / 3 : colour;
    }
    case 69: {
      const ivec3 w = (3 * L + 768 + 111 * ivec3(0, 1, 2) + c.r - c.g) % 384 - 192;
      const ivec3 mm = min(3 * abs(w), ivec3(255));
      return (765 - 3 * mm) / 4 + 36;
    }
    case 70: {
      ivec3 r;
      for (int k = 0; k < 3; ++k) {
        const int v = min((k == cell.x % 3 ? 115 : 43) * c[k] / 100, 255);
        r[k] = cell.y % 3 == 2 ? (3 * v) >> 2 : v;
      }
      return r;
    }
    case 71: {
      const int b = S < 14080 ? 0 : min(2 * L, 365) - 110;
      if (c.r > 90 && c.r > (c.g * 78648) >> 16 && c.r > (c.b * 78648) >> 16)
        return ivec3(max(b, c.r), b / 5, b / 5);
      return ivec3(b);
    }
    case 72:
      return min(ivec3(12, 5, 34) + m * ivec3(130, 65, 215) / 255 +
                     (max(m, 150) - 150) * ivec3(80, 170, 40) / 105,
                 ivec3(255));
    case 73:
      if ((S & 0x1C00) == 0) return ivec3(239, 229, 170);
      return ivec3(23, 19, 12) * (S >> 13) + ivec3(18, 46, 34);
    case 74:
    case 75:
    case 76:
    case 77:
    case 78:
    case 79:
    case 82: {
      const int spec = style_specular(L) / 90;
      const int i = id - 74;
      return kStyleMetalBase[i] + kStyleMetalEdge[i] * e + kStyleMetalBody[i] * L / 255 +
             kStyleMetalShine[i] * spec / 255;
    }
    case 80: {
      const ivec3 w = (3 * L + 107 * ivec3(0, 1, 2)) % 360 - 180;
      return min((180 - abs(w)) / 3 + S / 768 + style_specular(L) / 180 + 80 + 20 * e,
                 ivec3(255));
    }
    case 81: {
      const int veins = (abs(c.b - c.g) + abs(c.g - c.r)) / 5;
      return ivec3(8, 5, 0) + S / 1280 + style_specular(L) / 360 + 178 + 10 * e - veins;
    }
    case 83:
      return ivec3(24, 8, 5) + 18 * e + ivec3(220, 68, 12) * (2 * max(L, 65) - 130) / 255 +
             ivec3(255, 171, 85) * (style_specular(L) / 90) / 255;
  }
  return c;
}

ivec3 style_colour_look(int id, ivec2 p, int s, bool world) {
  const ivec3 c = style_rgb(p);
  const int L = style_luma(c);
  bool E = false;
  if (style_uses_luma_edge(id)) {
    E = style_luma_edge(p, s, L);
  } else if (id == 1 || id == 12) {
    E = style_dark_outline(p, s, L);
  }
  ivec3 area = ivec3(0);
  if (id == 7) area = style_bloom_glow(p, s, world);
  if (id == 33) area = style_watercolour_area(p, s, world, L);
  if (id == 40) area = style_mosaic_area(p, s, world);
  if (id == 42) area = style_oil_paint_area(p, s, world);
  if (id == 35) area = ivec3(style_emboss_luma(p, s, L));
  return clamp(style_colour(id, c, E, p / s, area), ivec3(0), ivec3(255));
}

// ---- The distortions: where the pixel's colour comes from.

int style_ripple_wave(int v) {
  const int m = v % 64;
  const int t = m <= 32 ? m - 32 : 32 - m;
  return t < -15 ? (t + 48) * (t + 16) : 256 - t * t;
}

// PIXEL SORT: the run of eight cells holding x, ordered by luma (stable).
ivec2 style_pixel_sort(ivec2 p, int s, bool world) {
  const int start = p.x / (8 * s) * (8 * s);
  const int own = style_luma(style_rgb(p));
  int keys[8];
  int order[8];
  for (int i = 0; i < 8; ++i) {
    const ivec2 q = ivec2(min(start + i * s, int(width) - 1), p.y);
    keys[i] = style_lends(q, world) ? style_luma(style_rgb(q)) : own;
  }
  for (int i = 0; i < 8; ++i) {
    int j = i;
    while (j > 0 && keys[order[j - 1]] > keys[i]) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = i;
  }
  return ivec2(s * order[(p.x / s) % 8] + start + p.x % s, p.y);
}

ivec2 style_distortion_source(int id, ivec2 p, int s, bool world) {
  const int W = int(width), H = int(height);
  const int x = p.x, y = p.y;
  switch (id) {
    case 43:
      return abs(2 * p + 1 - ivec2(W, H));
    case 45:
      return style_pixel_sort(p, s, world);
    case 48: {
      const int t = 16 * s;
      const int bx = x / t, by = y / t;
      switch ((3 * bx + 5 * by) % 4) {
        case 0: return ivec2(bx * t + y % t, (by + 1) * t - 1 - x % t);
        case 1: return ivec2((bx + 1) * t - 1 - x % t, (by + 1) * t - 1 - y % t);
        case 2: return ivec2((bx + 1) * t - 1 - y % t, by * t + x % t);
      }
      return p;
    }
    case 49: {
      const int q = x / (3 * s);
      const int n = ((13 * q) ^ (q >> 1)) & 31;
      const int d = H < 3 ? 1 : H - 1;
      return ivec2(x, y - (y * s * n) / d);
    }
    case 50:
      return ivec2(x + s * (style_ripple_wave(y / s) / 16),
                   y + (s * (style_ripple_wave(x / s) / 16)) / 4);
    case 51: {
      const int hw = W / 2, hh = H / 2;
      const int w = W < 2 ? 1 : W, h = H < 2 ? 1 : H;
      const int tx = div_trunc((x - hw) * 128, w), ty = div_trunc((y - hh) * 128, h);
      const int r = ((tx * tx + ty * ty) >> 6) + 192;
      return ivec2(hw + div_trunc((x - hw) * r, 256), hh + div_trunc((y - hh) * r, 256));
    }
    case 52: {
      const int h = 12 * s;
      const int slat = y / h;
      return ivec2(slat % 2 != 0 ? x + 6 * s : x - 6 * s, (y % h) / 2 + 3 * s + h * slat);
    }
    case 53: {
      const int c = 24 * s;
      if ((x / c + y / c) % 2 != 0) return ivec2((x / c + 1) * c - x % c - 1, y);
      return ivec2(x, (y / c + 1) * c - y % c - 1);
    }
    case 58: {
      const int dx = x - W / 2, dy = y - H / 2;
      const int d = (abs(dx) + abs(dy)) / s;
      const int a = d <= 96 ? 96 - d : 0;
      return ivec2(x - div_trunc(dy * a, 128), y + div_trunc(dx * a, 128));
    }
    case 59: {
      const int dx = x - W / 2, dy = y - H / 2;
      const int ax = abs(dx), ay = abs(dy);
      const int u = max(ax, ay) + 3 * min(ax, ay) / 8;
      const int m = (u / s) % 64;
      const int w = s * ((m <= 32 ? m - 32 : 32 - m) + 16);
      const int divisor = max(u, s);
      return ivec2(x + div_trunc(dx * w, divisor), y + div_trunc(dy * w, divisor));
    }
    case 60: {
      const int t = 32 * s;
      const int g = x % t + y % t < t ? s : -s;
      return ivec2(x + 12 * g, y - 8 * g);
    }
  }
  return p;
}

ivec3 style_distortion(int id, ivec2 p, int s, bool world) {
  if (id == 44) {
    const int shift = 6 * s;
    return ivec3(style_sample(p - ivec2(shift, 0), p, world).r, style_rgb(p).g,
                 style_sample(p + ivec2(shift, 0), p, world).b);
  }
  return style_sample(style_distortion_source(id, p, s, world), p, world);
}

// ---- The special effects: a displacement and a glow per logical position and time.

float style_fract(float v) {
  return v - floor(v);
}
float style_noise(float a, float b) {
  uint h = uint(int(floor(a))) * 1664525u + uint(int(floor(b))) * 1013904223u;
  h ^= h >> 16u;
  h *= 0x85EBCA77u;
  h ^= h >> 13u;
  return float(h & 0xFFFFu) / 65535.0;
}

// The edge of 84 to 91: a change of tag to the right or below, or a luma step of 29 or more
// to the right.
float style_special_edge(ivec2 p, int s) {
  const ivec2 right = ivec2(min(p.x + s, int(width) - 1), p.y);
  const ivec2 below = ivec2(p.x, min(p.y + s, int(height) - 1));
  const uint own = layer_tag(p);
  if (layer_tag(right) != own || layer_tag(below) != own) return 1.0;
  return abs(style_luma(style_rgb(right)) - style_luma(style_rgb(p))) >= 29 ? 1.0 : 0.0;
}

// Offset (xy) and factor (z) of the sample, the glow colour (rgb) and its amount (w).
struct StyleSpecial {
  vec3 shift;
  vec4 glow;
};

StyleSpecial style_special(int id, float x, float y, float cx, float cy, float t, float edge) {
  StyleSpecial f;
  f.shift = vec3(0.0, 0.0, 1.0);
  f.glow = vec4(0.0);
  const float dx = x - cx, dy = y - cy;
  const float r = sqrt(dx * dx + dy * dy) + 0.001;
  switch (id) {
    case 84: {
      const float row = floor(y / 9.0);
      const float hex = min(28.0 * abs(0.58 * abs(style_fract(y / 9.0) - 0.5) +
                                       abs(style_fract((5.0 * row + x) / 10.0) - 0.5) - 0.48),
                            1.0);
      const float band = 1.0 - 18.0 * abs(style_fract(y / 96.0 - 0.3 * t) - 0.5);
      f.glow = vec4(0.1, 0.75, 1.0, 0.35 * max(band, 0.0) + 0.45 * (1.0 - hex) + 0.65 * edge);
      break;
    }
    case 85: {
      const float a = x + 7.0 * sin(0.19 * y + 3.0 * t) + 3.0 * sin(0.61 * y - 5.0 * t);
      const float bolt = min(61.0 * abs(style_fract(0.12 * t + (0.7 * y + a) / 61.0) - 0.5),
                             38.0 * abs(style_fract(a / 38.0) - 0.5));
      const float g = max(1.0 - 0.65 * bolt, 0.0);
      f.glow = vec4(0.5, 0.65, 1.0, (0.35 * sin(4.0 * t) + 0.65) * g + 0.3 * edge);
      break;
    }
    case 86: {
      const float q = 70.0 * atan(dy, dx);
      const float u = style_noise(q, 0.0) + r / 90.0 - 1.3 * t;
      f.glow = vec4(0.5, 0.8, 1.0,
                    min(r / 65.0, 1.0) * max(1.0 - 5.0 * abs(style_fract(u) - 0.5), 0.0) *
                        max(1.0 - 14.0 * abs(style_fract(q) - 0.5), 0.0));
      break;
    }
    case 87: {
      const float h = 0.48 * sin(0.9 * t) + 0.5;
      const float n = style_noise(x / 3.0, y / 3.0);
      f.glow = vec4(1.0, 0.5, 0.08, max(1.0 - 20.0 * abs(n - h), 0.0));
      f.shift.z = n > h ? 1.0 : 0.12;
      break;
    }
    case 88: {
      const float g = max(2.0 * cy, 1.0);
      const float w = g * abs(style_fract(y / g - 0.22 * t) - 0.5);
      f.glow = vec4(0.1, 1.0, 0.35, edge * max(1.0 - w / 30.0, 0.0) + max(1.0 - w / 5.0, 0.0));
      break;
    }
    case 89: {
      const float m = min(abs(sin(0.24 * x - 0.14 * y)), abs(sin(0.24 * x + 0.14 * y)));
      const float v = 0.5 * sin(0.45 * t - 0.012 * y) + 0.5;
      f.glow = vec4(0.65, 0.9, 1.0, 0.8 * v * max(1.0 - 13.0 * m, 0.0) + 0.5 * v * edge);
      break;
    }
    case 90:
      f.shift.x = 3.0 * (sin(0.16 * y - 3.0 * t) + 0.5 * sin(0.39 * y + 1.7 * t));
      f.shift.y = 1.5 * sin(0.12 * x + 2.0 * t);
      break;
    case 91: {
      const float a = exp(-0.07 * abs(r - 48.0 - 8.0 * sin(0.6 * t)));
      f.glow = vec4(0.45, 0.3, 1.0, 0.08 * a);
      f.shift.xy = 12.0 * a * vec2(dx, dy) / r;
      break;
    }
  }
  return f;
}

float style_displaced(int position, float offset, int size) {
  const float moved = float(position) + offset;
  if (isnan(moved) || isinf(moved)) return float(position);
  return clamp(moved, 0.0, float(size - 1));
}

ivec3 style_special_look(int id, ivec2 p, int s, bool world) {
  const float fs = float(s);
  const float t = uintBitsToFloat(uint(pad1));
  const StyleSpecial f =
      style_special(id, float(p.x) / fs, float(p.y) / fs, float(width) / (2.0 * fs),
                    float(height) / (2.0 * fs), t, style_special_edge(p, s));
  const float px = style_displaced(p.x, fs * f.shift.x, int(width));
  const float py = style_displaced(p.y, fs * f.shift.y, int(height));
  const ivec2 i = ivec2(int(px), int(py));
  const vec2 fr = vec2(px, py) - vec2(i);
  const vec3 p00 = vec3(style_sample(i, p, world));
  const vec3 p10 = vec3(style_sample(i + ivec2(1, 0), p, world));
  const vec3 p01 = vec3(style_sample(i + ivec2(0, 1), p, world));
  const vec3 p11 = vec3(style_sample(i + ivec2(1, 1), p, world));
  const vec3 top = p00 * (1.0 - fr.x) + p10 * fr.x;
  const vec3 bottom = p01 * (1.0 - fr.x) + p11 * fr.x;
  const vec3 v = (top * (1.0 - fr.y) + bottom * fr.y) * f.shift.z + f.glow.rgb * 255.0 * f.glow.w;
  // Written so that NaN comes out as 0, as the CPU's clamp does.
  const vec3 bounded = mix(vec3(0.0), min(v, vec3(255.0)), greaterThan(v, vec3(0.0)));
  return ivec3(round(bounded));
}

// ---- The stage.

// The styled colour of look `id`, or the pixel's own for ids without a look here (OFF, the
// retired CROSSHATCH, the reflective materials, the persistence modes, ids past the catalogue).
ivec3 style_look(int id, ivec2 p, bool world) {
  const int s = int(scale);
  if (id == 0 || (id >= 26 && id <= 30) || id == 46 || id == 47 || id > 91) return style_rgb(p);
  if (id >= 84) return style_special_look(id, p, s, world);
  if (id == 43 || id == 44 || id == 45 || (id >= 48 && id <= 53) || (id >= 58 && id <= 60))
    return style_distortion(id, p, s, world);
  return style_colour_look(id, p, s, world);
}

bool run_style_stage() {
  if (stage != 4u) return false;
  const ivec2 p = effects_pixel();
  if (!effects_inside(p)) return true;
  const uvec4 own = read_colour(p);
  const uint tag = layer_tag(p);
  const bool world = world_tag(tag);
  const int id = int(world ? worldEffect : modelEffect);
  const int intensity = int(min(world ? worldIntensity : modelIntensity, 100u));
  if (tag == kTagHud || intensity == 0 || id == 0) {
    write_colour(p, own);
    return true;
  }
  const ivec3 c = ivec3(own.rgb);
  const ivec3 styled = style_look(id, p, world);
  const ivec3 blended = (c * (100 - intensity) + styled * intensity + 50) / 100;
  write_colour(p, uvec4(uvec3(blended), own.a));
  return true;
}
