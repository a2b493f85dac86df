/*
 * Turns the faces of a packed tree into GPU records, keeping their order, so that entry i of the
 * polygons, materials and primitives belongs to face i of the tree. Both public forms run the same
 * loop; the warp form leaves out the colour and texture decision and so stores no texels. For the
 * other form, a texel store gathers the textures the faces use, and their replacements, into one
 * byte array that materials address by offset. Poses or sizes that the records cannot express end
 * in std::runtime_error.
 */
#include "render/gpu/packing/packed_faces.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "render/software/face_colour.h"
#include "render/software/replacement_textures.h"

namespace zorvane::render {

namespace {

// A forced colour stops the warp, so such a pose passes in either form. The sprite and axis
// collapse poses are refused in both forms, and only the first match is named in the message.
void refuse_unsupported(const assets::Shape& shape, const RenderPose& pose, bool warp_form) {
  const char* feature = nullptr;
  if (pose.colour_warp && !pose.force && !warp_form) {
    feature = "colour warp";
  } else if (pose.sprite_model) {
    feature = "whole-object sprite";
  } else if (pose.line_model) {
    feature = "axis collapse";
  }
  if (feature == nullptr) return;
  throw std::runtime_error(std::string("GPU face packing does not support ") + feature +
                           " for model " + shape.name + " (address " +
                           std::to_string(shape.header.address) + ")");
}

PackedPrimitive primitive_of(const assets::Face& face) {
  // The point flag outranks the vertex count: a point face with three vertices is still kPoint,
  // and pack() then gives it no corners to draw.
  if (face.is_point != 0) return PackedPrimitive::kPoint;
  if (face.vertices.size() == 2) return PackedPrimitive::kLine;
  return face.vertices.size() > 2 ? PackedPrimitive::kPolygon : PackedPrimitive::kEmpty;
}

uint32_t layer_tag(const RenderPose& pose) {
  // The alternate layer wins when both layers are set. add_texture replaces this tag later, so it
  // lasts only on faces without a texture.
  if (pose.alternate_layer) return 5;
  return pose.dust_layer ? 3 : 0;
}

// The pose's surface effects, carried by polygons in scroll_y (and du, dv for the wabble).
void add_surface_effects(const RenderPose& pose, RasterCommand& material) {
  // Bit 1 of the mode goes to bit 16 and bit 0 to bit 18, so mode 3 sets both. With cel on and
  // wire mode 2, the low bits are 1 | 2 << 1 = 5.
  const uint32_t wobble_high = (pose.wobble_mode >> 1) & 1u;
  material.scroll_y = (pose.cel ? kSurfaceCel : 0) | uint32_t{pose.wire_mode} << kSurfaceWireShift |
                      (wobble_high != 0 ? kSurfaceWobbleHigh : 0) |
                      ((pose.wobble_mode & 1u) != 0 ? kSurfaceWobbleLow : 0);
  // The wabble gives way to cel, wire and the high wobble bit, but can go together with the low
  // one.
  if (pose.wabble && !pose.cel && pose.wire_mode == 0 && wobble_high == 0) {
    material.scroll_y |= kSurfaceWabble;
    material.du = pose.sine_offset;
    material.dv = static_cast<int32_t>(pose.frame & 15u);
  }
}

// The texel bytes of one packing: each texture and each replacement stored once.
class TexelStore {
 public:
  explicit TexelStore(std::vector<uint8_t>& texels) : texels_(texels) {}

  uint32_t texture(const assets::TextureImage& texture) {
    // Masks of 31 and 15 need 32 * 16 = 512 bytes, so a coordinate wrapped by the masks stays
    // inside the stored pixels.
    const size_t needed = size_t{texture.mask_x + 1u} * (texture.mask_y + 1u);
    if (texture.pixels.size() < needed) {
      throw std::runtime_error("GPU model texture is shorter than its coordinate masks");
    }
    // Textures are told apart by the address of the image, not by content, so equal images held in
    // two objects are stored twice.
    const auto found = textures_.find(&texture);
    if (found != textures_.end()) return found->second;
    if (texture.pixels.size() > kPackedTexelLimit ||
        texels_.size() + texture.pixels.size() > kPackedTexelLimit) {
      throw std::runtime_error("GPU model texture budget exceeded");
    }
    const auto offset = static_cast<uint32_t>(texels_.size());
    texels_.insert(texels_.end(), texture.pixels.begin(), texture.pixels.end());
    textures_.emplace(&texture, offset);
    return offset;
  }

