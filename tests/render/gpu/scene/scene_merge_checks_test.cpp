// The scene merge's checks and its uniform block, without a device: every refusal with its
// message, the block's fields for each form of merge, and the layer placement brought into the
// range where the shader's 32-bit sums cannot wrap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "render/gpu/scene/scene_merge_settings.h"
#include "shaders/scene/scene_shader.h"
#include "tests/support/layer_placement_extremes.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Stand-ins for GPU objects: the checks only compare and test handles, never use them.
template <typename Handle>
Handle* merge_check_handle(uintptr_t n) {
  // Multiplying by 64 gives a different, non-null address for each small n from 1 up, so 4 becomes
  // address 256. An n of 0 would give null, which the checks treat as an absent buffer.
  return reinterpret_cast<Handle*>(n * 64);
}

// A front or back with pixels and no other plane. Rasters made here share device handle 1, so two
// of them pass the same-device check until a row swaps one for handle 2. Tests add surfaces, depth
// or motion by assigning the handle afterwards.
GpuRasterOutput merge_check_raster(uint32_t width, uint32_t height, uintptr_t first_buffer) {
  GpuRasterOutput raster;
  raster.device = merge_check_handle<SDL_GPUDevice>(1);
  raster.pixels = merge_check_handle<SDL_GPUBuffer>(first_buffer);
  raster.width = width;
  raster.height = height;
  return raster;
}

// Motion settings that the checks accept: usable projections, and a previous transform whose three
// rows are the identity. A refusal row can then change one thing and know that this change caused
// the refusal.
MotionSurfaceSettings merge_check_motion(uint32_t width, uint32_t height) {
  MotionSurfaceSettings motion;
  motion.width = width;
  motion.height = height;
  motion.current_projection = {100, 100, 8, 6};
  motion.previous_projection = {100, 100, 8, 6};
  motion.previous_row0 = {1, 0, 0, 0};
  motion.previous_row1 = {0, 1, 0, 0};
  motion.previous_row2 = {0, 0, 1, 0};
  return motion;
}

// One case for the check. The callback edits a valid request in place, and the message names the
// refusal expected from that edit.
struct MergeCheckRow {
  const char* name;
  // The request already points at the back, but not at the layer or the motion. A row that wants
  // either must also attach it with r.layer or r.motion, or its edits to them go unseen.
  std::function<void(SceneMergeRequest&, GpuRasterOutput& back, GpuIndexedLayerDraw& layer,
                     MotionSurfaceSettings& motion)>
      change;
  const char* message;  // "" = accepted
};

