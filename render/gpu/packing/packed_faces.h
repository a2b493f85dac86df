// Faces in the order a packed tree fixed, turned into the records the GPU clip, span, MSAA and
// ray stages read: corners, a polygon header, the software renderer's colour and texture
// decision as a 96-byte material, and the texel bytes of the textures used. A pose that warps
// its colours keeps the decision for the GPU instead: the warp forms pack the same topology
// without materials, every texture of the shape once, and the inputs of that decision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/software/raster_commands.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

inline constexpr uint32_t kPackedCornerLimit = 32;        // per polygon
inline constexpr uint32_t kPackedTexelLimit = 16u << 20;  // bytes of one model's texels

// {vertex index, u, v, 0}: the texture coordinate pair of a textured face's corner, else 0.
struct PackedCorner {
  uint32_t vertex = 0;
  uint32_t u = 0;
  uint32_t v = 0;
  uint32_t reserved = 0;
};

// Polygon flag bits, the clip stage's: a polygon with a corner behind the eye is cut at the eye
// plane when bit 0 is set (an untextured face, or a point), and dropped otherwise, as the
// software renderer drops a textured face there.
inline constexpr uint32_t kPolygonNearClip = 1;
inline constexpr uint32_t kPolygonLine = 2;
inline constexpr uint32_t kPolygonPoint = 4;
inline constexpr uint32_t kPolygonWindingCull = 8;

struct PackedPolygon {
  uint32_t first_corner = 0;
  uint32_t corner_count = 0;
  uint32_t visibility = 0;  // index into the visibility faces; their count is the sentinel
  uint32_t flags = 0;
};

static_assert(sizeof(PackedCorner) == 16);
static_assert(offsetof(PackedCorner, v) == 8);
static_assert(sizeof(PackedPolygon) == 16);
static_assert(offsetof(PackedPolygon, flags) == 12);

enum class PackedPrimitive : uint8_t {
  kEmpty = 0,    // fewer than two vertices
  kPolygon = 1,  // three or more
  kLine = 2,     // two
  kPoint = 3,    // a point face of the shape
};

struct PackedFaces {
  std::vector<PackedCorner> corners;
  std::vector<PackedPolygon> polygons;      // one per face
  std::vector<RasterCommand> materials;     // one per face
  std::vector<uint8_t> texels;              // a multiple of 4 bytes
  std::vector<PackedPrimitive> primitives;  // one per face
  bool all_polygons = true;                 // no line and no point
};

// Bits of a polygon material's scroll_y: the pose's surface effects.
inline constexpr uint32_t kSurfaceCel = 1u << 0;
inline constexpr uint32_t kSurfaceWireShift = 1;  // wire mode in bits 1-8
inline constexpr uint32_t kSurfaceWobbleHigh = 1u << 16;
inline constexpr uint32_t kSurfaceWabble = 1u << 17;
inline constexpr uint32_t kSurfaceWobbleLow = 1u << 18;

// With the materials decided on the CPU. Throws std::runtime_error.
PackedFaces pack_faces(const assets::Shape& shape, const PackedBsp& bsp, const RenderPose& pose,
                       const RenderSettings& settings);

// The colour-warp form: the same topology, colour pair 0 and no textures.
PackedFaces pack_warp_faces(const assets::Shape& shape, const PackedBsp& bsp,
                            const RenderPose& pose, const RenderSettings& settings);

// {texel byte offset, mask x, mask y, first coordinate pair}.
struct PackedWarpTexture {
  uint32_t texel_offset = 0;
  uint32_t mask_x = 0;
  uint32_t mask_y = 0;
  uint32_t first_coordinate = 0;
};

struct PackedWarpCoordinate {
  uint32_t u = 0;
  uint32_t v = 0;
};

static_assert(sizeof(PackedWarpTexture) == 16);
static_assert(sizeof(PackedWarpCoordinate) == 8);

// Every texture of a shape once, found by its id.
struct PackedWarpTextures {
  std::vector<uint32_t> lookup;  // 65,536 entries by texture id; kPackedNone = absent
  std::vector<PackedWarpTexture> textures;
  std::vector<PackedWarpCoordinate> coordinates;  // four per texture
  std::vector<uint8_t> texels;                    // a multiple of 4 bytes
};

