#include "render/post/layer_composite.h"

#include <algorithm>
#include <span>

#include "render/software/raster_commands.h"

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

// Equal scales, no mosaic: a straight copy of the rectangle of layer pixels that lands inside the
// target and the clip. Row-major, so a layer that is the target itself reads as it goes.
void copy_rectangle(const Source& source, Framebuffer& target,
                    const LayerCompositeSettings& settings) {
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
  const bool target_tags = tags_usable(target);
  for (int64_t y = y0 * s; y < y1 * s; ++y) {
    const size_t from = static_cast<size_t>(y) * layer.width;
    const size_t to = static_cast<size_t>(y + oy * s) * target.width + static_cast<size_t>(ox * s);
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
void compose_scaled(const Source& source, Framebuffer& target,
                    const LayerCompositeSettings& settings) {
  const Framebuffer& layer = source.layer;
  const int64_t ss = scale_of(layer), st = scale_of(target);
  const int64_t w = logical_width(layer), h = logical_height(layer);
  const int64_t m = mosaic_block(settings);
  const bool target_tags = tags_usable(target);
  // The sub-pixel of a layer pixel under the centre of each target sub-pixel.
  std::vector<int64_t> sub(static_cast<size_t>(st));
  for (int64_t a = 0; a < st; ++a) sub[a] = std::min((2 * a + 1) * ss / (2 * st), ss - 1);

  for (int64_t j = 0; j < h; ++j) {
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
}

}  // namespace

void composite_transparent_layer(const Framebuffer& layer, Framebuffer& target,
                                 const LayerCompositeSettings& settings) {
  const bool pairs = scale_of(layer) >= 2 && scale_of(target) >= 2 && !layer.dither_pairs.empty() &&
                     layer.dither_pairs.size() == layer.pixels.size();
  const Source source{layer, pairs, tags_usable(layer),
                      is_tag_set(target.current_tag) ? target.current_tag : kNoTag};
  if (target.recorder != nullptr) return record(source, target, settings);
  if (pairs && target.dither_pairs.empty()) target.enable_dither_pairs(true);
  if (scale_of(layer) == scale_of(target) && mosaic_block(settings) == 1) {
    return copy_rectangle(source, target, settings);
  }
  compose_scaled(source, target, settings);
}

bool composite_camera_world(const Framebuffer& camera, Framebuffer& world,
                            const LayerCompositeSettings& settings) {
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
  composite_transparent_layer(copy, world, settings);
  return true;
}

}  // namespace zorvane::render