TEST(SceneMergeChecks, RefuseWhatTheShaderCannotMerge) {
  const MergeCheckRow rows[] = {
      {"foreground over a back", [](auto&, auto&, auto&, auto&) {}, ""},
      {"layer scale 11",
       [](auto& r, auto&, auto& l, auto&) {
         r.layer = &l;
         l.layer_scale = 11;
       },
       "Invalid GPU indexed layer mapping"},
      {"target scale 0",
       [](auto& r, auto&, auto& l, auto&) {
         r.layer = &l;
         l.target_scale = 0;
       },
       "Invalid GPU indexed layer mapping"},
      {"front width not a multiple of the layer scale",
       [](auto& r, auto&, auto& l, auto&) {
         r.layer = &l;
         // 16 leaves a remainder of 1 when divided by 3, so the raster does not hold a whole
         // number of layer blocks.
         l.layer_scale = 3;
       },
       "Invalid GPU indexed layer mapping"},
      {"layer without a frame",
       [](auto& r, auto&, auto& l, auto&) {
         r.layer = &l;
         l.frame_height = 0;
       },
       "Invalid GPU indexed layer mapping"},
      {"layer of scale 2 over the back", [](auto& r, auto&, auto& l, auto&) { r.layer = &l; }, ""},
      // The layer raster holds 16 x 8 elements, the output 16 x 12: depth and motion would be
      // read past its end.
      {"smaller layer raster with depth",
       [](auto& r, auto& b, auto& l, auto&) {
         r.layer = &l;
         // The back grows along with the output so that their sizes still agree. What is left to
         // refuse is the front's 16 * 8 = 128 elements against the output's 16 * 12 = 192.
         r.height = b.height = 12;
         r.front.geometry_depth = merge_check_handle<SDL_GPUBuffer>(20);
       },
       "Invalid GPU indexed layer mapping"},
      {"smaller layer raster with motion",
       [](auto& r, auto& b, auto& l, auto&) {
         r.layer = &l;
         r.height = b.height = 12;
         r.front.motion = merge_check_handle<SDL_GPUBuffer>(20);
       },
       "Invalid GPU indexed layer mapping"},
      {"smaller layer raster without depth or motion",
       [](auto& r, auto& b, auto& l, auto&) {
         // The same 128-element raster is accepted for 192 output elements once it brings neither
         // depth nor motion, so the two refusals above hang on those handles and not on the size
         // alone.
         r.layer = &l;
         r.height = b.height = 12;
       },
       ""},
      {"layer frame of 2^28 elements",
       [](auto& r, auto&, auto& l, auto&) {
         r.layer = &l;
         // 16384 is 2^14, so the two sides multiply to exactly 2^28.
         l.frame_width = 16384;
         l.frame_height = 16384;
       },
       "Invalid GPU indexed layer mapping"},
      {"no command buffer", [](auto& r, auto&, auto&, auto&) { r.command_buffer = nullptr; },
       "Invalid GPU scene merge input"},
      {"front without pixels", [](auto& r, auto&, auto&, auto&) { r.front.pixels = nullptr; },
       "Invalid GPU scene merge input"},
      {"front without a device", [](auto& r, auto&, auto&, auto&) { r.front.device = nullptr; },
       "Invalid GPU scene merge input"},
      {"output of 2^28 elements",
       [](auto& r, auto& b, auto&, auto&) {
         // Without a layer the output takes its size from the front, not from the request's width
         // and height, so the front has to grow here. The back grows with it to keep a size
         // mismatch from being the cause.
         r.front.width = b.width = 16384;
         r.front.height = b.height = 16384;
       },
       "Invalid GPU scene merge input"},
      {"back of another size", [](auto&, auto& b, auto&, auto&) { b.width = 8; },
       "Invalid GPU scene merge input"},
      {"back on another device",
       [](auto&, auto& b, auto&, auto&) { b.device = merge_check_handle<SDL_GPUDevice>(2); },
       "Invalid GPU scene merge input"},
      {"back without pixels", [](auto&, auto& b, auto&, auto&) { b.pixels = nullptr; },
       "Invalid GPU scene merge input"},
      {"motion from depth",
       [](auto& r, auto&, auto&, auto& m) {
         // The accepted form of inline motion: front depth present, no front motion, no layer, and
         // settings of the front's size. The rows below each break one of these conditions.
         r.motion = &m;
         r.front.geometry_depth = merge_check_handle<SDL_GPUBuffer>(20);
       },
       ""},
      {"motion with a layer",
       [](auto& r, auto&, auto& l, auto& m) {
         r.motion = &m;
         r.layer = &l;
         r.front.geometry_depth = merge_check_handle<SDL_GPUBuffer>(20);
       },
       "Invalid deferred foreground motion input"},
      {"motion without front depth", [](auto& r, auto&, auto&, auto& m) { r.motion = &m; },
       "Invalid deferred foreground motion input"},
      {"motion over front motion",
       [](auto& r, auto&, auto&, auto& m) {
         r.motion = &m;
         r.front.geometry_depth = merge_check_handle<SDL_GPUBuffer>(20);
         r.front.motion = merge_check_handle<SDL_GPUBuffer>(21);
       },
       "Invalid deferred foreground motion input"},
      {"motion of another height",
       [](auto& r, auto&, auto&, auto& m) {
         r.motion = &m;
         r.front.geometry_depth = merge_check_handle<SDL_GPUBuffer>(20);
         // One row more than the front's height of 8, with the width still equal.
         m.height = 9;
       },
       "Invalid deferred foreground motion input"},
      {"motion settings the motion pass refuses",
       [](auto& r, auto&, auto&, auto& m) {
         r.motion = &m;
         r.front.geometry_depth = merge_check_handle<SDL_GPUBuffer>(20);
         // The first projection term drops from 100 to 0. The caller sees the merge's own message
         // for this, the same one as for a missing depth buffer.
         m.current_projection[0] = 0;
       },
       "Invalid deferred foreground motion input"},
  };
  // The back, layer, motion and request are built anew for every row, so an edit made by one row
  // cannot reach the next.
  for (const MergeCheckRow& row : rows) {
    SCOPED_TRACE(row.name);
    GpuRasterOutput back = merge_check_raster(16, 8, 10);
    // At scale 2 the 16 x 8 front is 8 x 4 layer blocks, a mapping that passes until a row edits
    // it.
    GpuIndexedLayerDraw layer{
        .layer_scale = 2, .target_scale = 1, .frame_width = 16, .frame_height = 8};
    MotionSurfaceSettings motion = merge_check_motion(16, 8);
    SceneMergeRequest request{.command_buffer = merge_check_handle<SDL_GPUCommandBuffer>(3),
                              .front = merge_check_raster(16, 8, 4),
                              .back = &back,
                              .width = 16,
                              .height = 8};
    // The edit comes after the request has taken the address of the back, so changes to the back
    // are seen through the pointer.
    row.change(request, back, layer, motion);
    if (std::string(row.message).empty()) {
      EXPECT_NO_THROW(check_scene_merge(request));
    } else {
      // Both the exception type and the whole message must match; a refusal for another reason
      // fails the row.
      EXPECT_THAT([&] { check_scene_merge(request); },
                  ThrowsMessage<std::runtime_error>(StrEq(row.message)));
    }
  }
}

