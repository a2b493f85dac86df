// What a GPU scene batch accepts and refuses before it records anything, with its messages: the
// frame, the MSAA settings, each record kind's layout and the ray topology budget. No device is
// needed: the device and command buffer only have to be non-null.
#include "render/gpu/scene/scene_batch_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zorvane::render {
namespace {

// Marks a row the checks must accept. The test fills its own message only from a thrown error.
constexpr const char* kPasses = "";
// The messages are compared whole, so they must match the thrown texts to the letter.
constexpr const char* kFrameMessage = "Invalid GPU scene batch dimensions";
constexpr const char* kMsaaMessage = "Invalid scene MSAA settings";
constexpr const char* kModelMessage = "Invalid GPU scene model layout";
constexpr const char* kRasterMessage = "Invalid GPU scene raster layout";
constexpr const char* kGridMessage = "Invalid GPU grid layout";
constexpr const char* kDustMessage = "Invalid GPU dust layout";
constexpr const char* kParticleMessage = "Invalid GPU particle layout";
constexpr const char* kTextMessage = "Invalid GPU text layout";
constexpr const char* kBackgroundMessage = "Invalid GPU background layout";
constexpr const char* kLayerMessage = "Invalid indexed scene layer";
constexpr const char* kRayMessage = "GPU ray scene topology too large";

// Stand-ins for the device and command buffer: the checks only compare them with null.
const int kCheckDevice = 0;
const int kCheckCommands = 0;

// A shape of one fan face of `vertices` vertices (vertices - 2 triangles), or a point face.
std::shared_ptr<assets::Shape> checks_fan_shape(size_t vertices, bool point_face = false) {
  auto shape = std::make_shared<assets::Shape>();
  assets::Face face;
  // The vertices are all alike: the rows depend on how many there are, not on where they lie.
  face.vertices.assign(vertices, 1);
  face.is_point = point_face ? 1 : 0;
  shape->faces.push_back(face);
  return shape;
}

// Draws keep only a raw pointer to their shape, so this owner has to outlive them. It must also be
// defined above the case table, since globals of one file are initialised in the order they
// appear.
const std::shared_ptr<assets::Shape> kSquare = checks_fan_shape(4);

// A model that passes on the default frame at scale 1; the scale rows change only this number.
GpuModelDraw checks_model(uint32_t scale = 1) {
  GpuModelDraw draw;
  draw.shape = kSquare.get();
  draw.settings.scale = scale;
  return draw;
}

// Stores the raw pointer without sharing ownership. Pass one of the shapes held at file level,
// because a temporary would leave the draw pointing at freed memory.
GpuModelDraw checks_caster(const std::shared_ptr<assets::Shape>& shape) {
  GpuModelDraw draw = checks_model();
  draw.shape = shape.get();
  draw.ray_caster = true;
  return draw;
}

// The defaults make up a frame that passes, so a row names only the value it tests and the message
// it expects. That way a refusal can be put down to that one value.
struct BatchCheckCase {
  const char* name;
  uint32_t width = 640;
  uint32_t height = 480;
  std::array<float, 2> jitter{};
  // False hands the check a null device; commands does the same for the command buffer.
  bool device = true;
  bool commands = true;
  // Left empty, the frame gets a null MSAA pointer and no MSAA settings are checked.
  std::optional<GpuSceneMsaaSettings> msaa{};
  std::vector<GpuDrawRecord> draws{};
  const char* message = kPasses;
  SceneRayBudget budget{};  // checked for passing rows
};

// gtest finds this by argument-dependent lookup and prints the row's name on a failure; otherwise
// it would dump the bytes of the struct.
void PrintTo(const BatchCheckCase& row, std::ostream* out) {
  *out << row.name;
}

// Lists kept alive for the whole table: records point at them.
const RasterCommands kFrameBatch(640, 480);
// Differs from the 640 x 480 frame, so it is refused as it stands and accepted once the draw is
// marked as resized.
const RasterCommands kOtherBatch(320, 240);
// Has a zero width, which being marked as resized does not excuse.
const RasterCommands kEmptySizeBatch(0, 480);
// Its size decides which layer scales fit: 2 gives 32 x 24, while 5 leaves a remainder both ways
// (64 = 5 * 12 + 4, 48 = 5 * 9 + 3).
const RasterCommands kLayerBatch(64, 48);
const std::vector<Rgba8> kPalette16(16, Rgba8{1, 2, 3, 255});
// Too long when it has to be taken from the span, yet accepted when a palette buffer comes with
// it.
const std::vector<Rgba8> kPalette257(257, Rgba8{1, 2, 3, 255});
// Only its being non-null counts. It points at no real buffer and must never be dereferenced or
// handed to SDL.
SDL_GPUBuffer* const kFakePaletteBuffer = reinterpret_cast<SDL_GPUBuffer*>(uintptr_t{16});

// Keeps scale 1 and adds a reduced size. A width of 0 with a height set is a half-given size and
// is refused.
GpuDrawRecord checks_reduced_model(uint32_t width, uint32_t height) {
  GpuModelDraw draw = checks_model();
  draw.reduced_width = width;
  draw.reduced_height = height;
  return draw;
}

// With both reduced sizes at 0 the scale is what gets checked. A reduced size takes its place:
// scale 3 is refused alone but passes with 1 x 1.
GpuDrawRecord checks_grid(uint32_t scale, uint32_t reduced_width = 0, uint32_t reduced_height = 0) {
  return GpuGridDraw{
      .scale = scale, .reduced_width = reduced_width, .reduced_height = reduced_height};
}

// The defaults give one point and no excluded column, so the size rows, the count rows and the
// column rows each vary one thing.
GpuDrawRecord checks_dust(uint32_t reduced_width, uint32_t reduced_height, size_t points = 1,
                          int32_t exclude_left = 0) {
  GpuDustDraw draw{.reduced_width = reduced_width, .reduced_height = reduced_height};
  // Default-made points will do, as the rows test their number and not their contents.
  draw.frame.points.resize(points);
  draw.frame.exclude_left = exclude_left;
  return draw;
}

// The limit lies between the two counts used: 300 passes and 301 is refused.
GpuDrawRecord checks_particles(size_t count) {
  GpuParticleDraw draw;
  draw.frame.particles.resize(count);
  return draw;
}

// Takes cells, while the rows speak of glyph bytes at 32 to a cell: 256 cells make 8192 bytes and
// pass, 257 make 8224 and fail.
GpuDrawRecord checks_text(size_t cells, uint32_t reduced_width = 0, uint32_t reduced_height = 0) {
  GpuTextDraw draw{.reduced_width = reduced_width, .reduced_height = reduced_height};
  draw.frame.cells.resize(cells);
  return draw;
}

// Without a snapshot ppu stays null, which is refused even with a valid mode. Logical sizes of 0
// are accepted.
GpuDrawRecord checks_background(uint32_t mode, uint32_t logical_width = 0,
                                uint32_t logical_height = 0, bool snapshot = true) {
  GpuBackgroundDraw draw;
  if (snapshot) draw.ppu = std::make_shared<simulation::TaviPpuState>();
  draw.settings.mode = mode;
  draw.settings.logical_width = logical_width;
  draw.settings.logical_height = logical_height;
  return draw;
}

// The default batch is a file-level object, so the pointer stays good for the whole table; passing
// nullptr gives the row without commands.
GpuDrawRecord checks_layer(uint32_t layer_scale, uint32_t target_scale = 1,
                           const RasterCommands* commands = &kLayerBatch) {
  return GpuIndexedLayerDraw{.commands = commands,
                             .layer_scale = layer_scale,
                             .target_scale = target_scale,
                             .frame_width = 640,
                             .frame_height = 480};
}

// The palette is a span and owns nothing, so its entries must outlive the settings. The file-level
// palettes do; a temporary vector would not.
GpuSceneMsaaSettings checks_msaa(uint32_t samples, std::span<const Rgba8> palette,
                                 SDL_GPUBuffer* buffer = nullptr) {
  return {.palette_buffer = buffer, .samples = samples, .palette = palette};
}

// A fan of n vertices has n - 2 triangles, so the two extra vertices bring this to exactly
// 1,000,000, the largest total the budget accepts.
const std::shared_ptr<assets::Shape> kMillionTriangles = checks_fan_shape(1'000'000 + 2);
// Added to the shape above it gives 1,000,001 triangles, the smallest total that is refused.
const std::shared_ptr<assets::Shape> kOneTriangle = checks_fan_shape(3);
// Read as a fan this would add 999,998 triangles and break the budget, so a passing row proves
// that point faces are not counted.
const std::shared_ptr<assets::Shape> kPointFace = checks_fan_shape(1'000'000, true);

// Uses the million-triangle shape on purpose: if sprites were counted, the total would reach
// 2,000,000 and the row would fail.
GpuDrawRecord checks_sprite_caster() {
  GpuModelDraw draw = checks_caster(kMillionTriangles);
  draw.pose.sprite_model = true;
  return draw;
}

// Works like the sprite caster, with the world-model flag as the reason for not being counted.
GpuDrawRecord checks_world_caster() {
  GpuModelDraw draw = checks_caster(kMillionTriangles);
  draw.world_model = true;
  return draw;
}

// Still adds its one triangle to the budget, and also turns on needs_materials.
GpuDrawRecord checks_resident_caster() {
  GpuModelDraw draw = checks_caster(kOneTriangle);
  draw.resident_rays = true;
  return draw;
}

// Most limits are tested from both sides. A model's frame size is divided by its scale before the
// width limit applies: 65534 at scale 1 is too wide, at scale 2 it is 32767 and passes, and a
// reduced width of 32768 is refused. The pixel count must be worked out in more than 32 bits, or
// 65537 x 65537 would look like a small frame. Rows with several records show that the first
// failing one names the message and that ray triangles are summed over the whole list.
const BatchCheckCase kBatchCheckCases[] = {
    {.name = "a plain frame"},
    {.name = "jitter of 16 each way", .jitter = {16.0F, -16.0F}},
    {.name = "jitter of 16.5", .jitter = {16.5F, 0.0F}, .message = kFrameMessage},
    {.name = "a NaN jitter", .jitter = {0.0F, std::nanf("")}, .message = kFrameMessage},
    {.name = "an infinite jitter",
     .jitter = {std::numeric_limits<float>::infinity(), 0.0F},
     .message = kFrameMessage},
    {.name = "width 0", .width = 0, .message = kFrameMessage},
    {.name = "height 0", .height = 0, .message = kFrameMessage},
    {.name = "no device", .device = false, .message = kFrameMessage},
    {.name = "no command buffer", .commands = false, .message = kFrameMessage},
    {.name = "16384 x 16384 is 2^28 pixels",
     .width = 16384,
     .height = 16384,
     .message = kFrameMessage},
    {.name = "16384 x 16383 lies below 2^28", .width = 16384, .height = 16383},
    {.name = "65537 x 65537 wraps to 131073 in 32 bits",
     .width = 65537,
     .height = 65537,
     .message = kFrameMessage},
    {.name = "MSAA 4 with 16 entries", .msaa = checks_msaa(4, kPalette16)},
    {.name = "MSAA 3 samples", .msaa = checks_msaa(3, kPalette16), .message = kMsaaMessage},
    {.name = "MSAA 16 samples", .msaa = checks_msaa(16, kPalette16), .message = kMsaaMessage},
    {.name = "MSAA with an empty palette", .msaa = checks_msaa(2, {}), .message = kMsaaMessage},
    {.name = "MSAA with 257 entries", .msaa = checks_msaa(8, kPalette257), .message = kMsaaMessage},
    {.name = "MSAA with 257 entries and a palette buffer",
     .msaa = checks_msaa(8, kPalette257, kFakePaletteBuffer)},
    {.name = "MSAA with a palette buffer and no palette",
     .msaa = checks_msaa(2, {}, kFakePaletteBuffer)},
    {.name = "model scale 2 on 640 x 480", .draws = {checks_model(2)}},
    {.name = "model scale 3 on 640 x 480", .draws = {checks_model(3)}, .message = kModelMessage},
    {.name = "model scale 0", .draws = {checks_model(0)}, .message = kModelMessage},
    {.name = "model scale 11", .draws = {checks_model(11)}, .message = kModelMessage},
    {.name = "model without a shape", .draws = {GpuModelDraw{}}, .message = kModelMessage},
    {.name = "model reduced to 1 x 100", .draws = {checks_reduced_model(1, 100)}},
    {.name = "model reduced to 32768 x 1",
     .draws = {checks_reduced_model(32768, 1)},
     .message = kModelMessage},
    {.name = "model with a reduced height alone",
     .draws = {checks_reduced_model(0, 100)},
     .message = kModelMessage},
    {.name = "model on a frame of 65534 x 2 at scale 1",
     .width = 65534,
     .height = 2,
     .draws = {checks_model(1)},
     .message = kModelMessage},
    {.name = "model on a frame of 65534 x 2 at scale 2",
     .width = 65534,
     .height = 2,
     .draws = {checks_model(2)}},
    {.name = "raster batch of the frame size", .draws = {GpuRasterDraw{.commands = &kFrameBatch}}},
    {.name = "raster batch without commands",
     .draws = {GpuRasterDraw{}},
     .message = kRasterMessage},
    {.name = "raster batch of another size",
     .draws = {GpuRasterDraw{.commands = &kOtherBatch}},
     .message = kRasterMessage},
    {.name = "resized raster batch of another size",
     .draws = {GpuRasterDraw{.commands = &kOtherBatch, .resized = true}}},
    {.name = "resized raster batch of width 0",
     .draws = {GpuRasterDraw{.commands = &kEmptySizeBatch, .resized = true}},
     .message = kRasterMessage},
    {.name = "grid scale 4", .draws = {checks_grid(4)}},
    {.name = "grid scale 3", .draws = {checks_grid(3)}, .message = kGridMessage},
    {.name = "grid reduced to 1 x 1", .draws = {checks_grid(3, 1, 1)}},
    {.name = "grid with a reduced height alone",
     .draws = {checks_grid(1, 0, 10)},
     .message = kGridMessage},
    {.name = "grid reduced to 32768 wide",
     .draws = {checks_grid(1, 32768, 10)},
     .message = kGridMessage},
    {.name = "dust reduced to 2 x 2", .draws = {checks_dust(2, 2)}},
    {.name = "dust reduced to 1 x 100", .draws = {checks_dust(1, 100)}, .message = kDustMessage},
    {.name = "dust of 511 points", .draws = {checks_dust(0, 0, 511)}},
    {.name = "dust of 512 points", .draws = {checks_dust(0, 0, 512)}, .message = kDustMessage},
    {.name = "dust excluding from column -32767", .draws = {checks_dust(0, 0, 1, -32767)}},
    {.name = "dust excluding from column -32768",
     .draws = {checks_dust(0, 0, 1, -32768)},
     .message = kDustMessage},
    {.name = "particles: 300 entries", .draws = {checks_particles(300)}},
    {.name = "particles: 301 entries",
     .draws = {checks_particles(301)},
     .message = kParticleMessage},
    {.name = "text of 8192 glyph bytes", .draws = {checks_text(256)}},
    {.name = "text of 8224 glyph bytes", .draws = {checks_text(257)}, .message = kTextMessage},
    {.name = "text reduced to 2048 wide", .draws = {checks_text(1, 2048, 1)}},
    {.name = "text reduced to 2049 wide",
     .draws = {checks_text(1, 2049, 1)},
     .message = kTextMessage},
    {.name = "background layer 2", .draws = {checks_background(2)}},
    {.name = "background mode 0", .draws = {checks_background(0)}, .message = kBackgroundMessage},
    {.name = "background mode 4", .draws = {checks_background(4)}, .message = kBackgroundMessage},
    {.name = "background without a snapshot",
     .draws = {checks_background(1, 0, 0, false)},
     .message = kBackgroundMessage},
    {.name = "background of 4096 x 4096", .draws = {checks_background(3, 4096, 4096)}},
    {.name = "background of 4097 x 4096",
     .draws = {checks_background(3, 4097, 4096)},
     .message = kBackgroundMessage},
    {.name = "indexed layer at scale 2 onto 3", .draws = {checks_layer(2, 3)}},
    {.name = "indexed layer at scale 11", .draws = {checks_layer(11)}, .message = kLayerMessage},
    {.name = "indexed layer onto scale 0", .draws = {checks_layer(1, 0)}, .message = kLayerMessage},
    {.name = "indexed layer whose scale does not divide it",
     .draws = {checks_layer(5)},
     .message = kLayerMessage},
    {.name = "indexed layer without commands",
     .draws = {checks_layer(1, 1, nullptr)},
     .message = kLayerMessage},
    {.name = "the first failing record names the message",
     .draws = {checks_grid(1), checks_particles(301), checks_text(257)},
     .message = kParticleMessage},
    {.name = "the frame is checked before the records",
     .width = 0,
     .draws = {checks_particles(301)},
     .message = kFrameMessage},
    {.name = "one million ray triangles",
     .draws = {checks_caster(kMillionTriangles)},
     .budget = {.triangles = 1'000'000, .has_ray_draws = true}},
    {.name = "one ray triangle more",
     .draws = {checks_caster(kMillionTriangles), checks_caster(kOneTriangle)},
     .message = kRayMessage},
    {.name = "sprites, world models and point faces cast no rays",
     .draws = {checks_caster(kMillionTriangles), checks_sprite_caster(), checks_world_caster(),
               checks_caster(kPointFace)},
     .budget = {.triangles = 1'000'000, .has_ray_draws = true}},
    {.name = "a model that casts no rays adds nothing",
     .draws = {checks_caster(kMillionTriangles), checks_model()},
     .budget = {.triangles = 1'000'000, .has_ray_draws = true}},
    {.name = "a resident-ray model needs materials",
     .draws = {checks_caster(kOneTriangle), checks_resident_caster()},
     .budget = {.triangles = 2, .has_ray_draws = true, .needs_materials = true}},
};

// Has no setup, since the checks work on plain values and need no device.
class SceneBatchChecks : public ::testing::TestWithParam<BatchCheckCase> {};

TEST_P(SceneBatchChecks, AcceptOrRefuseWithTheirMessage) {
  const BatchCheckCase& row = GetParam();
  // Points into the row, which lives in the file-level table and so outlasts the call. The msaa
  // address is taken only when the optional holds a value.
  const SceneBatchFrame frame{.device = row.device ? &kCheckDevice : nullptr,
                              .command_buffer = row.commands ? &kCheckCommands : nullptr,
                              .width = row.width,
                              .height = row.height,
                              .jitter = row.jitter,
                              .msaa = row.msaa ? &*row.msaa : nullptr};
  std::string message;
  SceneRayBudget budget;
  // Only runtime_error is caught. Any other exception reaches gtest and fails the test, so a
  // change of the thrown type does not go unnoticed.
  try {
    // When this throws, the assignment does not happen and the budget keeps its defaults.
    budget = check_scene_batch(frame, row.draws);
  } catch (const std::runtime_error& error) {
    message = error.what();
  }
  // Covers both kinds of row: a refusal that was not expected, a missing one and a wrong message
  // all fail here.
  EXPECT_EQ(message, row.message);
  // A refused batch returns no budget, so the totals are compared only when nothing was thrown.
  if (message.empty()) {
    EXPECT_EQ(budget.triangles, row.budget.triangles);
    EXPECT_EQ(budget.has_ray_draws, row.budget.has_ray_draws);
    EXPECT_EQ(budget.needs_materials, row.budget.needs_materials);
  }
}

// No name generator is given, so gtest numbers the cases by their place in the table; the row
// names appear through PrintTo.
INSTANTIATE_TEST_SUITE_P(Table, SceneBatchChecks, ::testing::ValuesIn(kBatchCheckCases));

}  // namespace
}  // namespace zorvane::render
