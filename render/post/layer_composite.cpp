#include "render/post/layer_composite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "render/software/raster_commands.h"
#include "render/workers/row_split.h"

namespace zorvane::render {

namespace {

constexpr int64_t kNoLowBound = std::numeric_limits<int32_t>::min();
constexpr int64_t kNoHighBound = std::numeric_limits<int32_t>::max();

uint32_t scale_of(const Framebuffer& f) {
  return std::max<uint32_t>(f.scale, 1);
}

int64_t logical_width(const Framebuffer& f) {
  return f.width / scale_of(f);
}

int64_t logical_height(const Framebuffer& f) {
  return f.height / scale_of(f);
}

bool tags_usable(const Framebuffer& f) {
  return f.tags_enabled && f.layer_tags.size() == f.pixels.size();
}

// Mathematical modulo: 0 to m - 1 also for negative values.
int64_t modulo(int64_t value, int64_t m) {
  const int64_t r = value % m;
  return r < 0 ? r + m : r;
}

// Reads the layer's pixels the same way on every road, and gives each the tag it takes: the
// target's current tag when one is set, else the layer's own (0 when it has none). That is the
// rule of every other drawer and of the recorded command's replay, so one frame looks the same
// whether it was composed directly or recorded and replayed.
struct Source {
  const Framebuffer& layer;
  bool pairs;          // dither pairs are carried
  bool tags;           // the layer's tag plane is usable
  uint8_t target_tag;  // the target's current tag, or kNoTag