// The output has a plane as soon as one input brings it. The same request is checked first with
// the front alone and then with a back that adds motion.
TEST(SceneMergeChecks, TheShapeCarriesWhatEitherInputHas) {
  GpuRasterOutput back = merge_check_raster(4, 2, 10);
  back.motion = merge_check_handle<SDL_GPUBuffer>(11);
  SceneMergeRequest request{.command_buffer = merge_check_handle<SDL_GPUCommandBuffer>(3),
                            .front = merge_check_raster(4, 2, 4)};
  request.front.surfaces = merge_check_handle<SDL_GPUBuffer>(5);
  SceneMergeShape shape = check_scene_merge(request);
  // The request gives no width or height, so the 8 elements come from the front's 4 x 2.
  EXPECT_EQ(shape.elements, 8U);
  EXPECT_TRUE(shape.surfaces);
  EXPECT_FALSE(shape.depth);
  EXPECT_FALSE(shape.motion);
  // Attaching the back changes nothing in the front, so the motion reported next can come from the
  // back alone.
  request.back = &back;
  shape = check_scene_merge(request);
  EXPECT_TRUE(shape.motion);
  // scene_merge_reads tells whether a buffer is an input of the request. It finds planes of the
  // back and of the front, and rejects a handle that neither holds.
  EXPECT_TRUE(scene_merge_reads(request, back.motion));
  EXPECT_TRUE(scene_merge_reads(request, request.front.surfaces));
  EXPECT_FALSE(scene_merge_reads(request, merge_check_handle<SDL_GPUBuffer>(6)));
  // Null is not an input, even though the planes the front lacks are null as well.
  EXPECT_FALSE(scene_merge_reads(request, nullptr));
}

