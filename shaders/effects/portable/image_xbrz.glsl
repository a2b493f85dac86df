// The 2D filter's XBRZ scaler, one filter pixel at a time: the blend decisions of the four 2 x 2
// blocks around the source pixel, the shape each cut corner takes, and the coverage of the filter
// pixel by those shapes. Reads the logical image through image_source_texel (image_stages.glsl).
//
// CPU reference: render/filters/xbrz.cpp (the same decisions; distances in units of 1/1024).

const float kXbrzEqualColour = 30720.0;  // 30 in units of 1/1024
const float kXbrzDominant = 3.6;
const float kXbrzSteep = 2.2;
const uint kXbrzNone = 0u, kXbrzNormal = 1u, kXbrzDominantBlend = 2u;
const int kXbrzCorner = 0, kXbrzDiagonal = 1, kXbrzShallow = 2, kXbrzSteepShape = 3,
          kXbrzShallowAndSteep = 4;

// The alpha-aware YCbCr distance of two pixels, rounded to units of 1/1024.
float xbrz_distance(uvec4 p, uvec4 q) {
  if (p == q) return 0.0;
  const vec3 d = vec3(p.rgb) - vec3(q.rgb);
  const float y = 0.2627 * d.r + 0.678 * d.g + 0.0593 * d.b;
  const float cb = 0.5 * (d.b - y) / (1.0 - 0.0593);
  const float cr = 0.5 * (d.r - y) / (1.0 - 0.2627);
  const float colour = sqrt(y * y + cb * cb + cr * cr);
  const float pa = float(p.a) / 255.0, qa = float(q.a) / 255.0;
  return floor((min(pa, qa) * colour + 255.0 * abs(pa - qa)) * 1024.0 + 0.5);
}
bool xbrz_equal(uvec4 p, uvec4 q) {
  return xbrz_distance(p, q) < kXbrzEqualColour;
}

// The blends of block f g / j k whose top-left pixel is `at`: (f, g, j, k) with f's bottom-right,
// g's bottom-left, j's top-right and k's top-left corner.
uvec4 xbrz_block(ivec2 at) {
  const uvec4 b = image_source_texel(at + ivec2(0, -1)), c = image_source_texel(at + ivec2(1, -1));
  const uvec4 e = image_source_texel(at + ivec2(-1, 0)), f = image_source_texel(at);
  const uvec4 g = image_source_texel(at + ivec2(1, 0)), h = image_source_texel(at + ivec2(2, 0));
  const uvec4 i = image_source_texel(at + ivec2(-1, 1)), j = image_source_texel(at + ivec2(0, 1));
  const uvec4 k = image_source_texel(at + ivec2(1, 1)), l = image_source_texel(at + ivec2(2, 1));
  const uvec4 n = image_source_texel(at + ivec2(0, 2)), o = image_source_texel(at + ivec2(1, 2));
  uvec4 result = uvec4(kXbrzNone);
  if ((f == g && j == k) || (f == j && g == k)) return result;
  const float along_jg = xbrz_distance(i, f) + xbrz_distance(f, c) + xbrz_distance(n, k) +
                         xbrz_distance(k, h) + 4.0 * xbrz_distance(j, g);
  const float along_fk = xbrz_distance(e, j) + xbrz_distance(j, o) + xbrz_distance(b, g) +
                         xbrz_distance(g, l) + 4.0 * xbrz_distance(f, k);
  if (along_jg < along_fk) {
    const uint blend = kXbrzDominant * along_jg < along_fk ? kXbrzDominantBlend : kXbrzNormal;
    if (f != g && f != j) result.x = blend;
    if (k != j && k != g) result.w = blend;
  } else if (along_fk < along_jg) {
    const uint blend = kXbrzDominant * along_fk < along_jg ? kXbrzDominantBlend : kXbrzNormal;
    if (j != f && j != k) result.z = blend;
    if (g != f && g != k) result.y = blend;
  }
  return result;
}

// The share of sub-pixel (i, j) of an n x n block that `shape` at the bottom-right corner covers,
// on a grid of 8 x 8 samples.
float xbrz_coverage(int shape, int i, int j, int n) {
  const int t = 2 * n * 8;
  int hits = 0;
  const int samples = image_loop_count(8);
  for (int sv = 0; sv < samples; ++sv) {
    for (int su = 0; su < samples; ++su) {
      const int u = 2 * (i * 8 + su) + 1, v = 2 * (j * 8 + sv) + 1;
      const bool shallow = 2 * v + u > 2 * t, steep = 2 * u + v > 2 * t;
      bool hit;
      if (shape == kXbrzCorner)
        hit = 3 * (u + v) > 5 * t;
      else if (shape == kXbrzDiagonal)
        hit = 2 * (u + v) > 3 * t;
      else if (shape == kXbrzShallow)
        hit = shallow;
      else if (shape == kXbrzSteepShape)
        hit = steep;
      else
        hit = shallow || steep;
      if (hit) ++hits;
    }
  }
  return float(hits) / 64.0;
}

