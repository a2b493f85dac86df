/*
 * Renders a scene's faces on the CPU into a multisampled picture that is then resolved to one
 * colour per pixel. pack_face turns face k into up to 128 records starting at index 128 * k, and
 * the code in a record says how its coverage is found. reference_msaa walks those blocks for each
 * pixel from the last face to the first and asks a ReferencePixel which samples are covered.
 * Samples already taken are closed to faces further back, and the mean of the samples is written
 * out. A change to a code or to the use of a record's fields must be made in both halves.
 */
#include "tests/render/gpu/geometry/msaa_reference.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace zorvane::render::testing {

namespace {

using MsaaPoint = std::array<float, 2>;

// Lies outside the 0 to 255 that pack_face leaves in a palette index, so it can't be taken for a
// real second colour.
constexpr uint32_t kReferenceNoColour = 0xFFFFFFFFu;
constexpr int kReferenceWave[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};

bool reference_finite(MsaaPoint p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]);
}

MsaaPoint operator+(MsaaPoint a, MsaaPoint b) {
  return {a[0] + b[0], a[1] + b[1]};
}
MsaaPoint operator-(MsaaPoint a, MsaaPoint b) {
  return {a[0] - b[0], a[1] - b[1]};
}
MsaaPoint operator*(MsaaPoint a, float s) {
  return {a[0] * s, a[1] * s};
}

// The quad of a line, corners P' - o, Q' - o, Q' + o, P' + o.
std::array<MsaaPoint, 4> reference_line(MsaaPoint p, MsaaPoint q, float w) {
  // Ordering the endpoints by y, then x, sends a line and its reverse through the same float
  // operations, so both give exactly the same quad.
  if (q[1] < p[1] || (q[1] == p[1] && q[0] < p[0])) std::swap(p, q);
  const MsaaPoint delta = q - p;
  const float len = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
  // A line of no length takes the direction (1, 0), which avoids dividing by zero and leaves a
  // square of side 2w around the point. For p = (2, 3), q = (6, 3) and w = 1, o is (0, 1) and the
  // ends move out by w, giving corners (1, 2), (7, 2), (7, 4) and (1, 4).
  const MsaaPoint d = len > 0 ? MsaaPoint{delta[0] / len, delta[1] / len} : MsaaPoint{1, 0};
  const MsaaPoint o = MsaaPoint{-d[1], d[0]} * w;
  const MsaaPoint e = d * w;
  const MsaaPoint p1 = p - e;
  const MsaaPoint q1 = q + e;
  return {p1 - o, q1 - o, q1 + o, p1 + o};
}

