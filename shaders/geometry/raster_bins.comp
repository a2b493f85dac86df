#version 450
#extension GL_GOOGLE_include_directive : require
// The raster's bin and list stages, one stage per dispatch (`stage` in the uniform block).
// Command path, GPU-built row bins (CPU reference: render/software/raster_commands.cpp:
// RasterCommands::bin_rows, but entries inside a bin in no fixed order):
//   0 zero the counts; 1 count each command's (row, tile) pairs, 8 threads a command;
//   2 exclusive sums inside blocks of 64 bins; 3 running sums of the block totals (one thread);
//   4 bin offsets and cursors; 5 place each command's index in its bins.
// Row spans (render/gpu/geometry/raster_span_lists.cpp): 6 fixed lists of every frame tile;
//   7 the spans' screen box; 8 the box's words and dispatch triples (one thread); 9 fixed lists
//   of the box's tiles; 10 compact list counts; 11-13 their sums; 14 compact list entries.
// Dispatches larger than one dimension holds come in rows; every count is bounded here.
layout(local_size_x = 64) in;

#include "dispatch_rows.glsl"
#include "raster_command.glsl"

layout(set = 0, binding = 0, std430) readonly buffer Commands {
  Command commands[];
};
layout(set = 1, binding = 0, std430) buffer Rows {
  uint rows[];
};
layout(set = 1, binding = 1, std430) buffer Indices {
  uint indices[];
};

// render/gpu/geometry/raster_settings.h: RasterBinSettings.
layout(set = 2, binding = 0, std140) uniform BinSettings {
  uint width;
  uint height;
  uint command_count;  // commands, or spans
  uint stage;
  uint list_length;  // capacity of the compact lists in words
  uint settings_padding0;
  uint settings_padding1;
  uint settings_padding2;
};

const uint EMPTY_EDGE = 0xFFFFFFFFu;

shared uint scan_values[64];
shared uint box_words[4];
shared int span_left[64];
shared int span_right[64];

uint tiles_per_row() {
  return (width + 63u) / 64u;
}

// Exclusive prefix sum of the group's 64 values, and their total; every thread of the group
// calls it.
uint block_scan(uint value, out uint total) {
  uint lane = gl_LocalInvocationID.x;
  scan_values[lane] = value;
  barrier();
  for (uint step = 1u; step < 64u; step <<= 1) {
    uint add = lane >= step ? scan_values[lane - step] : 0u;
    barrier();
    scan_values[lane] += add;
    barrier();
  }
  total = scan_values[63];
  return scan_values[lane] - value;
}

// The (row, tile) pairs of a command on the list's bins: rows [y0, y1), tiles [t0, t1).
bool command_bins(Command c, out uint y0, out uint y1, out uint t0, out uint t1) {
  int top = max(c.top, 0);
  int bottom = min(c.bottom, int(height));
  int left = max(c.left, 0);
  int right = min(c.right, int(width));
  y0 = uint(top);
  y1 = uint(max(bottom, top));
  t0 = uint(left) >> 6;
  t1 = right > 0 ? (uint(right) + 63u) >> 6 : 0u;
  return top < bottom && left < right;
}

// Stages 1 and 5: thread `lane` of a command's 8 takes pairs lane, lane + 8, ...
void visit_command_bins(uint thread, bool place) {
  uint command = thread / 8u;
  if (command >= command_count) return;
  uint y0, y1, t0, t1;
  if (!command_bins(commands[command], y0, y1, t0, t1)) return;
  uint tiles = t1 - t0;
  uint pairs = (y1 - y0) * tiles;
  uint bins = tiles_per_row() * height;
  for (uint k = thread % 8u; k < pairs; k += 8u) {
    uint bin = (y0 + k / tiles) * tiles_per_row() + t0 + k % tiles;
    if (place) {
      uint slot = atomicAdd(indices[bin], 1u);
      indices[bins + slot] = command;
    } else {
      atomicAdd(rows[bin], 1u);
    }
  }
}