PackedWarpTextures pack_warp_textures(const assets::Shape& shape);

// PackedWarpShading::flags bits.
inline constexpr uint32_t kShadingRamp = 1u << 0;
inline constexpr uint32_t kShadingShadeTables = 1u << 2;
inline constexpr uint32_t kShadingDepthTables = 1u << 3;
inline constexpr uint32_t kShadingNoTextureLookup = 1u << 4;

// The lighting and shading inputs of the GPU's colour decision, handed to the colour-warp pass.
struct PackedWarpShading {
  std::array<uint32_t, 7> reserved{};
  uint32_t colour_base = 0;
  uint32_t depth_band = 0;
  uint32_t flags = 0;
  uint32_t ramp_colour = 0;  // 0 while the ramp is off
  uint32_t reserved_44 = 0;
  std::array<int32_t, 3> light{};
  uint32_t reserved_60 = 0;
  std::array<uint32_t, 4> shade_rows{12, 12, 12, 12};
  std::array<uint32_t, 2> texture_scroll{};
  uint32_t reserved_88 = 0;
  // Each: the shape's table (12 rows of 10 bytes), then 500 zero bytes.
  std::array<std::array<uint8_t, 620>, 4> shade_tables{};
};

static_assert(sizeof(PackedWarpShading) == 2572);
static_assert(offsetof(PackedWarpShading, colour_base) == 28);
static_assert(offsetof(PackedWarpShading, flags) == 36);
static_assert(offsetof(PackedWarpShading, light) == 48);
static_assert(offsetof(PackedWarpShading, shade_rows) == 64);
static_assert(offsetof(PackedWarpShading, texture_scroll) == 80);
static_assert(offsetof(PackedWarpShading, shade_tables) == 92);

PackedWarpShading pack_warp_shading(const assets::Shape& shape, const RenderPose& pose,
                                    const RenderSettings& settings, bool no_texture_lookup);

// Faces packed once for a shape whose pose state does not change between draws: immutable and
// shared by pointer. The shape and the tree source must outlive it.
class PreparedFacesSource {
 public:
  // The pose and settings inputs that decide the materials.
  struct State {
    uint32_t colour_frame = 0;
    uint8_t depth_band = 0;
    std::array<int8_t, 3> light{};
    std::array<std::array<uint8_t, 32>, 4> depth_tables{};  // zero unless loaded
    uint8_t ramp_colour = 0;
    uint8_t ramp = 0;
    std::array<uint32_t, 2> texture_scroll{};
    int16_t sine_offset = 0;
    uint8_t frame_phase = 0;  // pose frame & 15
    uint8_t wire_mode = 0;
    uint8_t wobble_mode = 0;
    uint8_t forced_colour = 0;
    uint8_t colour_base = 0;
    uint8_t depth_tables_loaded = 0;
    uint8_t force = 0;
    uint8_t dust_layer = 0;
    uint8_t alternate_layer = 0;
    uint8_t cel = 0;
    uint8_t wabble = 0;
    uint8_t winding_cull = 0;

    // Field by field, except that the ramp colour counts only while both ramps are on.
    bool operator==(const State& other) const;
  };

  PreparedFacesSource(const assets::Shape& shape, const PreparedBspSource& bsp,
                      const RenderPose& pose, const RenderSettings& settings);

  // No explosion, whole-object sprite or axis collapse, and a warping pose only when a forced
  // colour stops the warp.
  static bool supported(const RenderPose& pose);
  static State state(const RenderPose& pose, const RenderSettings& settings);

  bool matches(const assets::Shape& shape, const PreparedBspSource& bsp, const RenderPose& pose,
               const RenderSettings& settings) const;
  size_t storage_bytes() const;

  const assets::Shape* shape() const { return shape_; }
  const PreparedBspSource* bsp() const { return bsp_; }
  const State& packed_state() const { return state_; }
  const PackedFaces& faces() const { return faces_; }

 private:
  const assets::Shape* shape_;
  const PreparedBspSource* bsp_;
  State state_;
  PackedFaces faces_;
};

}  // namespace zorvane::render