// Leaves kind untouched for a face with a non-zero status or no vertices, sets it to 2 for a
// refused face and to 1 once the block is written. Refusals come before any write to the block.
// The order of the cases matters: one-vertex and two-vertex faces must be handled before the check
// that refuses n < 3.
void pack_face(const MsaaScene& scene, uint32_t k, std::span<MsaaTriangle> block, uint32_t& kind) {
  const MsaaFace& face = scene.faces[k];
  const RasterCommand& m = face.material;
  const auto n = static_cast<uint32_t>(face.vertices.size());
  if (face.status != 0 || n == 0) return;
  // Vertex numbers start at 1 here and in texture; 0 would wrap to a huge index.
  auto position = [&](uint32_t i) {
    return MsaaPoint{face.vertices[i - 1][0] * scene.scale[0],
                     face.vertices[i - 1][1] * scene.scale[1]};
  };
  auto texture = [&](uint32_t i) {
    return MsaaPoint{face.vertices[i - 1][2], face.vertices[i - 1][3]};
  };
  const uint32_t flags = m.scroll_y;
  MsaaTriangle t;
  t.color0 = m.even & 255;
  t.color1 = m.dither != 0 ? m.odd & 255 : kReferenceNoColour;
  const GpuMsaaMaskLayout& mask = scene.mask_layout;
  if (n >= 3 && n <= 128 && m.textured == 0 && (flags & (1u << 18)) != 0) {
    if (mask.height == 0 || mask.stride == 0 ||
        (mask.samples != 2 && mask.samples != 4 && mask.samples != 8)) {
      kind = 2;
      return;
    }
    const uint32_t plane = mask.height * mask.stride;
    // A face owns samples + 1 planes of height * stride bytes, and the record points past the
    // first to the per-sample ones. With offset 0, height 2, stride 4 and 4 samples a plane is 8
    // bytes, so face 1 starts at 40 and its sample planes at 48.
    t.texture_offset = mask.offset + k * plane * (mask.samples + 1) + plane;
    t.u_mask = mask.stride;
    t.v_mask = mask.height;
    t.scroll_x = static_cast<uint32_t>(m.du);
    t.scroll_y = static_cast<uint32_t>(m.dv);
    t.records = 1;
    t.code = 6;
    t.code_flags = ((flags >> 17) & 1) | (mask.samples << 8);
    block[0] = t;
    kind = 1;
    return;
  }
  if (n == 1 && face.kind == 2 && m.textured == 1) {
    const MsaaPoint point = position(1);
    const float z = face.vertices[0][2];
    const uint32_t side = m.u_mask + 1;
    // side wraps to 0 when u_mask is all ones, so that value needs its own test. The limit of
    // 65536 keeps side * 128 within 32 bits.
    if (!reference_finite(point) || !std::isfinite(z) || m.u_mask == 0xFFFFFFFFu || side > 65536) {
      kind = 2;
      return;
    }
    const auto d = static_cast<uint32_t>(static_cast<int32_t>(std::round(z))) & 0xFFFF;
    // The lower clamp keeps the next division from dividing by zero. For side 64 and z = 256, kk
    // is 128 and h is 64, so the rectangle runs from 64 before the point to 65 after it, and the
    // texture coordinates from 0 to 64.5. The part beyond texel 63 is dropped later by texel,
    // because textured is 2.
    const uint32_t kk = std::clamp(side == 64 ? d / 2 : d, 1u, 32767u);
    const auto h = static_cast<float>((side * 128) / kk);
    const MsaaPoint p0 = point - MsaaPoint{h, h};
    const MsaaPoint p1 = point + MsaaPoint{h + 1, h + 1};
    const float half = static_cast<float>(side) / 2;
    const MsaaPoint t0 =
        MsaaPoint{half, half} + (p0 - point) * static_cast<float>(kk) * (1 / 256.0f);
    const MsaaPoint t1 =
        MsaaPoint{half, half} + (p1 - point) * static_cast<float>(kk) * (1 / 256.0f);
    t.color1 = kReferenceNoColour;
    t.texture_offset = m.texture_offset;
    t.u_mask = m.u_mask;
    t.v_mask = m.v_mask;
    t.colour_base = m.colour_base;
    t.textured = 2;
    t.records = 2;
    t.a = p0;
    t.b = {p1[0], p0[1]};
    t.c = p1;
    t.uv_a = t0;
    t.uv_b = {t1[0], t0[1]};
    t.uv_c = t1;
    block[0] = t;
    // The second half of the rectangle keeps corner a and replaces the other two, so the order of
    // these writes around the two block stores matters.
    t.b = p1;
    t.c = {p0[0], p1[1]};
    t.uv_b = t1;
    t.uv_c = {t0[0], t1[1]};
    block[1] = t;
    kind = 1;
    return;
  }
  const float w =
      0.5f * std::min(scene.scale[0], scene.scale[1]) * static_cast<float>(scene.line_thickness);
  if (n == 2 && face.kind == 1 && m.textured == 0 && flags == 0) {
    const std::array<MsaaPoint, 4> c = reference_line(position(1), position(2), w);
    t.records = 2;
    t.a = c[0];
    t.b = c[1];
    t.c = c[2];
    block[0] = t;
    t.b = c[2];
    t.c = c[3];
    block[1] = t;
    kind = 1;
    return;
  }
  // Untextured faces may carry just flag bits 0, 1, 2, 16 and 17 at this point; another bit
  // refuses the face. The limit of 128 vertices also bounds the outline below, which needs one
  // record per edge.
  if (n < 3 || n > 128 || m.textured > 1 || (m.textured == 0 && (flags & ~0x30007u) != 0)) {
    kind = 2;
    return;
  }
  // An outline stores one quad per edge, with the last edge closing back to vertex 1. The fourth
  // corner travels in uv_a, which is free because the face has no texture; reference_msaa reads it
  // back for code 1.
  if (m.textured == 0 && (flags & 2) != 0 && (flags & (1u << 16)) == 0) {
    for (uint32_t i = 1; i <= n; ++i) {
      const std::array<MsaaPoint, 4> c =
          reference_line(position(i), position(i == n ? 1 : i + 1), w);
      t.a = c[0];
      t.b = c[1];
      t.c = c[2];
      t.uv_a = c[3];
      t.records = n;
      t.code = 1;
      block[i - 1] = t;
    }
    kind = 1;
    return;
  }
  // Later tests override earlier ones, so bit 16 wins over the wave, the wave over bit 2 and bit 2
  // over bit 0. Flags of 5, for example, give code 4.
  uint32_t code = 0;
  const bool wave = m.textured == 0 && (flags & (1u << 17)) != 0;
  if (m.textured == 0) {
    if ((flags & 1) != 0) code = 2;
    if ((flags & 4) != 0 && (flags & 2) == 0) code = 4;
    if (wave) code = 3;
    if ((flags & (1u << 16)) != 0) code = 5;
  }
  t.texture_offset = m.texture_offset;
  t.u_mask = m.u_mask;
  t.v_mask = m.v_mask;
  t.colour_base = m.colour_base;
  t.textured = m.textured;
  t.scroll_x = wave ? static_cast<uint32_t>(m.du) : m.scroll_x;
  // flags is a copy of m.scroll_y, so a textured face gets its vertical scroll here.
  t.scroll_y = wave ? static_cast<uint32_t>(m.dv) : flags;
  t.records = n - 2;
  t.code = code;
  t.a = position(1);
  t.uv_a = texture(1);
  // The polygon becomes a fan around vertex 1. Five vertices give three records: 1-2-3, 1-3-4 and
  // 1-4-5. ReferencePixel::vertex relies on this layout to recover the polygon.
  for (uint32_t i = 1; i <= n - 2; ++i) {
    t.b = position(i + 1);
    t.c = position(i + 2);
    t.uv_b = texture(i + 1);
    t.uv_c = texture(i + 2);
    block[i - 1] = t;
  }
  kind = 1;
}