// A dispatch triple of `groups` work groups laid out as dispatch_layout does.
void write_triple(uint at, uint groups) {
  uint y = groups == 0u ? 0u : (groups + 65534u) / 65535u;
  uint x = y == 0u ? 0u : (groups + y - 1u) / y;
  indices[at] = x;
  indices[at + 1u] = y;
  indices[at + 2u] = groups == 0u ? 0u : 1u;
  indices[at + 3u] = 0u;
}

bool span_covers(Command c, uint x0, uint x1) {
  return c.left < c.right && c.right > int(x0) && c.left < int(x1);
}

// Fixed list of frame tile `tile` at word tile x (span_count + 1): count, then records.
void fill_fixed_list(uint tile) {
  uint row = tile / tiles_per_row();
  uint x0 = (tile % tiles_per_row()) * 64u;
  uint x1 = min(x0 + 64u, width);
  uint base = tile * (command_count + 1u);
  uint count = 0u;
  for (uint s = 0u; s < command_count; ++s) {
    uint record = s * height + row;
    if (span_covers(commands[record], x0, x1)) {
      indices[base + 1u + count] = record;
      ++count;
    }
  }
  indices[base] = count;
}

// Stages 10 and 14, one group per box row: the spans of the row are loaded 64 at a time and each
// thread walks them for its two box tiles (i and i + 64), counting or placing the covering ones.
void compact_row(uint box_row, bool place) {
  uint lane = gl_LocalInvocationID.x;
  uint box_tiles_per_row = rows[11];
  uint box_left = rows[12];
  uint row = rows[13] + box_row;
  uint frame_tiles = tiles_per_row() * height;
  uint header = frame_tiles + (frame_tiles + 63u) / 64u + 2u;
  uint counts[2] = uint[2](0u, 0u);
  uint starts[2] = uint[2](0u, 0u);
  for (uint half_index = 0u; half_index < 2u; ++half_index) {
    uint tile = lane + 64u * half_index;
    if (place && tile < box_tiles_per_row) {
      starts[half_index] = indices[box_row * box_tiles_per_row + tile];
    }
  }
  for (uint first = 0u; first < command_count; first += 64u) {
    uint s = first + lane;
    if (s < command_count) {
      Command c = commands[s * height + row];
      span_left[lane] = c.left;
      span_right[lane] = c.right;
    }
    barrier();
    uint loaded = min(64u, command_count - first);
    for (uint half_index = 0u; half_index < 2u; ++half_index) {
      uint tile = lane + 64u * half_index;
      if (tile >= box_tiles_per_row) continue;
      uint x0 = box_left + tile * 64u;
      uint x1 = min(x0 + 64u, width);
      for (uint j = 0u; j < loaded; ++j) {
        int left = span_left[j];
        int right = span_right[j];
        if (!(left < right && right > int(x0) && left < int(x1))) continue;
        if (place) {
          uint at = header + starts[half_index] + counts[half_index];
          if (at < list_length) indices[at] = (first + j) * height + row;
        }
        ++counts[half_index];
      }
    }
    barrier();
  }
  if (place) return;
  for (uint half_index = 0u; half_index < 2u; ++half_index) {
    uint tile = lane + 64u * half_index;
    if (tile < box_tiles_per_row) indices[box_row * box_tiles_per_row + tile] = counts[half_index];
  }
}

