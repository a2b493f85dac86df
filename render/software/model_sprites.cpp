// Textures shown flat on the screen: a whole model as one scaled texture (the cartridge's flat
// asteroids) and single-vertex faces scaled the way the coprocessor's sprite routine does.
#include <algorithm>
#include <cmath>

#include "render/software/model_draw.h"
#include "render/software/raster_commands.h"
#include "render/software/rounding.h"
#include "render/software/sprite_square.h"

namespace zorvane::render {

namespace {

using simulation::add16;
using simulation::wrap16;

// The least view depth at which draw_sprite_face draws. Both tests are written as !(z >= 32), so a
// NaN depth is rejected along with the near ones.
constexpr double kNearestSpriteFace = 32;
constexpr int64_t kFarOff = kSpriteModelFarOff;  // logical pixels: off every framebuffer

// A physical coordinate for a command; values far outside any target stay outside after the
// clamp, so RasterCommands::add drops them as it would have.
int32_t command_field(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, -kFarOff, kFarOff));
}

// The texel at (row, column), or 0 (transparent) where a short texture has none.
uint8_t texel_at(const assets::TextureImage& texture, uint64_t row, uint64_t column) {
  // The column is not checked against the row length, so callers keep it at or below mask_x; a
  // larger one would read from the next row.
  const uint64_t index = row * (uint64_t{texture.mask_x} + 1) + column;
  return index < texture.pixels.size() ? texture.pixels[index] : 0;
}

// Fills in what scaled and stepped commands share. The target must have a recorder, since the
// texels are copied into its list; the caller still has to set the rectangle and u, v, du and dv.
RasterCommand textured_command(const Framebuffer& target, const assets::TextureImage& texture,
                               RasterKind kind, uint8_t colour_base) {
  RasterCommand command;
  command.textured = static_cast<uint32_t>(kind);
  command.tag = target.stored_tag(static_cast<uint8_t>(PixelLayer::Overlay));
  command.texture_offset = target.recorder->store_texels(texture.pixels);
  command.u_mask = texture.mask_x;
  command.v_mask = texture.mask_y;
  command.colour_base = colour_base;
  return command;
}

// The coprocessor's sprite scale: the texel step per screen pixel in 8.8 from the depth, 64-wide
// textures at twice the size of the others.
uint32_t sprite_divisor(uint32_t texture_width, double z) {
  // The depth wraps to 16 bits and is then read as unsigned, so -1 becomes 65535 and ends at the
  // 0x7FFF cap. At depth 512 a 32-wide texture steps 512, two texels a pixel, and a 64-wide one
  // steps 256, one texel a pixel.
  const auto z16 = static_cast<uint16_t>(round_wrap16(z));
  const uint32_t zz = texture_width == 64 ? uint32_t{z16} << 7 : uint32_t{z16} << 8;
  // The lower bound of 1 keeps draw_sprite_face from dividing by zero at depth 0, and the cap
  // keeps the step positive as an int16_t.
  return zz < 0x100 ? 1 : std::min<uint32_t>(zz >> 8, 0x7FFF);
}

}  // namespace