  bool opaque(size_t i) const {
    return layer.pixels[i] != 0 || (pairs && (layer.dither_pairs[i] & kDitherPair) != 0);
  }
  uint8_t tag(size_t i) const {
    if (is_tag_set(target_tag)) return target_tag;
    return tags ? layer.layer_tags[i] : 0;
  }
  // A pair belongs to a model pixel: it travels only onto pixels tagged 0, as in the replay.
  uint16_t pair(size_t i, uint8_t tag) const {
    return pairs && tag == 0 ? layer.dither_pairs[i] : uint16_t{0};
  }
};

// Everything a written pixel stores.
void write_pixel(Framebuffer& target, bool target_tags, size_t i, uint8_t index, uint16_t pair,
                 uint8_t tag) {
  target.pixels[i] = index;
  if (target.coverage_enabled) target.coverage[i] = 1;
  if (i < target.dither_pairs.size()) {
    target.dither_pairs[i] = (pair & kDitherPair) != 0 ? static_cast<uint16_t>(pair & 0x1FF) : 0;
  }
  if (target_tags) target.layer_tags[i] = tag;
}

// The target records: the layer's planes go into the side data and one command covers the part
// of the target the layer can reach.
void record(const Source& source, Framebuffer& target, const LayerCompositeSettings& settings) {
  const Framebuffer& layer = source.layer;
  const int64_t st = scale_of(target);
  const int64_t left = std::max<int64_t>({settings.clip_left, settings.offset_x, 0}) * st;
  const int64_t top = std::max<int64_t>({settings.clip_top, settings.offset_y, 0}) * st;
  const int64_t right = std::min<int64_t>({int64_t{settings.offset_x} + logical_width(layer),
                                           logical_width(target), settings.clip_right}) *
                        st;
  const int64_t bottom = std::min<int64_t>({int64_t{settings.offset_y} + logical_height(layer),
                                            logical_height(target), settings.clip_bottom}) *
                         st;
  if (left >= right || top >= bottom) return;

  RasterCommands& recorder = *target.recorder;
  const uint32_t pixel_offset = recorder.append_texels(layer.pixels);
  // A current tag travels in the command and replaces the layer's tag plane.
  const bool current_tag = is_tag_set(source.target_tag);
  const bool tag_block = source.tags && !current_tag;
  uint32_t tag_offset = 0;
  if (tag_block) tag_offset = recorder.append_texels(layer.layer_tags);
  uint32_t pair_offset = 0;
  if (source.pairs) {
    std::vector<uint8_t> bytes;
    bytes.reserve(layer.dither_pairs.size() * 2);
    for (const uint16_t pair : layer.dither_pairs) {
      bytes.push_back(static_cast<uint8_t>(pair & 0xFF));
      bytes.push_back(static_cast<uint8_t>(pair >> 8));
    }
    pair_offset = recorder.append_texels(bytes);
  }

  RasterCommand c;
  c.left = static_cast<int32_t>(left);
  c.top = static_cast<int32_t>(top);
  c.right = static_cast<int32_t>(right);
  c.bottom = static_cast<int32_t>(bottom);
  // The mosaic anchor travels in the two colour fields.
  c.even = static_cast<uint32_t>(settings.origin_x);
  c.odd = static_cast<uint32_t>(settings.origin_y);
  c.dither = tag_block ? 1 : 0;
  c.tag = current_tag ? source.target_tag : 0;
  c.texture_offset = pixel_offset;
  c.u_mask = layer.width;
  c.v_mask = layer.height;
  // 0 says "no pair block", so a block at offset 0 is stored as 1.
  c.colour_base = source.pairs ? pair_offset + 1 : 0;
  c.u = settings.offset_x;
  c.v = settings.offset_y;
  c.du = static_cast<int32_t>(scale_of(layer));
  c.dv = static_cast<int32_t>(st);
  c.textured = static_cast<uint32_t>(RasterKind::kLayer);
  c.scroll_x = mosaic_block(settings);
  c.scroll_y = tag_offset;
  recorder.add(c);
}

// The planes one composite reads and writes, fixed before its rows run; null where a plane is
// not read or not written.
struct RowPlanes {
  const uint8_t* pixels;
  const uint8_t* tags;    // the layer's tags, when no current tag replaces them
  const uint16_t* pairs;  // the layer's pairs, when they are carried
  uint8_t fixed_tag;      // the tag every pixel takes when `tags` is null
  uint8_t* out_pixels;
  uint8_t* out_tags;
  uint16_t* out_pairs;
  uint8_t* out_coverage;
};

// The planes of a composite the row copy can serve: every target plane it writes is either off
// or the size of the pixels. Anything else keeps the per-pixel road, which checks each write.
bool row_planes_of(const Source& source, Framebuffer& target, RowPlanes& planes) {
  const size_t n = target.pixels.size();
  if (!target.dither_pairs.empty() && target.dither_pairs.size() != n) return false;
  if (target.coverage_enabled && target.coverage.size() != n) return false;
  const bool current = is_tag_set(source.target_tag);
  const Framebuffer& layer = source.layer;
  planes.pixels = layer.pixels.data();
  planes.tags = !current && source.tags ? layer.layer_tags.data() : nullptr;
  planes.pairs = source.pairs ? layer.dither_pairs.data() : nullptr;
  planes.fixed_tag = current ? source.target_tag : 0;
  planes.out_pixels = target.pixels.data();
  planes.out_tags = tags_usable(target) ? target.layer_tags.data() : nullptr;
  planes.out_pairs = target.dither_pairs.empty() ? nullptr : target.dither_pairs.data();
  planes.out_coverage = target.coverage_enabled ? target.coverage.data() : nullptr;
  return true;
}

// The pixels the row copy tests and writes at a time.
constexpr size_t kCopyBlock = 16;

// True when none of the kCopyBlock layer pixels from `i` is opaque: no index and no pair bit.
bool clear_block(const RowPlanes& p, size_t i) {
  uint64_t words[kCopyBlock / 8];
  std::memcpy(words, p.pixels + i, sizeof words);
  if ((words[0] | words[1]) != 0) return false;
  if (p.pairs == nullptr) return true;
  uint64_t pair_words[kCopyBlock / 4];
  std::memcpy(pair_words, p.pairs + i, sizeof pair_words);
  constexpr uint64_t kPairBits = 0x0100010001000100ULL;
  return ((pair_words[0] | pair_words[1] | pair_words[2] | pair_words[3]) & kPairBits) == 0;
}

// write_pixel's rule for one block of kCopyBlock pixels with at least one opaque: every plane is
// written through a select, which the compiler turns into a few vector instructions.
void copy_block(const RowPlanes& p, size_t i, size_t t) {
  std::array<uint16_t, kCopyBlock> pairs{};
  if (p.pairs != nullptr) std::memcpy(pairs.data(), p.pairs + i, sizeof pairs);
  std::array<uint8_t, kCopyBlock> tags;
  if (p.tags != nullptr) {
    std::memcpy(tags.data(), p.tags + i, sizeof tags);
  } else {
    tags.fill(p.fixed_tag);
  }
  std::array<uint8_t, kCopyBlock> opaque;
  std::array<uint16_t, kCopyBlock> carried;
  for (size_t k = 0; k < kCopyBlock; ++k) {
    const bool pair = (pairs[k] & kDitherPair) != 0;
    opaque[k] = p.pixels[i + k] != 0 || pair ? 0xFF : 0;
    carried[k] = tags[k] == 0 && pair ? static_cast<uint16_t>(pairs[k] & 0x1FF) : uint16_t{0};
  }
  uint8_t* __restrict out = p.out_pixels + t;
  for (size_t k = 0; k < kCopyBlock; ++k) out[k] = opaque[k] != 0 ? p.pixels[i + k] : out[k];
  if (uint8_t* __restrict coverage = p.out_coverage; coverage != nullptr) {
    for (size_t k = 0; k < kCopyBlock; ++k) {
      coverage[t + k] = opaque[k] != 0 ? uint8_t{1} : coverage[t + k];
    }
  }
  if (uint16_t* __restrict out_pairs = p.out_pairs; out_pairs != nullptr) {
    for (size_t k = 0; k < kCopyBlock; ++k) {
      out_pairs[t + k] = opaque[k] != 0 ? carried[k] : out_pairs[t + k];
    }
  }
  if (uint8_t* __restrict out_tags = p.out_tags; out_tags != nullptr) {
    for (size_t k = 0; k < kCopyBlock; ++k)
      out_tags[t + k] = opaque[k] != 0 ? tags[k] : out_tags[t + k];
  }
}

// write_pixel's rule for `count` layer pixels from `from` onto target pixels from `to`: blocks of
// transparent pixels are stepped over whole (most of an overlay layer is transparent), the others
// written by selects; the tail pixel by pixel.
void copy_row(const RowPlanes& p, size_t from, size_t to, size_t count) {
  size_t x = 0;
  for (; x + kCopyBlock <= count; x += kCopyBlock) {
    if (!clear_block(p, from + x)) copy_block(p, from + x, to + x);
  }
  for (; x < count; ++x) {
    const size_t i = from + x;
    const uint8_t index = p.pixels[i];
    const uint16_t pair = p.pairs != nullptr ? p.pairs[i] : uint16_t{0};
    if (index == 0 && (pair & kDitherPair) == 0) continue;
    const size_t t = to + x;
    const uint8_t tag = p.tags != nullptr ? p.tags[i] : p.fixed_tag;
    p.out_pixels[t] = index;
    if (p.out_coverage != nullptr) p.out_coverage[t] = 1;
    if (p.out_pairs != nullptr) {
      const bool carried = tag == 0 && (pair & kDitherPair) != 0;
      p.out_pairs[t] = carried ? static_cast<uint16_t>(pair & 0x1FF) : uint16_t{0};
    }
    if (p.out_tags != nullptr) p.out_tags[t] = tag;
  }
}

// Equal scales, no mosaic: a straight copy of the rectangle of layer pixels that lands inside the
// target and the clip. Row-major, so a layer that is the target itself reads as it goes; any
// other layer's rows are independent and run on the workers.
void copy_rectangle(const Source& source, Framebuffer& target,
                    const LayerCompositeSettings& settings, RowWorkers* workers) {
  const Framebuffer& layer = source.layer;
  const int64_t ox = settings.offset_x, oy = settings.offset_y;
  // A clip field at its extreme value is no bound, and is left out rather than shifted.
  int64_t x0 = std::max<int64_t>(0, -ox), y0 = std::max<int64_t>(0, -oy);
  if (settings.clip_left != kNoLowBound) x0 = std::max(x0, settings.clip_left - ox);
  if (settings.clip_top != kNoLowBound) y0 = std::max(y0, settings.clip_top - oy);
  int64_t x1 = std::min(logical_width(target) - ox, logical_width(layer));
  int64_t y1 = std::min(logical_height(target) - oy, logical_height(layer));
  if (settings.clip_right != kNoHighBound) x1 = std::min(x1, settings.clip_right - ox);
  if (settings.clip_bottom != kNoHighBound) y1 = std::min(y1, settings.clip_bottom - oy);
  if (x1 <= x0 || y1 <= y0) return;

  const int64_t s = scale_of(layer);
  const auto row_from = [&](int64_t y) { return static_cast<size_t>(y) * layer.width; };
  const auto row_to = [&](int64_t y) {
    return static_cast<size_t>(y + oy * s) * target.width + static_cast<size_t>(ox * s);
  };
  RowPlanes planes{};
  if (&layer != &target && row_planes_of(source, target, planes)) {
    const auto first_x = static_cast<size_t>(x0 * s);
    const auto count = static_cast<size_t>((x1 - x0) * s);
    const int64_t top = y0 * s;
    run_rows(workers, static_cast<uint32_t>((y1 - y0) * s), [&](uint32_t first, uint32_t end) {
      for (int64_t y = top + first; y < top + end; ++y) {
        copy_row(planes, row_from(y) + first_x, row_to(y) + first_x, count);
      }
    });
    return;
  }
  const bool target_tags = tags_usable(target);
  for (int64_t y = y0 * s; y < y1 * s; ++y) {
    const size_t from = row_from(y);
    const size_t to = row_to(y);
    for (int64_t x = x0 * s; x < x1 * s; ++x) {
      const size_t i = from + static_cast<size_t>(x);
      if (!source.opaque(i)) continue;
      const uint8_t tag = source.tag(i);
      write_pixel(target, target_tags, to + static_cast<size_t>(x), layer.pixels[i],
                  source.pair(i, tag), tag);
    }
  }
}

// Mosaic or unequal scales: every target sub-pixel reads the layer sub-pixel under its centre.
// Each layer row writes target rows of its own, so the rows of a layer that is not the target
// run on the workers.
void compose_scaled(const Source& source, Framebuffer& target,
                    const LayerCompositeSettings& settings, RowWorkers* workers) {
  const Framebuffer& layer = source.layer;
  const int64_t ss = scale_of(layer), st = scale_of(target);
  const int64_t w = logical_width(layer), h = logical_height(layer);
  const int64_t m = mosaic_block(settings);
  const bool target_tags = tags_usable(target);
  // The sub-pixel of a layer pixel under the centre of each target sub-pixel.
  std::vector<int64_t> sub(static_cast<size_t>(st));
  for (int64_t a = 0; a < st; ++a) sub[a] = std::min((2 * a + 1) * ss / (2 * st), ss - 1);

  const auto compose_rows = [&](uint32_t first, uint32_t end) {
    for (int64_t j = first; j < int64_t{end}; ++j) {
      const int64_t v = j + settings.offset_y;
      if (v < settings.clip_top || v >= settings.clip_bottom) continue;
      for (int64_t k = 0; k < w; ++k) {
        const int64_t u = k + settings.offset_x;
        if (u < settings.clip_left || u >= settings.clip_right) continue;
        int64_t kk = k, jj = j;
        if (m > 1) {
          kk = k - modulo(u - settings.origin_x, m);
          jj = j - modulo(v - settings.origin_y, m);
          if (kk < 0 || jj < 0 || kk >= w || jj >= h) continue;
        }
        if (u < 0 || v < 0) continue;
        for (int64_t a = 0; a < st; ++a) {
          const int64_t ty = v * st + a;
          if (ty >= int64_t{target.height}) break;
          const size_t row = static_cast<size_t>(jj * ss + sub[a]) * layer.width;
          for (int64_t b = 0; b < st; ++b) {
            const int64_t tx = u * st + b;
            if (tx >= int64_t{target.width}) break;
            const size_t i = row + static_cast<size_t>(kk * ss + sub[b]);
            if (!source.opaque(i)) continue;
            const size_t t = static_cast<size_t>(ty) * target.width + static_cast<size_t>(tx);
            const uint8_t tag = source.tag(i);
            write_pixel(target, target_tags, t, layer.pixels[i], source.pair(i, tag), tag);
          }
        }
      }
    }
  };
  run_rows(&layer != &target ? workers : nullptr, static_cast<uint32_t>(h), compose_rows);
}

}  // namespace

void composite_transparent_layer(const Framebuffer& layer, Framebuffer& target,
                                 const LayerCompositeSettings& settings, RowWorkers* workers) {
  const bool pairs = scale_of(layer) >= 2 && scale_of(target) >= 2 && !layer.dither_pairs.empty() &&
                     layer.dither_pairs.size() == layer.pixels.size();
  const Source source{layer, pairs, tags_usable(layer),
                      is_tag_set(target.current_tag) ? target.current_tag : kNoTag};
  if (target.recorder != nullptr) return record(source, target, settings);
  if (pairs && target.dither_pairs.empty()) target.enable_dither_pairs(true);
  if (scale_of(layer) == scale_of(target) && mosaic_block(settings) == 1) {
    return copy_rectangle(source, target, settings, workers);
  }
  compose_scaled(source, target, settings, workers);
}

bool composite_camera_world(const Framebuffer& camera, Framebuffer& world,
                            const LayerCompositeSettings& settings, RowWorkers* workers) {
  if (camera.recorder != nullptr || world.recorder != nullptr) return false;
  if (!camera.tags_enabled || !world.tags_enabled) return false;
  Framebuffer copy = camera;
  copy.coverage_enabled = false;
  copy.coverage.clear();
  if (copy.layer_tags.size() == copy.pixels.size()) {
    constexpr auto kHud = static_cast<uint8_t>(PixelLayer::Overlay);
    const bool pairs = copy.dither_pairs.size() == copy.pixels.size();
    for (size_t i = 0; i < copy.pixels.size(); ++i) {
      if (copy.layer_tags[i] != kHud) continue;
      copy.pixels[i] = 0;
      if (pairs) copy.dither_pairs[i] = 0;
    }
  }
  composite_transparent_layer(copy, world, settings, workers);
  return true;
}

}  // namespace zorvane::render
