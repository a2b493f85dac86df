#include "render/asteroids/asteroid_models.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "render/asteroids/asteroid_data.h"
#include "render/software/face_colour.h"

namespace zorvane::render {

namespace {

constexpr size_t kCacheLimit = 64;

// The model index whose texture hash matches; only asteroid-sized textures are considered.
std::optional<uint32_t> model_index(const assets::TextureImage& texture) {
  const size_t count = texture.pixels.size();
  if (count != 1024 && count != 4096) return std::nullopt;
  const uint32_t hash = asteroid_texture_hash(texture);
  for (uint32_t i = 0; i < asteroid_data::models.size(); ++i) {
    if (asteroid_data::models[i].texture_hash == hash) return i;
  }
  return std::nullopt;
}

using Signature = std::array<uint8_t, 16>;

// Sixteen texels spread over the texture: cheap enough for every draw, where a full hash is not.
Signature signature(const assets::TextureImage& texture) {
  Signature s{};
  const size_t count = texture.pixels.size();
  if (count == 0) return s;
  for (size_t k = 0; k < s.size(); ++k) s[k] = texture.pixels[k * count / 16];
  return s;
}

// One recognition, remembered per drawing thread.
struct TextureMatch {
  const assets::TextureImage* texture = nullptr;
  uint16_t id = 0;
  size_t count = 0;
  Signature signature{};
  std::optional<uint32_t> model;
  double ratio = 0;   // model scale per unit of radius
  double extent = 0;  // the finest level's width or height, whichever is larger
};

// The larger of the model's x and y spans over its base points.
double model_extent(const assets::Shape& shape) {
  if (shape.points.empty()) return 0;
  const auto [x0, x1] =
      std::minmax_element(shape.points.begin(), shape.points.end(),
                          [](const assets::Vec3i& a, const assets::Vec3i& b) { return a.x < b.x; });
  const auto [y0, y1] =
      std::minmax_element(shape.points.begin(), shape.points.end(),
                          [](const assets::Vec3i& a, const assets::Vec3i& b) { return a.y < b.y; });
  return std::max(x1->x - x0->x, y1->y - y0->y);
}

// 2 x the larger share of the texture that its non-zero texels span, per unit of model extent:
// the model covers what the texture showed.
double fit_ratio(const assets::TextureImage& texture, double extent) {
  const int64_t width = int64_t{texture.mask_x} + 1, height = int64_t{texture.mask_y} + 1;
  int64_t x0 = width, x1 = -1, y0 = height, y1 = -1;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y * width + x);
      if (i >= texture.pixels.size() || texture.pixels[i] == 0) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return 2 / extent;
  const double share = std::max(static_cast<double>(x1 - x0 + 1) / static_cast<double>(width),
                                static_cast<double>(y1 - y0 + 1) / static_cast<double>(height));
  return 2 * share / extent;
}

const TextureMatch& recognise(const assets::TextureImage& texture) {
  thread_local std::vector<TextureMatch> cache;
  const Signature s = signature(texture);
  for (const TextureMatch& match : cache) {
    if (match.texture == &texture && match.id == texture.id &&
        match.count == texture.pixels.size() && match.signature == s) {
      return match;
    }
  }
  if (cache.size() >= kCacheLimit) cache.clear();
  TextureMatch match;
  match.texture = &texture;
  match.id = texture.id;
  match.count = texture.pixels.size();
  match.signature = s;
  match.model = model_index(texture);
  if (match.model) {
    match.extent = model_extent(asteroid_model_shapes()[3 * *match.model]);
    match.ratio = fit_ratio(texture, match.extent);
  }
  cache.push_back(match);
  return cache.back();
}

// The texture a draw shows and the radius it covers in the world, when it is a flat asteroid:
// a sprite model, or a model of exactly one textured quad.
struct FlatAsteroid {
  const assets::TextureImage* texture = nullptr;
  double radius = 0;
};

FlatAsteroid flat_asteroid(const assets::Shape& shape, const RenderPose& pose) {
  if (pose.sprite_model) {
    return {texture_for_colour(shape, pose.sprite_colour, pose.colour_frame),
            pose.sprite_size * 0.5};
  }
  if (shape.faces.size() != 1 || shape.frames.size() > 1) return {};
  const assets::Face& face = shape.faces.front();
  if (face.is_point != 0 || face.vertices.size() != 4) return {};
  int64_t largest = 0;
  for (const assets::Vec3i& p : shape.points) {
    largest =
        std::max({largest, std::abs(int64_t{p.x}), std::abs(int64_t{p.y}), std::abs(int64_t{p.z})});
  }
  return {texture_for_colour(shape, face.colour, pose.colour_frame),
          static_cast<double>(largest) * std::ldexp(1.0, shape.header.scale_shift) * pose.scale};
}

}  // namespace

uint32_t asteroid_texture_hash(const assets::TextureImage& texture) {
  uint32_t hash = 0x811C9DC5;
  for (const uint8_t texel : texture.pixels) hash = (hash ^ texel) * 0x01000193;
  return hash;
}

const assets::Shape* asteroid_model_for_texture(const assets::TextureImage& texture) {
  const std::optional<uint32_t> index = model_index(texture);
  return index ? &asteroid_model_shapes()[3 * *index] : nullptr;
}

int asteroid_detail_level(AsteroidModels mode, double z, double projected_size) {
  switch (mode) {
    case AsteroidModels::kVoxtelLow:
      if (!(z > 0)) return 0;
      return projected_size >= 56 ? 0 : projected_size >= 24 ? 1 : 2;
    case AsteroidModels::kVoxtelMedium:
      return 1;
    default:
      return 0;
  }
}

const assets::Shape* substitute_asteroid_model(const assets::Shape& shape, RenderPose& pose,
                                               AsteroidModels mode) {
  if (mode == AsteroidModels::kSprite || pose.explosion != 0) return nullptr;
  const FlatAsteroid flat = flat_asteroid(shape, pose);
  if (flat.texture == nullptr || !(flat.radius > 0)) return nullptr;
  const TextureMatch& match = recognise(*flat.texture);
  if (!match.model) return nullptr;
  pose.sprite_model = false;
  pose.scale = flat.radius * match.ratio;
  const double projected_size = pose.scale * match.extent * 256 / pose.z;
  const int level = asteroid_detail_level(mode, pose.z, projected_size);
  return &asteroid_model_shapes()[3 * *match.model + static_cast<uint32_t>(level)];
}

}  // namespace zorvane::render