// One pixel's walk over the packed records.
class ReferencePixel {
 public:
  // Holds references, so the scene and the packed records must outlive the pixel.
  ReferencePixel(const MsaaScene& scene, const MsaaPacked& packed, uint32_t samples, uint32_t x,
                 uint32_t y)
      : scene_(scene), packed_(packed), samples_(samples), x_(x), y_(y) {}

  // Offsets are measured from the pixel centre, and index i is also bit i of the coverage masks.
  // Counts other than 2 and 4 read the table of eight.
  MsaaPoint offset(uint32_t i) const {
    static constexpr MsaaPoint two[2] = {{0.25f, 0.25f}, {-0.25f, -0.25f}};
    static constexpr MsaaPoint four[4] = {
        {-0.125f, -0.375f}, {0.375f, -0.125f}, {-0.375f, 0.125f}, {0.125f, 0.375f}};
    static constexpr MsaaPoint eight[8] = {
        {0.0625f, -0.1875f}, {-0.0625f, 0.1875f},  {0.3125f, 0.0625f}, {-0.1875f, -0.3125f},
        {-0.3125f, 0.3125f}, {-0.4375f, -0.0625f}, {0.1875f, 0.4375f}, {0.4375f, -0.4375f}};
    return samples_ == 2 ? two[i] : samples_ == 4 ? four[i] : eight[i];
  }
  MsaaPoint sample(uint32_t i) const {
    return MsaaPoint{static_cast<float>(x_) + 0.5f, static_cast<float>(y_) + 0.5f} + offset(i);
  }