  // The replacement's place in 4-byte units plus one, or nothing when it is not usable.
  std::optional<uint32_t> replacement(uint32_t key, const ReplacementTexture& entry) {
    const uint64_t count = uint64_t{entry.width} * entry.height;
    // The upper limit of 65535 lets add_texture pack width and height into 16 bits each. An entry
    // that fails here is skipped without an error, and the face keeps its ordinary texture.
    if (entry.width < 1 || entry.width > 65535 || entry.height < 1 || entry.height > 65535 ||
        entry.texels.size() != count) {
      return std::nullopt;
    }
    // The offset is counted in 4-byte units, so the array is padded before anything is placed.
    // From 1022 bytes it grows to 1024, and the result is 1024 / 4 + 1 = 257. The added one means
    // a stored replacement never yields 0.
    texels_.resize((texels_.size() + 3) / 4 * 4, 0);
    const auto found = replacements_.find(key);
    if (found != replacements_.end()) return found->second;
    const uint64_t bytes = count * 4;
    if (bytes > kPackedTexelLimit || texels_.size() + bytes > kPackedTexelLimit) {
      throw std::runtime_error("GPU model replacement texture budget exceeded");
    }
    const auto u = static_cast<uint32_t>(texels_.size() / 4 + 1);
    const auto* first = reinterpret_cast<const uint8_t*>(entry.texels.data());
    texels_.insert(texels_.end(), first, first + bytes);
    replacements_.emplace(key, u);
    return u;
  }

