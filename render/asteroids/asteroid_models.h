// The "3D ASTEROIDS" option: the cartridge draws asteroids as flat textures (a sprite model or a
// model of one textured quad); recognised asteroid textures are replaced by one of four built-in
// polygon asteroids, sized to the texture's visible area and drawn by the normal model pipeline.
#pragma once

#include <array>
#include <cstdint>

#include "assets/shape.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

// The option's values, as the settings store them.
enum class AsteroidModels : uint8_t {
  kSprite = 0,        // off: the cartridge's textures
  kVoxtelLow = 1,     // the level of detail follows the on-screen size
  kVoxtelMedium = 2,  // always the middle level
  kVoxtelHigh = 3,    // always the finest level
};

// The standard 32-bit FNV-1a hash of the texel bytes (an empty texture hashes to the offset
// basis).
uint32_t asteroid_texture_hash(const assets::TextureImage& texture);

// The finest level of the built-in model whose texture hash matches, for textures of exactly
// 1024 or 4096 texels; null otherwise.
const assets::Shape* asteroid_model_for_texture(const assets::TextureImage& texture);

// Twelve shapes, model by model (grey, orange, face, crater), levels 0 to 2; built once on first
// use (from any thread) and kept until exit.
const std::array<assets::Shape, 12>& asteroid_model_shapes();

// The level of detail (0 finest) for a model at depth z whose projected size is s (model scale
// times its extent times 256 / z).
int asteroid_detail_level(AsteroidModels mode, double z, double projected_size);

// The built-in shape to draw instead of `shape`, with the pose made to fit it (no longer a
// sprite, scaled to the texture's visible area); null, pose unchanged, when the draw keeps the
// cartridge's texture. Recognitions are cached per thread.
const assets::Shape* substitute_asteroid_model(const assets::Shape& shape, RenderPose& pose,
                                               AsteroidModels mode);

}  // namespace zorvane::render