  // Positive when s lies to the right of p to q with y pointing down: for (0, 0) to (4, 0) and s =
  // (1, 2) it is 8. The difference is computed in one fixed direction and then negated if needed,
  // so two triangles sharing an edge get exactly opposite values.
  static float edge(MsaaPoint p, MsaaPoint q, MsaaPoint s) {
    const bool flipped = q[1] < p[1] || (q[1] == p[1] && q[0] < p[0]);
    const MsaaPoint from = flipped ? q : p;
    const MsaaPoint to = flipped ? p : q;
    const float first = (to[0] - from[0]) * (s[1] - from[1]);
    const float second = (to[1] - from[1]) * (s[0] - from[0]);
    const float value = first - second;
    return flipped ? -value : value;
  }
  // A sample exactly on an edge counts just for edges that go up or run level to the right, which
  // are the left and top edges once triangle has fixed the winding. A sample on an edge between
  // two neighbours therefore goes to one of them.
  static bool inside(MsaaPoint p, MsaaPoint q, MsaaPoint s) {
    const float value = edge(p, q, s);
    if (value != 0) return value > 0;
    return q[1] < p[1] || (q[1] == p[1] && q[0] > p[0]);
  }

  uint32_t triangle(MsaaPoint q0, MsaaPoint q1, MsaaPoint q2) const {
    if (!reference_finite(q0) || !reference_finite(q1) || !reference_finite(q2)) return 0;
    const float fx = static_cast<float>(x_);
    const float fy = static_cast<float>(y_);
    if (fx + 1 < std::min({q0[0], q1[0], q2[0]}) || fy + 1 < std::min({q0[1], q1[1], q2[1]}) ||
        fx > std::max({q0[0], q1[0], q2[0]}) || fy > std::max({q0[1], q1[1], q2[1]})) {
      return 0;
    }
    const float area = edge(q0, q1, q2);
    if (area == 0 || !std::isfinite(area)) return 0;
    // Swapping two corners makes the area positive, so inside can use one sign for both windings.
    if (area < 0) std::swap(q1, q2);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < samples_; ++i) {
      const MsaaPoint s = sample(i);
      if (inside(q0, q1, s) && inside(q1, q2, s) && inside(q2, q0, s)) mask |= 1u << i;
    }
    return mask;
  }

  // The shift moves in steps of two pixels and repeats after 32. With both scrolls 0, x = 0 reads
  // entry 15 and gives -1, while x = 8 is column 4, reads entry 3 and gives 3. Adding 15 before
  // masking steps back one entry without going negative.
  int wave(uint32_t scroll_x, uint32_t scroll_y) const {
    const uint32_t column = ((scroll_x + x_) & 0xFFFF) >> 1;
    return kReferenceWave[(column + (scroll_y & 15) + 15) & 15];
  }

  uint32_t mask(const MsaaTriangle& t) const {
    const int r =
        static_cast<int>(y_) - ((t.code_flags & 1) != 0 ? wave(t.scroll_x, t.scroll_y) : 0);
    const uint64_t bytes = scene_.texels.size();
    // The row, word and plane limits are checked before any byte is read; u_mask holds the stride
    // and v_mask the height. Testing the stride for zero first also protects the division in the
    // last test.
    if (r < 0 || static_cast<uint32_t>(r) >= t.v_mask || t.u_mask == 0 || t.u_mask % 4 != 0 ||
        x_ / 32 >= t.u_mask / 4 || (t.code_flags >> 8) != samples_ || t.texture_offset >= bytes ||
        t.v_mask > (bytes - t.texture_offset) / t.u_mask / samples_) {
      return 0;
    }
    uint32_t covered = 0;
    for (uint32_t i = 0; i < samples_; ++i) {
      // Planes follow each other by sample, and a row is made of little-endian 32-bit words with
      // the leftmost pixel in bit 0. For x = 37 the word starts at byte 4 of the row and the pixel
      // is bit 5.
      const size_t at = t.texture_offset + (size_t{i} * t.v_mask + r) * t.u_mask + (x_ / 32) * 4;
      const uint32_t word = scene_.texels[at] | (scene_.texels[at + 1] << 8) |
                            (scene_.texels[at + 2] << 16) | (uint32_t{scene_.texels[at + 3]} << 24);
      if (((word >> (x_ % 32)) & 1) != 0) covered |= 1u << i;
    }
    return covered;
  }

  uint32_t block_union(uint32_t first, uint32_t records, MsaaPoint shift) const {
    uint32_t covered = 0;
    for (uint32_t r = 0; r < records; ++r) {
      const MsaaTriangle& t = packed_.records[first + r];
      covered |= triangle(t.a + shift, t.b + shift, t.c + shift);
    }
    return covered;
  }

  // Undoes the fan: vertices 0 and 1 come from the first record, and vertex v from corner c of
  // record v - 2.
  MsaaPoint vertex(uint32_t first, uint32_t v) const {
    if (v == 0) return packed_.records[first].a;
    if (v == 1) return packed_.records[first].b;
    return packed_.records[first + v - 2].c;
  }
  static int row(MsaaPoint p) { return static_cast<int>(std::round(p[1])); }

  // Follows the polygon from its top vertex and returns the row of the last vertex met before one
  // lies below the pixel's row. A step of count - 1 goes backward: with five vertices, 0 is
  // followed by 4 and then 3.
  int walk(uint32_t first, uint32_t count, uint32_t top, uint32_t step) const {
    int last = row(vertex(first, top));
    uint32_t v = top;
    for (uint32_t visited = 1; visited < count; ++visited) {
      v = (v + step) % count;
      if (row(vertex(first, v)) > static_cast<int>(y_)) return last;
      last = row(vertex(first, v));
    }
    return last;
  }

  uint32_t face(uint32_t first, uint32_t records, uint32_t code) const {
    const uint32_t inside = block_union(first, records, {0, 0});
    // Moving the face right by one pixel asks whether the sample's left neighbour is covered, and
    // moving it left asks the same of the right neighbour. Their intersection marks samples with
    // the face on both sides.
    const uint32_t left = block_union(first, records, {1, 0});
    const uint32_t right = block_union(first, records, {-1, 0});
    if (code == 2) return left & right;
    const uint32_t count = records + 2;
    uint32_t top = 0;
    for (uint32_t v = 1; v < count; ++v) {
      if (row(vertex(first, v)) < row(vertex(first, top))) top = v;
    }
    const int y = static_cast<int>(y_);
    if (code == 4) {
      const int forward = walk(first, count, top, 1);
      const int backward = walk(first, count, top, count - 1);
      // Under this condition the middle of the row is left out, and just samples with an uncovered
      // neighbour to the left or right remain.
      if (forward > backward && forward != y && backward != y) return inside & ~(left & right);
      return inside;
    }
    if (y <= row(vertex(first, top))) return 0;
    uint32_t v = top;
    for (uint32_t visited = 1; visited < count; ++visited) {
      v = (v + count - 1) % count;
      if (row(vertex(first, v)) == y) return 0;
      if (row(vertex(first, v)) > y) break;
    }
    uint32_t covered = 0;
    for (uint32_t i = 0; i < samples_; ++i) {
      const MsaaPoint s = sample(i);
      const float h = s[1] - 1;
      bool found = false;
      float crossing = 0;
      for (uint32_t e = 0; e < count; ++e) {
        const MsaaPoint p = vertex(first, e);
        const MsaaPoint q = vertex(first, (e + 1) % count);
        // The half-open range counts a vertex shared by two edges once and skips level edges, so
        // the division can't be by zero. For an edge from (10, 4) to (14, 12) and h = 8, x is 12,
        // and samples from 12 up to but not including 13 are covered if no crossing lies further
        // left.
        if (std::min(p[1], q[1]) <= h && h < std::max(p[1], q[1])) {
          const float x = p[0] + (h - p[1]) * (q[0] - p[0]) / (q[1] - p[1]);
          if (!found || x < crossing) crossing = x;
          found = true;
        }
      }
      if (found && s[0] >= crossing && s[0] < crossing + 1) covered |= 1u << i;
    }
    return covered;
  }

  // Returns the palette offset of the texel, or 0 when nothing is to be drawn; a failed range
  // check thus looks like a texel of 0 to the caller.
  uint32_t texel(const MsaaTriangle& t, MsaaPoint a, MsaaPoint b, MsaaPoint c,
                 uint32_t covered) const {
    const MsaaPoint centre{static_cast<float>(x_) + 0.5f, static_cast<float>(y_) + 0.5f};
    const float area = edge(a, b, c);
    auto weights_at = [&](MsaaPoint p) {
      return std::array<float, 3>{edge(b, c, p) / area, edge(c, a, p) / area, edge(a, b, p) / area};
    };
    std::array<float, 3> wts = weights_at(centre);
    // A centre outside the triangle would extrapolate the texture, so the mean of the covered
    // samples is used instead. Samples 0 and 1 of four, for example, move the point by (0.125,
    // -0.25). The weights need no winding fix, since the sign of the area cancels in the ratios.
    if (wts[0] < 0 || wts[1] < 0 || wts[2] < 0) {
      MsaaPoint mean{0, 0};
      uint32_t taken = 0;
      for (uint32_t i = 0; i < samples_; ++i) {
        if ((covered & (1u << i)) == 0) continue;
        mean = mean + offset(i);
        ++taken;
      }
      wts = weights_at(centre + mean * (1.0f / static_cast<float>(std::max(taken, 1u))));
    }
    const float u = wts[0] * t.uv_a[0] + wts[1] * t.uv_b[0] + wts[2] * t.uv_c[0];
    const float v = wts[0] * t.uv_a[1] + wts[1] * t.uv_b[1] + wts[2] * t.uv_c[1];
    // Keeps the conversions to int32_t below within range; NaN and infinity fail here too.
    if (!std::isfinite(u) || !std::isfinite(v) || std::abs(u) > 16777216.0f ||
        std::abs(v) > 16777216.0f) {
      return 0;
    }
    // Sprites stop at the texture's border, while other textures wrap through the masks: u = -1
    // with a u_mask of 63 reads column 63.
    if (t.textured == 2 && (u < 0 || v < 0 || std::floor(u) > static_cast<float>(t.u_mask) ||
                            std::floor(v) > static_cast<float>(t.v_mask))) {
      return 0;
    }
    const uint32_t tx =
        (static_cast<uint32_t>(static_cast<int32_t>(std::floor(u))) + t.scroll_x) & t.u_mask;
    const uint32_t ty =
        (static_cast<uint32_t>(static_cast<int32_t>(std::floor(v))) + t.scroll_y) & t.v_mask;
    const uint64_t bytes = scene_.texels.size();
    if (t.u_mask == 0xFFFFFFFFu || t.texture_offset >= bytes) return 0;
    const uint64_t avail = bytes - t.texture_offset;
    const uint64_t row_bytes = uint64_t{t.u_mask} + 1;
    // The row is checked before the column, so the subtraction in the last test can't wrap below
    // zero.
    if (ty > avail / row_bytes || ty * row_bytes >= avail || tx >= avail - ty * row_bytes) return 0;
    return scene_.texels[t.texture_offset + ty * row_bytes + tx];
  }

 private:
  const MsaaScene& scene_;
  const MsaaPacked& packed_;
  uint32_t samples_;
  uint32_t x_;
  uint32_t y_;
};

