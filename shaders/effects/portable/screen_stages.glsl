// The screen stages of the effects kernel: masks, colour math and overlays drawn on top of the
// frame (18 to 29). Parameters reuse fields of the Settings block, as each stage lists.
//
// CPU references: app/window/console_colour_effects.cpp (apply_fixed_colour, apply_spotlight,
// apply_global_dim, draw_fps_counter) and app/window/overlay_layers.cpp (compose_overlay_layer);
// the stages without a CPU twin (18, 19, 20, 22, 24 to 26) are held to references in
// tests/render/gpu/effects/screen_stage_reference.cpp.

uint screen_window_word(uint i) {
  return windowRows[i >> 2u][i & 3u];
}

// Stage 18: black border rows and columns (physical rows, logical column origin).
uvec4 border_rows(ivec2 p, uvec4 c) {
  if (p.y < surfaceX || p.y >= surfaceY) return c;
  bool black;
  if (p.y < minimumX || p.y >= minimumY) {
    black = true;
  } else if (pad0 != 0) {
    black = p.x < maximumX;
  } else {
    const int d = p.x / int(scale) - maximumY;
    black = (d != 15 && d != 16) != (d >= 16 && d <= 240);
  }
  return black ? uvec4(0u, 0u, 0u, 255u) : c;
}

// dx² + dy² <= r² in 64-bit unsigned arithmetic (each value below 2^20), as 32-bit pairs.
bool circle_contains(uint dx, uint dy, uint r) {
  uint dx_high, dx_low, dy_high, dy_low, r_high, r_low;
  umulExtended(dx, dx, dx_high, dx_low);
  umulExtended(dy, dy, dy_high, dy_low);
  umulExtended(r, r, r_high, r_low);
  uint carry;
  const uint sum_low = uaddCarry(dx_low, dy_low, carry);
  const uint sum_high = dx_high + dy_high + carry;
  return sum_high < r_high || (sum_high == r_high && sum_low <= r_low);
}

uvec4 five_bit_colour_math(uvec4 c, uvec3 colour, uint bits) {
  const bool subtract = (bits & 1u) != 0u;
  const bool half_value = (bits & 2u) != 0u;
  const ivec3 delta = subtract ? -ivec3(colour) : ivec3(colour);
  return uvec4(five_bit_math(c.r, delta.r, half_value), five_bit_math(c.g, delta.g, half_value),
               five_bit_math(c.b, delta.b, half_value), c.a);
}

// Stage 19: colour math inside a circle (physical pixels).
uvec4 circle_colour_math(ivec2 p, uvec4 c) {
  if (p.x < minimumX || p.x >= maximumX || p.y < minimumY || p.y >= maximumY) return c;
  const uint radius = uint(pad0);
  const uint dx = uint(abs(p.x - surfaceX));
  const uint dy = uint(abs(p.y - surfaceY));
  if (dx > radius || dy > radius || !circle_contains(dx, dy, radius)) return c;
  const uint bits = uint(pad1);
  if ((bits & 4u) == 0u && palette_index(p) >= 128u) return c;
  return five_bit_colour_math(c, uvec3(hdr, chromatic, smoothing), bits);
}

// Stage 20: background colours faded, read at the top-left pixel of the logical block.
uvec4 background_fade(ivec2 p, uvec4 c) {
  const ivec2 block = (p / int(scale)) * int(scale);
  if (palette_index(block) >= 128u) return c;
  if (pad1 != 0 && reserved == 1u && (packed_word(block) & (1u << 25u)) != 0u) return c;
  return five_bit_darken(c, uint(pad0));
}

// Stage 21: fixed colour added or subtracted per 8-bit channel.
uvec4 fixed_colour_math(ivec2 p, uvec4 c) {
  const uint bits = uint(pad1);
  if ((bits & 4u) == 0u && palette_index(p) >= 128u) return c;
  const ivec3 colour = ivec3(hdr, chromatic, smoothing);
  ivec3 value = (bits & 1u) != 0u ? ivec3(c.rgb) - colour : ivec3(c.rgb) + colour;
  if ((bits & 2u) != 0u)
    value = ivec3(div_trunc(value.r, 2), div_trunc(value.g, 2), div_trunc(value.b, 2));
  return uvec4(uvec3(clamp(value, ivec3(0), ivec3(255))), c.a);
}