// Takes one of three routes: a capture receives a view-space primitive, a recorder receives one
// scaled command, and otherwise the texels are written here. The last two must pick the same
// texels, so a change to the scaling belongs in Replay::draw_scaled as well.
void draw_sprite_model(ModelDraw& draw, bool collect_only) {
  if (collect_only) return;
  const RenderPose& pose = draw.pose;
  const assets::TextureImage* texture =
      texture_for_colour(draw.shape, pose.sprite_colour, pose.colour_frame);
  if (texture == nullptr) return;
  const std::optional<SpriteModelSquare> square =
      sprite_model_square(pose, draw.settings.focal_length);
  if (!square) return;
  const double focal = draw.settings.focal_length;
  const int64_t size = square->side;

  if (draw.capture != nullptr) {
    ShapePrimitive primitive;
    primitive.kind = ShapePrimitiveKind::kSprite;
    primitive.texture = texture;
    primitive.vertices = {{pose.x, pose.y, pose.z, 0, 0}};
    // Turns half the side from pixels back into view units at the model's depth: a side of 40 at z
    // 512 and focal length 256 gives 20 * 512 / 256 = 40.
    primitive.half_size = static_cast<double>(size) * 0.5 * pose.z / focal;
    primitive.sprite_model = true;
    draw.capture->primitives.push_back(std::move(primitive));
    return;
  }

  Framebuffer& target = draw.target;
  const ScopedPixelLayer overlay(target, PixelLayer::Overlay);
  const int64_t x0 = square->left;
  const int64_t y0 = square->top;
  // Columns counted from the square's left edge, half-open. A clip range with right <= left means
  // no clipping; with x0 = 10, size = 40 and a clip of 20 to 30 they become 10 to 20.
  int64_t c0 = 0, c1 = size;
  const auto [left, right] = pose.clip_columns;
  if (right > left) {
    c0 = std::max<int64_t>(0, left - x0);
    c1 = std::min<int64_t>(right - x0, size);
  }
  if (c0 >= c1) return;
  const uint8_t base = draw.settings.colour_base;

  if (target.recorder != nullptr) {
    const int64_t fs = target.scale;
    RasterCommand command = textured_command(target, *texture, RasterKind::kScaled, base);
    command.left = command_field((x0 + c0) * fs);
    command.top = command_field(y0 * fs);
    command.right = command_field((x0 + c1) * fs);
    command.bottom = command_field((y0 + size) * fs);
    // The corner of the unclipped square, so that the replay measures texels from there and
    // clipping the left edge does not shift the image.
    command.u = command_field(x0 * fs);
    command.v = command_field(y0 * fs);
    command.du = static_cast<int32_t>(size);
    command.dv = static_cast<int32_t>(fs);
    command.scroll_x = pose.flat ? kScaledSilhouette | pose.flat_index : 0;
    target.recorder->add(command);
    return;
  }
  const int64_t w = int64_t{texture->mask_x} + 1, h = int64_t{texture->mask_y} + 1;
  // Only the rows and columns on the framebuffer: the rest would be ignored by set anyway.
  const int64_t j0 = std::max<int64_t>(0, -y0);
  const int64_t j1 = std::min<int64_t>(size, int64_t{target.logical_height()} - y0);
  const int64_t i0 = std::max<int64_t>(c0, -x0);
  const int64_t i1 = std::min<int64_t>(c1, int64_t{target.logical_width()} - x0);
  for (int64_t j = j0; j < j1; ++j) {
    // Nearest-texel scaling by truncation: with 32 rows on a side of 40, j = 39 gives 39 * 32 / 40
    // = 31, the last row.
    const auto row = static_cast<uint64_t>(std::min(j * h / size, h - 1));
    for (int64_t i = i0; i < i1; ++i) {
      const auto column = static_cast<uint64_t>(std::min(i * w / size, w - 1));
      const uint8_t texel = texel_at(*texture, row, column);
      // Transparency is decided on the raw texel, before the colour base or the silhouette colour
      // replaces it.
      if (texel == 0) continue;
      const uint8_t index = pose.flat ? pose.flat_index : static_cast<uint8_t>(texel + base);
      target.set(static_cast<int32_t>(x0 + i), static_cast<int32_t>(y0 + j), index);
    }
  }
}