void main() {
  uint lane = gl_LocalInvocationID.x;
  uint group = row_dispatch_group();
  uint thread = group * 64u + lane;
  uint bins = tiles_per_row() * height;
  uint blocks = (bins + 63u) / 64u;

  if (stage == 0u) {
    if (thread <= bins) rows[thread] = 0u;
  } else if (stage == 1u || stage == 5u) {
    visit_command_bins(thread, stage == 5u);
  } else if (stage == 2u) {
    if (group >= blocks) return;  // the whole group leaves together
    uint value = thread < bins ? rows[thread] : 0u;
    uint total;
    uint prefix = block_scan(value, total);
    if (thread < bins) rows[thread] = prefix;
    if (lane == 0u) rows[bins + 1u + group] = total;
  } else if (stage == 3u) {
    if (thread != 0u) return;
    uint running = 0u;
    for (uint block = 0u; block < blocks; ++block) {
      uint total = rows[bins + 1u + block];
      rows[bins + 1u + block] = running;
      running += total;
    }
    rows[bins] = running;
  } else if (stage == 4u) {
    if (thread >= bins) return;
    uint offset = rows[thread] + rows[bins + 1u + thread / 64u];
    rows[thread] = offset;
    indices[thread] = offset;
  } else if (stage == 6u) {
    if (thread < bins) fill_fixed_list(thread);
  } else if (stage == 7u) {
    // The screen box of every non-empty record, first per group, then in bounds words 0-3.
    if (lane == 0u) {
      box_words[0] = EMPTY_EDGE;
      box_words[1] = EMPTY_EDGE;
      box_words[2] = 0u;
      box_words[3] = 0u;
    }
    barrier();
    uint records = command_count * height;
    if (thread < records) {
      Command c = commands[thread];
      int left = max(c.left, 0);
      int right = min(c.right, int(width));
      if (left < right) {
        uint row = thread % height;
        atomicMin(box_words[0], uint(left));
        atomicMin(box_words[1], row);
        atomicMax(box_words[2], uint(right));
        atomicMax(box_words[3], row + 1u);
      }
    }
    barrier();
    if (lane == 0u && box_words[0] != EMPTY_EDGE) {
      atomicMin(rows[0], box_words[0]);
      atomicMin(rows[1], box_words[1]);
      atomicMax(rows[2], box_words[2]);
      atomicMax(rows[3], box_words[3]);
    }
  } else if (stage == 8u) {
    if (thread != 0u) return;
    uint right = min(rows[2], width);
    uint bottom = min(rows[3], height);
    uint top = rows[1];
    uint box_tiles_per_row = 0u;
    uint box_left = 0u;
    uint box_rows = 0u;
    if (rows[0] < right && top < bottom) {
      box_left = rows[0] & ~63u;
      box_tiles_per_row = (right - box_left + 63u) / 64u;
      box_rows = bottom - top;
    } else {
      top = 0u;
    }
    uint box_tiles = box_tiles_per_row * box_rows;
    rows[11] = box_tiles_per_row;
    rows[12] = box_left;
    rows[13] = top;
    rows[14] = box_tiles;
    write_triple(0u, box_tiles);
    write_triple(4u, (box_tiles + 63u) / 64u);
    write_triple(8u, box_rows);
    rows[0] = EMPTY_EDGE;
    rows[1] = EMPTY_EDGE;
    rows[2] = 0u;
    rows[3] = 0u;
  } else if (stage == 9u) {
    uint box_tiles_per_row = rows[11];
    if (thread >= rows[14]) return;
    fill_fixed_list((rows[13] + thread / box_tiles_per_row) * tiles_per_row() + rows[12] / 64u +
                    thread % box_tiles_per_row);
  } else if (stage == 10u || stage == 14u) {
    uint box_rows = rows[11] == 0u ? 0u : rows[14] / rows[11];
    if (group >= box_rows) return;
    compact_row(group, stage == 14u);
  } else if (stage == 11u) {
    uint box_tiles = rows[14];
    if (group >= (box_tiles + 63u) / 64u) return;
    uint value = thread < box_tiles ? indices[thread] : 0u;
    uint total;
    uint prefix = block_scan(value, total);
    if (thread < box_tiles) indices[thread] = prefix;
    if (lane == 0u) indices[bins + 1u + group] = total;
  } else if (stage == 12u) {
    if (thread != 0u) return;
    uint box_tiles = rows[14];
    uint running = 0u;
    for (uint block = 0u; block < (box_tiles + 63u) / 64u; ++block) {
      uint total = indices[bins + 1u + block];
      indices[bins + 1u + block] = running;
      running += total;
    }
    indices[box_tiles] = running;
  } else if (stage == 13u) {
    if (thread >= rows[14]) return;
    indices[thread] += indices[bins + 1u + thread / 64u];
  }
}