// Stage 22: the scanline window (logical coordinates, 192 edge words).
uvec4 scanline_window(ivec2 p, uvec4 c) {
  const int x = p.x / int(scale);
  const int y = p.y / int(scale);
  const bool stretch_x = (pad1 & 1) != 0;
  const bool stretch_y = (pad1 & 2) != 0;
  int row;
  if (stretch_y) {
    row = clamp(y * 191 / max(logical_height() - 1, 1), 0, 191);
  } else {
    row = y - surfaceY;
    if (row < 0 || row > 191) return c;
  }
  const uint word = screen_window_word(uint(row));
  const int left = int(word & 0xFFu);
  const int right = int((word >> 8u) & 0xFFu);
  const int column =
      stretch_x ? 16 + clamp(x * 223 / max(logical_width() - 1, 1), 0, 223) : x - surfaceX;
  const bool inside =
      left <= right ? (left <= column && column <= right) : (column >= left || column <= right);
  const bool band = 16 <= column && column <= 240;
  bool black;
  if (stretch_y && !band) {
    black = !inside;
  } else {
    switch (pad0) {
      case 1: black = !inside && band; break;
      case 2: black = !inside != band; break;
      case 3: black = !inside == band; break;
      default: black = !inside || band; break;
    }
  }
  return black ? uvec4(0u, 0u, 0u, 255u) : c;
}

// The host overlay's mask bit at (u, v); only positions inside the overlay have one, so text
// never wraps into the next row and nothing is read before the mask.
bool host_mask_bit(int u, int v) {
  if (u < 0 || v < 0 || u >= int(surfaceWidth) || v >= int(surfaceHeight)) return false;
  const uint i = uint(v) * surfaceWidth + uint(u);
  return ((screen_window_word(i >> 5u) >> (i & 31u)) & 1u) != 0u;
}

// Stages 23 (drop shadow) and 24 (box): host text in logical coordinates.
uvec4 host_text(ivec2 p, uvec4 c, bool boxed) {
  const int u = p.x / int(scale) - surfaceX;
  const int v = p.y / int(scale) - surfaceY;
  if (host_mask_bit(u, v)) return uvec4(255u);
  if (!boxed) return host_mask_bit(u - 1, v - 1) ? uvec4(0u, 0u, 0u, 255u) : c;
  const int w = int(surfaceWidth);
  const int h = int(surfaceHeight);
  if (u < -6 || u >= w + 6 || v < -4 || v >= h + 4) return c;
  const bool border = u == -6 || u == w + 5 || v == -4 || v == h + 3;
  return border ? uvec4(255u) : uvec4(0u, 0u, 0u, 255u);
}

// Stage 25: the setup overlay over its darkened panel (logical coordinates).
uvec4 setup_overlay(ivec2 p, uvec4 c) {
  const int x = p.x / int(scale);
  const int y = p.y / int(scale);
  const int u = x - div_trunc(logical_width() - 256, 2);
  if (minimumX <= u && u <= maximumX && 20 <= y && y <= 222) c.rgb /= 4u;
  if (x >= int(surfaceWidth) || y >= int(surfaceHeight)) return c;
  const uint value = setup_byte(uint(y) * surfaceWidth + uint(x));
  if (value == 0u) return c;
  uvec3 colour;
  switch (value & 15u) {
    case 14u: colour = uvec3(255u, 255u, 255u); break;
    case 4u: colour = uvec3(105u, 124u, 138u); break;
    case 10u: colour = uvec3(255u, 220u, 64u); break;
    default: colour = uvec3(180u, 200u, 215u); break;
  }
  return uvec4(colour * uint(pad0) / 15u, c.a);
}

// Stage 26: the controller diagram, thirteen boxes blended over the frame.
uvec4 diagram_blend(uvec4 c, uvec3 colour, uint a) {
  return uvec4((c.rgb * (255u - a) + colour * a + 127u) / 255u, c.a);
}
uvec4 diagram_box(ivec2 q, uvec4 c, ivec4 box, uvec3 colour) {
  if (q.x < box.x || q.x > box.z || q.y < box.y || q.y > box.w) return c;
  const bool edge = q.x == box.x || q.x == box.z || q.y == box.y || q.y == box.w;
  return edge ? diagram_blend(c, colour, 170u) : diagram_blend(c, uvec3(18u, 28u, 42u), 76u);
}
uvec4 controller_diagram(ivec2 p, uvec4 c) {
  const ivec2 q = p / int(scale);
  const int w = logical_width();
  const int h = logical_height();
  const int cx = w * 20 / 100;
  const int cy = h * 73 / 100;
  const int u = max(7, h / 28);
  const uvec3 pad_colour = uvec3(235u, 245u, 255u);
  const uvec3 shoulder = uvec3(205u, 215u, 230u);
  c = diagram_box(q, c, ivec4(cx - u, cy - 3 * u, cx + u, cy - u), pad_colour);
  c = diagram_box(q, c, ivec4(cx - u, cy + u, cx + u, cy + 3 * u), pad_colour);
  c = diagram_box(q, c, ivec4(cx - 3 * u, cy - u, cx - u, cy + u), pad_colour);
  c = diagram_box(q, c, ivec4(cx + u, cy - u, cx + 3 * u, cy + u), pad_colour);
  c = diagram_box(q, c, ivec4(cx - u, cy - u, cx + u, cy + u), uvec3(150u, 180u, 210u));
  const ivec2 buttons[4] = ivec2[4](ivec2(w * 89 / 100, h * 69 / 100),
                                    ivec2(w * 77 / 100, h * 81 / 100),
                                    ivec2(w * 77 / 100, h * 57 / 100),
                                    ivec2(w * 65 / 100, h * 69 / 100));
  const uvec3 button_colours[4] = uvec3[4](uvec3(100u, 235u, 120u), uvec3(245u, 105u, 105u),
                                           uvec3(100u, 155u, 255u), uvec3(250u, 220u, 95u));
  for (int i = 0; i < 4; ++i) {
    const ivec2 b = buttons[i];
    c = diagram_box(q, c, ivec4(b.x - u, b.y - u, b.x + u, b.y + u), button_colours[i]);
  }
  c = diagram_box(q, c, ivec4(7, 7, w * 30 / 100, 20), shoulder);
  c = diagram_box(q, c, ivec4(w * 70 / 100, 7, w - 8, 20), shoulder);
  c = diagram_box(q, c, ivec4(w * 36 / 100, h - 20, w * 47 / 100, h - 7), shoulder);
  c = diagram_box(q, c, ivec4(w * 53 / 100, h - 20, w * 64 / 100, h - 7), shoulder);
  return c;
}

