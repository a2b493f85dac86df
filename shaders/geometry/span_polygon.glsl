// The polygon rows of span emission: the software fill's two 8.8 edge walkers (16-bit on rasters
// at most 224 pixels wide), one command per drawn row, and the coverage bits of coverage-mask
// faces. The including shader declares the bindings, the settings block, the face's `material`,
// its corners `vx`, `vy`, `vu`, `vv`, `narrow`, and the command and mask helpers. CPU reference:
// render/software/span_fill.cpp:fill_source_polygon and fill_source_textured_polygon.
#ifndef SPAN_POLYGON_GLSL
#define SPAN_POLYGON_GLSL

struct Edge {
  int index;
  int pos;  // 8.8 x
  int u;    // 8.8 texture position, 16-bit
  int v;
  int step;
  int du;
  int dv;
  int rows;
};

int shifted(int a) {
  return narrow ? wrap16(a << 8) : a << 8;
}

int column_of(int pos) {
  return narrow ? int(uint(pos) & 0xFFFFu) >> 8 : pos >> 8;
}

float exact_column(int pos) {
  return narrow ? float(uint(pos) & 0xFFFFu) / 256.0 : float(pos) / 256.0;
}

int high_byte(int word) {
  return int(uint(word) & 0xFFFFu) >> 8;
}

// One row further down a 16-bit 8.8 quantity; the residue just below zero is taken as 0.
int step16(int value, int step) {
  const int next = wrap16(value + step);
  return (next >= -2048 && next <= -1) ? 0 : next;
}

// Walks to the next corner below row y; false when the outline runs out or turns upwards.
bool restart(inout Edge e, int direction, int y, int n) {
  int a = narrow ? high_byte(wrap16(e.pos + 127)) : (e.pos + 127) >> 8;
  int au = high_byte(e.u), av = high_byte(e.v);
  for (int c = 0; c < n; ++c) {
    e.index = direction > 0 ? (e.index + 1 == n ? 0 : e.index + 1)
                            : (e.index == 0 ? n - 1 : e.index - 1);
    const int dy = vy[e.index] - y;
    if (dy < 0) return false;
    if (dy == 0) {
      a = vx[e.index];
      au = vu[e.index];
      av = vv[e.index];
      e.pos = shifted(a);
      e.u = wrap16(au << 8);
      e.v = wrap16(av << 8);
      continue;
    }
    const int r = dy == 1 ? 32767 : 32768 / dy;
    e.pos = shifted(a);
    e.step = (r * (vx[e.index] - a)) >> 7;
    if (narrow) e.step = wrap16(e.step);
    e.u = wrap16(au << 8);
    e.v = wrap16(av << 8);
    e.du = wrap16((r * (vu[e.index] - au)) >> 7);
    e.dv = wrap16((r * (vv[e.index] - av)) >> 7);
    e.rows = dy;
    return true;
  }
  return false;
}

void end_row(inout Edge e) {
  e.pos = narrow ? step16(e.pos, e.step) : e.pos + e.step;
  e.u = step16(e.u, e.du);
  e.v = step16(e.v, e.dv);
  e.rows -= 1;
}

void set_bits(uint plane, int y, int first, int end) {
  first = max(first, 0);
  end = min(end, int(width));
  const uint row = (mask_block() + (plane * height + uint(y)) * mask_stride) / 4u;
  for (int x = first; x < end;) {
    const int word_end = min(end, (x & ~31) + 32);
    const uint count = uint(word_end - x);
    const uint bits = count == 32u ? 0xFFFFFFFFu : ((1u << count) - 1u) << uint(x & 31);
    masks[row + uint(x >> 5)] |= bits;
    x = word_end;
  }
}

void set_sample_bits(uint plane, int y, float ox, float lo, float hi) {
  set_bits(plane, y, int(ceil(lo - ox)), int(clamp(ceil(hi - ox), -1.0, float(width) + 1.0)));
}

// A coverage-mask face's row: its bits, merged into the row's command.
void mask_row(int y, int left, int right, bool endpoints, int l, int r, float lo, float hi,
              bool wave) {
  const int cl = max(left, 0), cr = min(right, int(width));
  if (cl < cr) {
    if (endpoints) {
      if (l >= cl && l < cr) set_bits(0u, y, l, l + 1);
      if (r >= cl && r < cr) set_bits(0u, y, r, r + 1);
    } else {
      set_bits(0u, y, cl, cr);
    }
  }
  const uint samples = raster_padding.x;
  if (samples != 0u && left < right) {
    const uint first = samples == 2u ? 0u : (samples == 4u ? 2u : 6u);
    for (uint i = 0u; i < samples; ++i) {
      const float ox = 0.5 + kSamples[first + i].x;
      if (endpoints) {
        set_sample_bits(i + 1u, y, ox, lo, min(hi, lo + 1.0));
        set_sample_bits(i + 1u, y, ox, max(lo, hi - 1.0), hi);
      } else {
        set_sample_bits(i + 1u, y, ox, lo, hi);
      }
    }
  }
  const uint row = uint(y);
  ivec2 columns = existing_columns(row);
  if (cl < cr) {
    columns = columns.y > columns.x ? ivec2(min(columns.x, cl), max(columns.y, cr)) : ivec2(cl, cr);
  }
  write_material(row);
  write_rectangle(row, columns.x, y, columns.y, y + 1);
  const uint base = command_at(row);
  commands[base + kTextureOffset] = mask_block();
  commands[base + kUMask] = mask_stride;
  commands[base + kVMask] = height;
  commands[base + kU] = uint(l);
  commands[base + kV] = uint(r);
  commands[base + kTextured] = 0u;
  commands[base + kScrollX] = 1u;
  commands[base + kScrollY] = 4u | (wave ? 2u : 0u);
}