void draw_sprite_face(ModelDraw& draw, const assets::Face& face, const FaceMaterial& material,
                      const Vec3& offset) {
  const assets::TextureImage* texture = material.texture;
  if (texture == nullptr || face.vertices.size() != 1) return;
  const uint8_t point = face.vertices[0];
  // The vertex itself must be in front, before the offset is added. The same index is used on
  // rotated below, so rotated must be at least as long as projected.
  if (point >= draw.projected.size() || !draw.projected[point].in_front) return;
  const Vec3 position = draw.rotated[point] + offset;
  const uint32_t w = uint32_t{texture->mask_x} + 1;
  const uint32_t div = sprite_divisor(w, position.z);
  // Half the texture width in 8.8 divided by the step: 32 texels at step 512 give 4096 / 512 = 8
  // pixels either side of the centre.
  const auto half = static_cast<uint16_t>((w << 7) / div);

  if (draw.capture != nullptr) {
    if (!(position.z >= kNearestSpriteFace)) return;
    ShapePrimitive primitive;
    primitive.kind = ShapePrimitiveKind::kSprite;
    primitive.colour = material.colour;
    primitive.texture = texture;
    primitive.vertices = {{position.x, position.y, position.z, 0, 0}};
    // The drawn square spans 2 * half + 1 pixels because both ends are inclusive, hence the extra
    // 0.5.
    primitive.half_size = (half + 0.5) * position.z / draw.settings.focal_length;
    draw.capture->primitives.push_back(std::move(primitive));
    return;
  }

  Framebuffer& target = draw.target;
  const ScopedPixelLayer overlay(target, PixelLayer::Overlay);
  const ScreenPoint centre_point = draw.project(position);
  if (!(centre_point.depth >= kNearestSpriteFace)) return;
  const int64_t sx = round_to_integer(centre_point.x), sy = round_to_integer(centre_point.y);
  const int64_t x0 = std::max<int64_t>(sx - half, 0), y0 = std::max<int64_t>(sy - half, 0);
  const int64_t x1 = std::min<int64_t>(sx + half, int64_t{target.logical_width()} - 1);
  const int64_t y1 = std::min<int64_t>(sy + half, int64_t{target.logical_height()} - 1);
  if (x0 > x1 || y0 > y1) return;
  // The middle texel in 8.8 with the fraction cleared, 0x1000 for a width of 32. Both axes start
  // from it, so the centre pixel samples this texel in u and v.
  const int64_t centre = (int64_t{w} << 7) & 0xFF00;
  const uint8_t base = draw.settings.colour_base;

  if (target.recorder != nullptr) {
    const int64_t fs = target.scale;
    RasterCommand command = textured_command(target, *texture, RasterKind::kStepped, base);
    command.left = command_field(x0 * fs);
    command.top = command_field(y0 * fs);
    // x1 and y1 are inclusive, so one is added before scaling to cover the whole last logical
    // pixel.
    command.right = command_field((x1 + 1) * fs);
    command.bottom = command_field((y1 + 1) * fs);
    // Starts at the clipped edge, not at sx - half, so cutting off the left side keeps the texels
    // in place. The replay uses bits 8 to 15 of the sum, which makes wrapping u here unnecessary.
    command.u = static_cast<int32_t>((x0 - sx) * div + centre);
    command.v = wrap16((y0 - sy) * div + centre);
    command.du = static_cast<int32_t>(div);
    command.dv = static_cast<int32_t>(fs);
    target.recorder->add(command);
    return;
  }
  const auto step = static_cast<int16_t>(div);
  int16_t v = wrap16((y0 - sy) * div + centre);
  for (int64_t y = y0; y <= y1; ++y, v = add16(v, step)) {
    // Reading the wrapped value as unsigned turns positions before the texture into large rows
    // that the mask test skips. In the 32-wide example the 17 pixels run from texel 0 to texel 32,
    // and the last one is skipped.
    const uint32_t row = static_cast<uint16_t>(v) >> 8;
    if (row > texture->mask_y) continue;
    int16_t u = wrap16((x0 - sx) * div + centre);
    for (int64_t x = x0; x <= x1; ++x, u = add16(u, step)) {
      const uint32_t column = static_cast<uint16_t>(u) >> 8;
      if (column > texture->mask_x) continue;
      const uint8_t texel = texel_at(*texture, row, column);
      if (texel != 0) {
        target.set(static_cast<int32_t>(x), static_cast<int32_t>(y),
                   static_cast<uint8_t>(texel + base));
      }
    }
  }
}

}  // namespace zorvane::render