// Stage 27: dimming outside a rectangle (optionally masked) and of the whole screen.
uvec4 screen_dim(ivec2 p, uvec4 c) {
  const int x = p.x / int(scale);
  const int y = p.y / int(scale);
  bool inside = x >= minimumX && x <= maximumX && y >= minimumY && y <= maximumY;
  if (inside && (pad0 & 4) != 0) {
    const int u = x - minimumX;
    const int v = y - minimumY;
    inside = u < 32 && v < 32 && ((screen_window_word(uint(v)) >> uint(u)) & 1u) != 0u;
  }
  if ((pad0 & 1) != 0 && !inside) c = five_bit_darken(c, hdr);
  if ((pad0 & 2) != 0) c = five_bit_darken(c, chromatic);
  return c;
}

// Stages 28 and 29: the overlay index of a logical pixel and whether it is a palette colour.
uint overlay_index(ivec2 q) {
  const uint i = uint(q.y) * uint(logical_width()) + uint(q.x);
  if (pad3 != 0u) return shadowMask[i] & 0xFFu;
  return setup_byte(uint(pad0) + i);
}
bool overlay_index_valid(uint index) {
  return index != 0u && index < lighting;
}

// Stage 28: the overlay decoded at logical resolution into filterOutput.
void decode_overlay() {
  const ivec2 q = effects_pixel();
  if (q.x >= logical_width() || q.y >= logical_height()) return;
  const uint index = overlay_index(q);
  uint word = 0u;
  if (overlay_index_valid(index)) {
    word = setupPixels[(uint(pad1) >> 2u) + index];
    if (filterMode != 0u) word |= 0xFF000000u;
  }
  const uvec4 c = uvec4(word & 0xFFu, (word >> 8u) & 0xFFu, (word >> 16u) & 0xFFu, word >> 24u);
  imageStore(filterOutput, q, vec4(c) / 255.0);
}

// Stage 29: the subtractive overlay, darkened in 5-bit steps, over the frame.
uvec4 subtractive_overlay(ivec2 p, uvec4 c) {
  const ivec2 q = p / int(scale);
  if (filterMode != 0u) {
    const uvec4 o = read_texture_colour(bloomInput, p);
    if (o.a == 0u) return c;
    const uvec4 dark = five_bit_darken(o, hdr);
    return uvec4((dark.rgb * o.a + c.rgb * (255u - o.a) + 127u) / 255u, c.a);
  }
  if (!overlay_index_valid(overlay_index(q))) return c;
  return five_bit_darken(read_texture_colour(filterSource, q), hdr);
}

bool run_screen_stage() {
  if (stage < 18u || stage > 29u) return false;
  if (stage == 28u) {
    decode_overlay();
    return true;
  }
  const ivec2 p = effects_pixel();
  if (!effects_inside(p)) return true;
  uvec4 c = read_colour(p);
  switch (stage) {
    case 18u: c = border_rows(p, c); break;
    case 19u: c = circle_colour_math(p, c); break;
    case 20u: c = background_fade(p, c); break;
    case 21u: c = fixed_colour_math(p, c); break;
    case 22u: c = scanline_window(p, c); break;
    case 23u: c = host_text(p, c, false); break;
    case 24u: c = host_text(p, c, true); break;
    case 25u: c = setup_overlay(p, c); break;
    case 26u: c = controller_diagram(p, c); break;
    case 27u: c = screen_dim(p, c); break;
    case 29u: c = subtractive_overlay(p, c); break;
  }
  write_colour(p, c);
  return true;
}