void draw_polygon(uint first_record, int n, bool textured) {
  for (int i = 0; i < n; ++i) {
    const ivec4 raw = clipped[first_record + uint(i)];
    const ivec2 p = vertex_position(raw);
    vx[i] = p.x;
    vy[i] = p.y;
    vu[i] = texture_coordinate(raw.z);
    vv[i] = texture_coordinate(raw.w);
  }
  int top = 0, bottom = vy[0];
  for (int i = 1; i < n; ++i) {
    if (vy[i] < vy[top]) top = i;
    bottom = max(bottom, vy[i]);
  }
  const uint flags = material[kScrollY];
  const uint mode = (flags >> 1) & 255u;
  const bool interior = !textured && (flags & kFlagInterior) != 0u;
  const bool band = !textured && (flags & kFlagBand) != 0u;
  const bool wave = !textured && (flags & kFlagWave) != 0u;
  const bool masked = !textured && (flags & kFlagMasked) != 0u;
  if (masked && mask_enabled == 0u) return;

  Edge forward = Edge(top, shifted(vx[top]), wrap16(vu[top] << 8), wrap16(vv[top] << 8), 0, 0, 0,
                      0);
  Edge backward = forward;
  bool run = false, first_row = true;
  int previous_l = 0;
  float previous_fl = 0.0;
  for (int y = vy[top]; y < bottom;) {
    const bool forward_new = forward.rows == 0;
    if (forward_new && !restart(forward, 1, y, n)) break;
    const bool backward_new = backward.rows == 0;
    if (backward_new && !restart(backward, -1, y, n)) break;
    int l = column_of(forward.pos), r = column_of(backward.pos);
    float fl = exact_column(forward.pos), fr = exact_column(backward.pos);
    bool swapped = false;
    if (winding_independent != 0u) {
      if (r < l) {
        const int t = l;
        l = r;
        r = t;
        swapped = true;
      }
      if (fr < fl) {
        const float t = fl;
        fl = fr;
        fr = t;
      }
    }
    const bool drawn = r >= l && ((!textured && band) || (r >= 0 && l < int(width)));
    const uint row = uint(y);
    if (drawn && textured) {
      const int w = r - l;
      const int rcp = w == 0 ? 0 : (w == 1 ? 32767 : 32768 / w);
      const Edge s = swapped ? backward : forward;
      const Edge e = swapped ? forward : backward;
      write_material(row);
      write_rectangle(row, l, y, r + 1, y + 1);
      const uint base = command_at(row);
      commands[base + kU] = uint(s.u) & 0xFFFFu;
      commands[base + kV] = uint(s.v) & 0xFFFFu;
      commands[base + kDu] = uint(wrap16((wrap16(step16(e.u, e.du) - s.u) * rcp) >> 15));
      commands[base + kDv] = uint(wrap16((wrap16(step16(e.v, e.dv) - s.v) * rcp) >> 15));
    } else if (drawn) {
      const bool endpoints =
          (mode == 1u || (mode == 2u && run)) && !forward_new && !backward_new;
      uint command_flags = (endpoints ? 1u : 0u) | (wave ? 2u : 0u);
      int left, right;
      float lo, hi;
      if (band) {
        left = previous_l;
        right = (first_row || backward_new) ? previous_l : previous_l + 1;
        lo = previous_fl;
        hi = previous_fl + 1.0;
        command_flags = 0u;
      } else if (mode == 0u && interior) {
        left = max(0, l + 1);
        right = min(int(width), r);
        lo = fl + 1.0;
        hi = fr;
      } else {
        left = max(0, l);
        right = min(int(width), r + 1);
        lo = fl;
        hi = fr + 1.0;
      }
      if (masked) {
        mask_row(y, left, right, endpoints && !band, l, r, lo, hi, wave);
      } else {
        write_material(row);
        write_rectangle(row, left, y, right, y + 1);
        const uint base = command_at(row);
        commands[base + kU] = uint(l);
        commands[base + kV] = uint(r);
        commands[base + kTextured] = 0u;
        commands[base + kScrollX] = 1u;
        commands[base + kScrollY] = command_flags;
      }
    }
    // Outline mode 2 draws edge pixels only from a forward restart until a backward one.
    run = forward_new ? !backward_new : (!backward_new && run);
    end_row(forward);
    end_row(backward);
    previous_l = l;
    previous_fl = fl;
    first_row = false;
    // A coverage-mask face holds its row while both edges run on.
    if (!masked || forward.rows == 0 || backward.rows == 0) ++y;
  }
}

#endif
