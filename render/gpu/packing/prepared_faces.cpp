/*
 * Builds the packed faces of one shape and pose once, so that later draws can reuse them while
 * everything that went into them stays the same. The pose and settings values that matter are
 * condensed into a State, which the constructor stores beside the addresses of the shape and its
 * BSP source. A later draw goes through matches(), which builds a fresh State and compares it with
 * the stored one. Poses that supported() refuses can neither construct a source nor match one.
 */
#include <algorithm>
#include <stdexcept>

#include "render/gpu/packing/packed_faces.h"
#include "render/software/face_colour.h"

namespace zorvane::render {

namespace {

// The BSP source must have been built from this very shape object, compared by address, and must
// not be flat.
bool ordinary_topology(const assets::Shape& shape, const PreparedBspSource& bsp) {
  return bsp.shape() == &shape && !bsp.flat();
}

}  // namespace

bool PreparedFacesSource::State::operator==(const State& other) const {
  // The ramp colour counts only when both states use a ramp. Two poses without one compare equal
  // even if their flat_index differs, while a ramp against no ramp already fails on the ramp
  // field.
  const bool ramp_colours_count = ramp == 1 && other.ramp == 1;
  return colour_frame == other.colour_frame && depth_band == other.depth_band &&
         light == other.light && depth_tables == other.depth_tables &&
         (!ramp_colours_count || ramp_colour == other.ramp_colour) && ramp == other.ramp &&
         texture_scroll == other.texture_scroll && sine_offset == other.sine_offset &&
         frame_phase == other.frame_phase && wire_mode == other.wire_mode &&
         wobble_mode == other.wobble_mode && forced_colour == other.forced_colour &&
         colour_base == other.colour_base && depth_tables_loaded == other.depth_tables_loaded &&
         force == other.force && dust_layer == other.dust_layer &&
         alternate_layer == other.alternate_layer && cel == other.cel && wabble == other.wabble &&
         winding_cull == other.winding_cull;
}

bool PreparedFacesSource::supported(const RenderPose& pose) {
  if (pose.explosion != 0 || pose.sprite_model || pose.line_model) return false;
  // A colour-warp pose qualifies only when it is also forced.
  return pose.colour_warp ? pose.force : true;
}

PreparedFacesSource::State PreparedFacesSource::state(const RenderPose& pose,
                                                      const RenderSettings& settings) {
  State state;
  state.colour_frame = pose.colour_frame;
  state.depth_band = static_cast<uint8_t>(depth_band(pose));
  state.light = model_light(pose);
  // Tables are copied only when loaded, so leftover contents in a pose without them cannot make
  // two equal states differ.
  if (pose.depth_tables_loaded) state.depth_tables = pose.depth_tables;
  state.ramp_colour = pose.flat_index;
  state.ramp = pose.flat ? 1 : 0;
  state.texture_scroll = pose.texture_scroll;
  state.sine_offset = pose.sine_offset;
  // Only the low four bits of the frame are kept, so frames 3 and 19 share one state and the faces
  // can be reused every 16 frames.
  state.frame_phase = static_cast<uint8_t>(pose.frame & 15u);
  state.wire_mode = pose.wire_mode;
  state.wobble_mode = pose.wobble_mode;
  state.forced_colour = pose.forced_colour;
  state.colour_base = settings.colour_base;
  state.depth_tables_loaded = pose.depth_tables_loaded ? 1 : 0;
  state.force = pose.force ? 1 : 0;
  state.dust_layer = pose.dust_layer ? 1 : 0;
  state.alternate_layer = pose.alternate_layer ? 1 : 0;
  state.cel = pose.cel ? 1 : 0;
  state.wabble = pose.wabble ? 1 : 0;
  state.winding_cull = settings.cull_back_faces != 0 ? 1 : 0;
  return state;
}

PreparedFacesSource::PreparedFacesSource(const assets::Shape& shape, const PreparedBspSource& bsp,
                                         const RenderPose& pose, const RenderSettings& settings)
    : shape_(&shape), bsp_(&bsp), state_(state(pose, settings)) {
  if (!supported(pose) || !ordinary_topology(shape, bsp)) {
    throw std::runtime_error("Prepared faces require matching immutable ordinary topology");
  }
  faces_ = pack_faces(shape, bsp.bsp(), pose, settings);
}

bool PreparedFacesSource::matches(const assets::Shape& shape, const PreparedBspSource& bsp,
                                  const RenderPose& pose, const RenderSettings& settings) const {
  // Shape and BSP source are compared by address, not by content, so both must stay alive and
  // unchanged for as long as this record is used.
  return &shape == shape_ && &bsp == bsp_ && supported(pose) && ordinary_topology(shape, bsp) &&
         state(pose, settings) == state_;
}

size_t PreparedFacesSource::storage_bytes() const {
  const size_t geometry = faces_.corners.capacity() * sizeof(PackedCorner) +
                          faces_.polygons.capacity() * sizeof(PackedPolygon);
  // The corner and polygon bytes are rounded down together to a multiple of 16, so 40 bytes count
  // as 32; the other arrays count in full. Capacity is used rather than size because it is what
  // the vectors really hold.
  return sizeof(*this) + geometry / 16 * 16 + faces_.materials.capacity() * sizeof(RasterCommand) +
         faces_.texels.capacity() + faces_.primitives.capacity() * sizeof(PackedPrimitive);
}

}  // namespace zorvane::render