std::array<float, 4> reference_colour(uint32_t index) {
  const std::array<uint8_t, 4> rgba = palette_rgba(index & 255);
  return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

}  // namespace

MsaaPacked reference_pack(const MsaaScene& scene) {
  MsaaPacked packed;
  packed.records.resize(scene.faces.size() * kMsaaRecordsPerFace);
  packed.kinds.resize(scene.faces.size());
  for (uint32_t k = 0; k < scene.faces.size(); ++k) {
    pack_face(scene, k,
              std::span<MsaaTriangle>(packed.records)
                  .subspan(k * kMsaaRecordsPerFace, kMsaaRecordsPerFace),
              packed.kinds[k]);
  }
  return packed;
}

std::vector<uint8_t> reference_msaa(const MsaaScene& scene, uint32_t width, uint32_t height,
                                    uint32_t samples, std::array<uint8_t, 4> background) {
  const MsaaPacked packed = reference_pack(scene);
  std::vector<uint8_t> picture(size_t{width} * height * 4);
  const auto count = static_cast<uint32_t>(packed.records.size());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const ReferencePixel pixel(scene, packed, samples, x, y);
      // There is room for eight samples, which is the most this function can be asked for.
      std::array<std::array<float, 4>, 8> colours;
      for (auto& colour : colours) {
        colour = {background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f,
                  background[3] / 255.0f};
      }
      uint32_t open = (1u << samples) - 1;
      uint32_t position = count;
      while (position > 0 && open != 0) {
        // position is one past the next record to visit, so a multiple of 128 means a new block is
        // entered from its end. The count in the block's first record skips the unused tail: with
        // 3 records at 128, position goes from 256 to 131 and records 130, 129 and 128 are
        // visited.
        if (position % 128 == 0) {
          const uint32_t block = position - 128;
          const uint32_t records = std::min(packed.records[block].records, 128u);
          if (records == 0) {
            position = block;
            continue;
          }
          position = block + records;
        }
        const uint32_t index = position - 1;
        const MsaaTriangle& t = packed.records[index];
        MsaaPoint a = t.a;
        MsaaPoint b = t.b;
        MsaaPoint c = t.c;
        uint32_t covered = 0;
        // These codes judge the polygon as one shape, so it is evaluated once, and the walk then
        // jumps to the start of the block.
        const bool whole = t.code == 2 || t.code == 4 || t.code == 5;
        if (t.code == 6) {
          covered = pixel.mask(t);
        } else if (whole) {
          const uint32_t first = index & ~127u;
          covered = pixel.face(first, std::min(packed.records[first].records, 128u), t.code);
        } else {
          if (t.code == 3) {
            const MsaaPoint moved{0, static_cast<float>(pixel.wave(t.scroll_x, t.scroll_y))};
            a = a + moved;
            b = b + moved;
            c = c + moved;
          }
          covered = pixel.triangle(a, b, c);
          if (t.code == 1) covered |= pixel.triangle(a, c, t.uv_a);
        }
        const uint32_t taking = covered & open;
        if (taking != 0) {
          std::array<float, 4> colour{};
          bool draws = true;
          if (t.textured == 1 || t.textured == 2) {
            // Passes covered rather than taking, so the texture position doesn't depend on what
            // nearer faces have already claimed.
            const uint32_t texel = pixel.texel(t, a, b, c, covered);
            draws = texel != 0;
            colour = reference_colour(t.colour_base + texel);
          } else {
            colour = reference_colour(t.color0);
            if (t.color1 != kReferenceNoColour) {
              const std::array<float, 4> second = reference_colour(t.color1);
              for (size_t k = 0; k < 4; ++k) colour[k] = (colour[k] + second[k]) * 0.5f;
            }
          }
          // A texel of 0 leaves its samples open, and faces further back can still show through.
          if (draws) {
            for (uint32_t i = 0; i < samples; ++i) {
              if ((taking & (1u << i)) != 0) colours[i] = colour;
            }
            open &= ~taking;
          }
        }
        position = whole ? (index & ~127u) : index;
      }
      for (size_t k = 0; k < 4; ++k) {
        float sum = 0;
        for (uint32_t i = 0; i < samples; ++i) sum += colours[i][k];
        // Untaken samples still hold the background and count in the mean. One white sample of
        // four over black gives 0.25 * 255 = 63.75, stored as 64.
        picture[(size_t{y} * width + x) * 4 + k] =
            static_cast<uint8_t>(std::lround(std::clamp(sum / samples, 0.0f, 1.0f) * 255.0f));
      }
    }
  }
  return picture;
}

}  // namespace zorvane::render::testing