// Rotation r maps a local offset to the picture: bottom-right, bottom-left, top-left, top-right.
ivec2 xbrz_rotate(int r, ivec2 d) {
  if (r == 1) return ivec2(-d.y, d.x);
  if (r == 2) return -d;
  if (r == 3) return ivec2(d.y, -d.x);
  return d;
}
uint xbrz_corner(uvec4 corners, int r, ivec2 d) {
  const ivec2 a = xbrz_rotate(r, d);
  return corners[(a.x + 1) / 2 + (a.y + 1)];
}

// The filter pixel `fp` of the XBRZ image at factor n.
uvec4 image_xbrz_pixel(ivec2 fp, int n) {
  const ivec2 at = fp / n;
  const ivec2 sub = fp - at * n;
  // Top-left, top-right, bottom-left and bottom-right corners of the source pixel.
  uvec4 corners;
  for (int k = 0; k < image_loop_count(4); ++k) {
    const ivec2 offset = ivec2(k & 1, k >> 1) - 1;
    corners[k] = xbrz_block(at + offset)[3 - k];
  }
  const uvec4 e = image_source_texel(at);
  if (corners == uvec4(kXbrzNone)) return e;
  uvec4 colours[8];
  float weights[8];
  int count = 0;
  float total = 0.0;
  for (int r = 0; r < image_loop_count(4); ++r) {
    const uint blend = xbrz_corner(corners, r, ivec2(1, 1));
    if (blend == kXbrzNone) continue;
    const uvec4 b = image_source_texel(at + xbrz_rotate(r, ivec2(0, -1)));
    const uvec4 c = image_source_texel(at + xbrz_rotate(r, ivec2(1, -1)));
    const uvec4 d = image_source_texel(at + xbrz_rotate(r, ivec2(-1, 0)));
    const uvec4 f = image_source_texel(at + xbrz_rotate(r, ivec2(1, 0)));
    const uvec4 g = image_source_texel(at + xbrz_rotate(r, ivec2(-1, 1)));
    const uvec4 h = image_source_texel(at + xbrz_rotate(r, ivec2(0, 1)));
    const uvec4 i = image_source_texel(at + xbrz_rotate(r, ivec2(1, 1)));
    bool line = blend == kXbrzDominantBlend;
    if (!line) {
      const bool crowded =
          (xbrz_corner(corners, r, ivec2(1, -1)) != kXbrzNone && !xbrz_equal(e, g)) ||
          (xbrz_corner(corners, r, ivec2(-1, 1)) != kXbrzNone && !xbrz_equal(e, c));
      const bool l_shape = !xbrz_equal(e, i) && xbrz_equal(g, h) && xbrz_equal(h, i) &&
                           xbrz_equal(i, f) && xbrz_equal(f, c);
      line = !crowded && !l_shape;
    }
    int shape = kXbrzCorner;
    if (line) {
      const float fg = xbrz_distance(f, g), hc = xbrz_distance(h, c);
      const bool shallow = kXbrzSteep * fg <= hc && e != g && d != g;
      const bool steep = kXbrzSteep * hc <= fg && e != c && b != c;
      shape = shallow && steep
                  ? kXbrzShallowAndSteep
                  : (shallow ? kXbrzShallow : (steep ? kXbrzSteepShape : kXbrzDiagonal));
    }
    // The sub-pixel in the rotated frame (the inverse rotation is the transpose).
    const ivec2 centred = 2 * sub + 1 - n;
    const ivec2 local = xbrz_rotate((4 - r) % 4, centred);
    const float w = xbrz_coverage(shape, (local.x + n - 1) / 2, (local.y + n - 1) / 2, n);
    if (w == 0.0) continue;
    const float to_f = xbrz_distance(e, f), to_h = xbrz_distance(e, h);
    if (to_f == to_h && f != h) {
      colours[count] = f;
      weights[count++] = w * 0.5;
      colours[count] = h;
      weights[count++] = w * 0.5;
    } else {
      colours[count] = to_f < to_h ? f : h;
      weights[count++] = w;
    }
    total += w;
  }
  if (count == 0) return e;
  const float share = total > 1.0 ? 1.0 / total : 1.0;
  float alpha = (total > 1.0 ? 0.0 : 1.0 - total) * float(e.a);
  vec3 sum = alpha * vec3(e.rgb);
  for (int k = 0; k < count; ++k) {
    const float w = weights[k] * share * float(colours[k].a);
    alpha += w;
    sum += w * vec3(colours[k].rgb);
  }
  if (alpha <= 0.0) return uvec4(0u);
  return uvec4(uvec3(clamp(floor(sum / alpha + 0.5), 0.0, 255.0)),
               uint(clamp(floor(alpha + 0.5), 0.0, 255.0)));
}