 private:
  std::vector<uint8_t>& texels_;
  std::unordered_map<const assets::TextureImage*, uint32_t> textures_;
  std::unordered_map<uint32_t, uint32_t> replacements_;
};

// Points the material at the face's texture (and its replacement, when the table has one).
void add_texture(const assets::TextureImage& texture, bool point, const RenderPose& pose,
                 const RenderSettings& settings, TexelStore& store, RasterCommand& material) {
  // The ordinary texture is stored even when a replacement follows, and texture_offset keeps
  // pointing at it.
  material.texture_offset = store.texture(texture);
  material.u_mask = texture.mask_x;
  material.v_mask = texture.mask_y;
  material.colour_base = settings.colour_base;
  material.textured = 1;
  material.scroll_x = pose.texture_scroll[0];
  // This overwrites the surface effect bits that add_surface_effects put in scroll_y, so those
  // last only on polygons without a texture. Its du and dv are left as they were.
  material.scroll_y = pose.texture_scroll[1];
  material.tag = point ? 1 : 4;
  if (settings.replacement_textures == nullptr) return;
  const uint32_t key = replacement_texture_key(texture);
  const auto& entries = settings.replacement_textures->entries;
  const auto found = entries.find(key);
  if (found == entries.end()) return;
  if (const auto u = store.replacement(key, found->second)) {
    material.u = static_cast<int32_t>(*u);
    // A replacement 64 wide and 32 high gives 32 << 16 | 64 = 2097216.
    material.v = static_cast<int32_t>(found->second.height << 16 | found->second.width);
  }
}

PackedFaces pack(const assets::Shape& shape, const PackedBsp& bsp, const RenderPose& pose,
                 const RenderSettings& settings, bool warp_form) {
  refuse_unsupported(shape, pose, warp_form);
  PackedFaces packed;
  const size_t count = bsp.faces.size();
  packed.polygons.reserve(count);
  packed.materials.reserve(count);
  packed.primitives.reserve(count);
  // The store writes straight into packed.texels, so the offsets it hands out are final.
  TexelStore store(packed.texels);
  const int band = depth_band(pose);
  const std::array<int8_t, 3> light = model_light(pose);
  const auto records = static_cast<uint32_t>(shape.visibility.size());
  const uint32_t base = settings.colour_base;

  for (const assets::Face& face : bsp.faces) {
    if (face.vertices.size() > kPackedCornerLimit) {
      throw std::runtime_error("GPU polygon corner limit exceeded");
    }
    const PackedPrimitive kind = primitive_of(face);
    packed.primitives.push_back(kind);
    const bool line = kind == PackedPrimitive::kLine, point = kind == PackedPrimitive::kPoint;
    if (line || point) packed.all_polygons = false;

    FaceMaterial decided;
    // In the warp form the decision keeps its default value, so face_material is not called and no
    // texture reaches the store.
    if (!warp_form) {
      decided = face_material(shape, face, pose.colour_frame, band, light, pose, std::nullopt,
                              settings.colour_base);
    }
    RasterCommand material;
    // The sum wraps within a byte: base 240 and colour 20 give 260 & 255 = 4.
    material.even = (base + decided.colour.first) & 0xFFu;
    material.odd = (base + decided.colour.second) & 0xFFu;
    material.dither = decided.colour.dithered ? 1 : 0;
    material.tag = layer_tag(pose);
    if (kind == PackedPrimitive::kPolygon) add_surface_effects(pose, material);
    const assets::TextureImage* texture = line ? nullptr : decided.texture;
    if (texture != nullptr) add_texture(*texture, point, pose, settings, store, material);

    const auto first = static_cast<uint32_t>(packed.corners.size());
    for (size_t i = 0; i < face.vertices.size(); ++i) {
      PackedCorner corner{face.vertices[i], 0, 0, 0};
      if (texture != nullptr) {
        // The texture has four coordinate pairs, which repeat on larger polygons: corner 5 takes
        // pair 1, at elements 2 and 3.
        corner.u = texture->coordinates[2 * (i % 4)];
        corner.v = texture->coordinates[2 * (i % 4) + 1];
      }
      packed.corners.push_back(corner);
    }

    uint32_t visibility = records;  // the always-visible sentinel
    // An exploding pose shows every face regardless of its record, as does an id that is negative
    // or past the records. The sign is tested before the cast, which would turn a negative id into
    // a large number.
    if (pose.explosion == 0 && face.id >= 0 && static_cast<uint32_t>(face.id) < records) {
      visibility = static_cast<uint32_t>(face.id);
    }
    uint32_t corners = static_cast<uint32_t>(face.vertices.size());
    // The corners pushed above stay in the array even when the count becomes 0. The next face
    // takes its start from the array's size, so its range is still right.
    if (kind == PackedPrimitive::kEmpty) corners = 0;
    if (point) corners = face.vertices.size() == 1 ? 1 : 0;
    const bool cull = kind == PackedPrimitive::kPolygon && settings.cull_back_faces != 0;
    // A textured point gets the near clip flag, a textured polygon does not. Lines have had their
    // texture dropped, so they get it too.
    packed.polygons.push_back({first, corners, visibility,
                               (texture == nullptr || point ? kPolygonNearClip : 0) |
                                   (line ? kPolygonLine : 0) | (point ? kPolygonPoint : 0) |
                                   (cull ? kPolygonWindingCull : 0)});
    packed.materials.push_back(material);
  }
  // Pads the end to the multiple of 4 that PackedFaces promises: 1021 bytes become 1024.
  packed.texels.resize((packed.texels.size() + 3) / 4 * 4, 0);
  return packed;
}

}  // namespace

PackedFaces pack_faces(const assets::Shape& shape, const PackedBsp& bsp, const RenderPose& pose,
                       const RenderSettings& settings) {
  return pack(shape, bsp, pose, settings, false);
}

PackedFaces pack_warp_faces(const assets::Shape& shape, const PackedBsp& bsp,
                            const RenderPose& pose, const RenderSettings& settings) {
  return pack(shape, bsp, pose, settings, true);
}

}  // namespace zorvane::render