// A merge without a layer still fills the placement fields, with values that change nothing:
// scales and mosaic step of 1, zero offsets and unlimited clips. The front has depth, the back has
// surfaces, and motion is computed inline.
TEST(SceneMergeSettingsBlock, AForegroundMergeHasNoPlacement) {
  GpuRasterOutput back = merge_check_raster(300, 200, 10);
  back.surfaces = merge_check_handle<SDL_GPUBuffer>(11);
  MotionSurfaceSettings motion = merge_check_motion(300, 200);
  // These three fields are set away from the values merge_check_motion leaves, so the byte
  // comparison further down would notice if one were dropped.
  motion.reset = 1;
  motion.jitter_x = 0.25F;
  motion.previous_near = 2.0F;
  SceneMergeRequest request{.command_buffer = merge_check_handle<SDL_GPUCommandBuffer>(3),
                            .front = merge_check_raster(300, 200, 4),
                            .back = &back,
                            .mark_hud = true,
                            .clear_surfaces = true,
                            .motion = &motion};
  request.front.geometry_depth = merge_check_handle<SDL_GPUBuffer>(5);
  const SceneMergeShape shape = check_scene_merge(request);
  const DispatchLayout layout = dispatch_layout(work_groups(shape.elements, 64));
  const SceneMergeSettings s = scene_merge_settings(request, shape, layout);
  EXPECT_EQ(s.count, 60000U);
  // 60000 elements in groups of 64 make 937.5, rounded up to 938 groups. They fit in one dispatch
  // row, so the stride is 64 * 938 = 60032 elements, slightly more than the count.
  EXPECT_EQ(s.dispatch_row_stride, 64U * 938U);
  // This field carries the request's flags: with mark_hud and clear_surfaces both set it reads 3.
  EXPECT_EQ(s.padding, 3U);
  EXPECT_EQ((std::array{s.has_front_surfaces, s.has_back, s.has_back_surfaces, s.want_surfaces}),
            (std::array{0U, 1U, 1U, 1U}));
  EXPECT_EQ((std::array{s.want_depth, s.has_front_depth, s.has_back_depth}),
            (std::array{1U, 1U, 0U}));
  // Motion is wanted although neither input has a motion buffer, because the inline settings
  // produce it.
  EXPECT_EQ((std::array{s.want_motion, s.has_front_motion, s.has_back_motion, s.inline_motion}),
            (std::array{1U, 0U, 0U, 1U}));
  // Zero says that no layer is placed; the placement test below expects 1 in the same field.
  EXPECT_EQ(s.motion_padding, 0U);
  EXPECT_EQ((std::array{s.output_width, s.output_height, s.reference_width, s.reference_height}),
            (std::array{300U, 200U, 300U, 200U}));
  EXPECT_EQ((std::array{s.source_scale, s.destination_scale, s.mosaic_step}),
            (std::array{1U, 1U, 1U}));
  EXPECT_EQ((std::array{s.offset_x, s.offset_y, s.mosaic_x, s.mosaic_y}), (std::array{0, 0, 0, 0}));
  // Clips at the ends of the 32-bit range cut nothing away.
  EXPECT_EQ((std::array{s.clip_left, s.clip_top, s.clip_right, s.clip_bottom}),
            (std::array{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
  EXPECT_EQ(std::memcmp(&s.inline_settings, &motion, sizeof motion), 0) << "not a verbatim copy";

  // Without motion settings the motion part holds the identity.
  request.motion = nullptr;
  // The earlier layout can be used again because dropping the motion settings leaves the element
  // count at 60000.
  const SceneMergeSettings plain =
      scene_merge_settings(request, check_scene_merge(request), layout);
  EXPECT_EQ(plain.inline_motion, 0U);
  EXPECT_EQ(plain.inline_settings.current_projection, (Float4{1, 1, 0, 0}));
  EXPECT_EQ(plain.inline_settings.previous_projection, (Float4{1, 1, 0, 0}));
  EXPECT_EQ(plain.inline_settings.previous_row0, (Float4{1, 0, 0, 0}));
  EXPECT_EQ(plain.inline_settings.previous_row2, (Float4{0, 0, 1, 0}));
  EXPECT_EQ(plain.inline_settings.width, 0U);
}

// The pipeline is made with what the shader declares: eight read-only and four written storage
// buffers, one uniform block, no textures or samplers, 64 threads a group.
TEST(SceneMergeSettingsBlock, TheShaderDeclaresTheMergeBindings) {
  const ComputeShaderLayout& layout = scene_shader::blobs().layout;
  EXPECT_EQ((std::array{layout.samplers, layout.readonly_storage_textures,
                        layout.readonly_storage_buffers, layout.readwrite_storage_textures,
                        layout.readwrite_storage_buffers, layout.uniform_buffers}),
            (std::array{0U, 0U, 8U, 0U, 4U, 1U}));
  // Comparing with the host's constant makes a shader built for another group size fail here,
  // where group counts would otherwise no longer match the elements.
  EXPECT_EQ(layout.threads, (std::array{kSceneMergeGroupSize, 1U, 1U}));
  EXPECT_FALSE(scene_shader::blobs().spirv.empty());
}

// A placement and the horizontal fields expected in the block for it.
struct MergePlacementRow {
  const char* name;
  LayerCompositeSettings placement;
  // offset x, clip left, clip right, mosaic x
  std::array<int32_t, 4> x;
};

// A 16 x 8 layer raster at scale 2 (8 blocks across) placed on a 40 x 20 frame at target scale 2
// (20 logical columns).
TEST(SceneMergeSettingsBlock, LayerPlacementIsCutToTheFrameIn64Bits) {
  // The raster spans 8 logical columns, so offset 3 covers 3 to 11. Offset -2 covers -2 to 6,
  // which the frame cuts to 0 to 6, and a right clip of 100 changes nothing. A placement that
  // leaves no visible column becomes all zeros. For origins at the ends of the range the block
  // holds a small mosaic x, 1 or 2, in place of the origin itself.
  constexpr int32_t kMin = testing::kPlacementMin;
  constexpr int32_t kMax = testing::kPlacementMax;
  const MergePlacementRow rows[] = {
      {"inside", {.offset_x = 3}, {3, 3, 11, 0}},
      {"clipped", {.offset_x = 3, .clip_left = 5, .clip_right = 9}, {3, 5, 9, 0}},
      {"cut at the frame's edges", {.offset_x = -2, .clip_right = 100}, {-2, 0, 6, 0}},
      {"past the right end of the range", {.offset_x = kMax}, {0, 0, 0, 0}},
      {"past the left end of the range", {.offset_x = kMin}, {0, 0, 0, 0}},
      {"clip at the far end", {.clip_left = kMax}, {0, 0, 0, 0}},
      {"mosaic origin at the low end",
       {.offset_x = 1, .mosaic = 0x21, .mosaic_layer = 1, .origin_x = kMin},
       {1, 1, 9, 1}},
      {"mosaic origin at the high end",
       {.offset_x = 1, .mosaic = 0x41, .mosaic_layer = 1, .origin_x = kMax},
       {1, 1, 9, 2}},
  };
  for (const MergePlacementRow& row : rows) {
    SCOPED_TRACE(row.name);
    const GpuIndexedLayerDraw layer{.placement = row.placement,
                                    .layer_scale = 2,
                                    .target_scale = 2,
                                    .frame_width = 40,
                                    .frame_height = 20};
    // No back is given: a layer can be the first thing merged into a frame.
    const SceneMergeRequest request{.command_buffer = merge_check_handle<SDL_GPUCommandBuffer>(3),
                                    .front = merge_check_raster(16, 8, 4),
                                    .layer = &layer,
                                    .width = 40,
                                    .height = 20};
    // The 40 x 20 output has 800 elements, and 800 / 64 = 12.5 rounds up to 13 groups.
    const SceneMergeSettings s =
        scene_merge_settings(request, check_scene_merge(request), dispatch_layout(13));
    EXPECT_EQ((std::array{s.offset_x, s.clip_left, s.clip_right, s.mosaic_x}), row.x);
    EXPECT_EQ(s.motion_padding, 1U);
    // The reference width is the frame's 40 pixels, not its 20 logical columns.
    EXPECT_EQ((std::array{s.source_scale, s.destination_scale, s.reference_width}),
              (std::array{2U, 2U, 40U}));
  }
}

}  // namespace
}  // namespace zorvane::render
