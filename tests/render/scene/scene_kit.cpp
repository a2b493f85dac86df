/*
 * Builds small, repeatable ingredients for a frame (a layered PPU state, dust, particles, glyph
 * cells, shapes, poses and raster drawing) and a painter that issues them. The painter takes one
 * of two roads, chosen by whether it holds a recording: a software renderer draws into the target,
 * or a typed record is appended and the painter's recorder is handed along so that pending raster
 * commands go in first. Raster drawing needs no branch, because a recording painter attaches its
 * recorder to the target. finish() has to run while the painter lives, and replay comes after the
 * painter is gone, as record_and_replay does it.
 */
#include "tests/render/scene/scene_kit.h"

#include <utility>

#include "render/software/software_renderer.h"
#include "tests/render/layers/layer2_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/model_kit.h"

namespace zorvane::render::testing {

namespace {

using ::zorvane::testing::map_entry;
using ::zorvane::testing::pattern_tile;
using ::zorvane::testing::write_map_entry;
using ::zorvane::testing::write_tile;

constexpr uint32_t kStarColours = 0x018000;
// Bases are in words. A map of 1024 one-word entries at 0x0800 ends at 0x0BFF, right before layer
// 3's map at 0x0C00, so moving or enlarging one map overwrites the other.
constexpr uint16_t kLayer1MapBase = 0x0800;
constexpr uint16_t kLayer1CharBase = 0x2000;
constexpr uint16_t kLayer3MapBase = 0x0C00;
constexpr uint16_t kLayer3CharBase = 0x3000;

// A 32 x 32 map of patterned tiles 1..8, about one entry in eight empty.
void fill_map(simulation::TaviPpuState& s, uint16_t map_base, uint32_t seed) {
  // Each step is a linear congruential generator that wraps at 32 bits, so a seed gives the same
  // map on every run. The low eight bits are dropped because they repeat with short periods.
  uint32_t r = seed;
  for (uint32_t ty = 0; ty < 32; ++ty) {
    for (uint32_t tx = 0; tx < 32; ++tx) {
      r = r * 1103515245U + 12345U;
      const uint32_t bits = r >> 8;
      // Separate bit fields feed the entry: bits 0-2 choose empty, 3-5 the tile, 6-8, 9 and 10 the
      // other arguments. With seed 11 the first r is 3548745448 and bits is 13862286, which gives
      // map_entry(2, 6, false, 1).
      const uint32_t tile = (bits & 7) == 0 ? 0 : 1 + (bits >> 3) % 8;
      write_map_entry(s, {map_base, 0}, tx, ty,
                      map_entry(tile, bits >> 6 & 7, (bits >> 9 & 1) != 0, bits >> 10 & 1));
    }
  }
}

}  // namespace

std::shared_ptr<const simulation::TaviPpuState> three_layer_state() {
  simulation::TaviPpuState s = ::zorvane::testing::layer2_state(1, 5);
  s.main_screen_layers = 0x07;
  s.bg1_map_base = kLayer1MapBase;
  s.bg1_char_base = kLayer1CharBase;
  s.bg3_map_base = kLayer3MapBase;
  s.bg3_char_base = kLayer3CharBase;
  // Starts at 1, so tile 0 of both sets stays as layer2_state left it; fill_map uses that tile for
  // its empty entries.
  for (uint32_t tile = 1; tile <= 8; ++tile) {
    // The character base is doubled from words to bytes, and a tile takes 32 bytes at 4 bits per
    // pixel or 16 at 2 bits. Tile 1 of layer 1 is therefore at 0x4020 and tile 1 of layer 3 at
    // 0x6010.
    write_tile(s, kLayer1CharBase * 2 + tile * 32, pattern_tile(tile * 5, 16), 4);
    write_tile(s, kLayer3CharBase * 2 + tile * 16, pattern_tile(tile * 3, 4), 2);
  }
  // Different seeds keep the two maps from being copies of each other, so a mix-up of the layers
  // changes the picture.
  fill_map(s, kLayer1MapBase, 11);
  fill_map(s, kLayer3MapBase, 13);
  return std::make_shared<const simulation::TaviPpuState>(s);
}

std::vector<simulation::DustPoint> dust_points() {
  std::vector<simulation::DustPoint> points;
  for (int16_t i = 0; i < 40; ++i) {
    // Depths run from 300 to 1470 in steps of 30. They are stored negated because kFlip turns the
    // axes round, which puts the points in front of the eye.
    const auto depth = static_cast<int16_t>(300 + 30 * i);
    // The steps 7 and 5 share no factor with 61 and 41, so the 40 points all differ in x and in y.
    // For i = 9, x is 63 % 61 - 30 = -28 and y is 45 % 41 - 20 = -16.
    points.push_back({static_cast<int16_t>((i * 7) % 61 - 30),
                      static_cast<int16_t>((i * 5) % 41 - 20), static_cast<int16_t>(-depth)});
  }
  return points;
}

ParticleRenderer::OwnerFrame particle_frame() {
  ParticleRenderer::OwnerFrame frame;
  frame.owner = 7;
  frame.pose.z = 300;
  frame.pose.x = 4;
  frame.alpha = 0.5;
  frame.colour_base = 100;
  // The defaults describe a live particle of the frame's owner, so only the exceptions spell out
  // their arguments. The previous position is always apart from the current one: (10, 5) comes
  // from (4, 9).
  const auto particle = [](int16_t x, int16_t y, uint8_t colour, uint8_t flags = 0,
                           uint16_t owner = 7, uint8_t life = 9) {
    simulation::ParticleState p;
    p.life = life;
    p.flags = flags;
    p.colour = colour;
    p.x = x, p.y = y;
    p.previous_x = static_cast<int16_t>(x - 6), p.previous_y = static_cast<int16_t>(y + 4);
    p.owner = owner;
    return p;
  };
  // The dead particle and the other owner's sit between live ones, so dropping them has to close
  // gaps in the list and not just shorten it.
  frame.particles = {particle(-20, -10, 1),
                     particle(0, 0, 2, 0, 7, 0),  // dead
                     particle(10, 5, 3, ParticleRenderer::kStreak),
                     particle(-5, 15, 4, 0, 9),  // another owner's
                     particle(22, -14, 5),
                     particle(-30, 8, 6),
                     particle(3, -3, 7)};
  return frame;
}

ScaledTextRenderer::ProjectedFrame text_frame() {
  ScaledTextRenderer::ProjectedFrame frame;
  frame.cells.resize(2);
  for (uint32_t row = 0; row < 16; ++row) {
    // Multiplying by 0x1111 repeats the row number in all four nibbles, so every row differs: row
    // 1 is 0xF00F ^ 0x1111 = 0xE11E.
    frame.cells[0][row] = static_cast<uint16_t>(0xF00F ^ (row * 0x1111));
    // Both edge columns plus a diagonal bit, for example 0x8011 in row 4. The diagonal makes a
    // mirrored glyph look different.
    frame.cells[1][row] = static_cast<uint16_t>(0x8001 | (1U << row));
  }
  frame.pose.z = 256;
  frame.pose.x = -6;
  frame.pose.y = 9;
  frame.size = 12;
  frame.colour = 0x5A;
  return frame;
}

const assets::Shape& square_shape() {
  // Built on the first call and kept until the program ends. Model records hold a pointer to the
  // shape, so a reference to a temporary copy would dangle by the time of the replay.
  static const assets::Shape shape = [] {
    assets::Shape s = flat_shape({{0, 0, 0}, {0, 20, 0}, {20, 20, 0}, {20, 0, 0}, {30, 4, 0}});
    s.faces = {face({0, 1, 2, 3}, 2), face({0, 3, 4}, 5)};
    return s;
  }();
  return shape;
}

const assets::Shape& dithered_shape() {
  static const assets::Shape shape = [] {
    assets::Shape s = square_shape();
    // The index 15 used for the face holds only while flat_shape supplies exactly 15 colours; if
    // that count changes, the index here and in textured_shape must follow.
    s.colours.push_back(0x1034);  // colour index 15: the byte 0x34, nibbles 4 and 3
    s.faces[0].colour = 15;
    return s;
  }();
  return shape;
}

const assets::Shape& textured_shape() {
  static const assets::Shape shape = [] {
    assets::Shape s = square_shape();
    s.colours.push_back(0x4001);  // colour index 15
    assets::TextureImage t = texture(0x4001, 16, 16, 0);
    // Texels run from 1 to 13 and avoid 0. As 13 does not divide the width of 16, rows are shifted
    // against each other: row 0 starts with 1, row 1 with 1 + 16 % 13 = 4.
    for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = static_cast<uint8_t>(1 + i % 13);
    // One pair per corner, in the order of face 0's points, so the corner (20, 20) gets texel (15,
    // 15), the last one of the 16 x 16 image.
    t.coordinates = {0, 0, 0, 15, 15, 15, 15, 0};
    s.textures = {t};
    s.faces[0].colour = 15;
    return s;
  }();
  return shape;
}

const assets::Shape& sprite_shape() {
  static const assets::Shape shape = [] {
    assets::Shape s;
    s.name = "SCENE_SPRITE";
    // The only colour, hence index 0, which is what sprite_pose selects. The same word is given to
    // the texture below to tie the two together.
    s.colours = {0x4002};
    assets::TextureImage t = texture(0x4002, 16, 8, 0);
    for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = static_cast<uint8_t>(1 + i % 15);
    s.textures = {t};
    return s;
  }();
  return shape;
}

RenderPose matrix_pose(double x, double y, double z) {
  RenderPose pose;
  pose.x = x;
  pose.y = y;
  pose.z = z;
  pose.scale = 1;
  pose.vanish = {kFrameWidth / 2.0, kFrameHeight / 2.0};
  pose.matrix = true;
  // Each group of three has a length close to 32768, for example sqrt(31000² + 10600²) = 32762, so
  // the pose turns the model by about 19 degrees with hardly any change of size.
  pose.rotation = {31000, 0, -10600, 2000, 32700, 0, 10600, -2000, 31000};
  return pose;
}

RenderPose sprite_pose(double x, double y, double z, int16_t size) {
  RenderPose pose;
  pose.sprite_model = true;
  pose.sprite_colour = 0;
  pose.sprite_size = size;
  pose.x = x;
  pose.y = y;
  pose.z = z;
  pose.scale = 1;
  pose.vanish = {kFrameWidth / 2.0, kFrameHeight / 2.0};
  return pose;
}

void draw_dots(Framebuffer& f) {
  // The last dot is the bottom right pixel of the 64 x 48 logical frame, which catches an edge
  // that is cut one pixel short.
  f.set(2, 3, 40), f.set(40, 20, 41), f.set(63, 47, 42);
  const std::vector<uint8_t> row = {50, 0, 51, 52, 0, 53, 54};
  f.set_indexed_row(20, 22, row);
}

void draw_glyphs(Framebuffer& f) {
  // Both glyphs start inside 32 x 24, the logical size of the frame that indexed_layer creates, so
  // this drawing serves there as well as on the full frame.
  const std::vector<uint8_t> glyph = {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x00, 0xFF};
  f.glyph8(3, 2, glyph, 77, 8);
  f.glyph8(14, 9, glyph, 78, 12);
  f.set_solid_indexed_row(0, 0, 30, 79);
}

void draw_tagged_glyph(Framebuffer& f) {
  // The guard needs a name: an unnamed temporary would end at the semicolon, before the glyph is
  // drawn.
  const ScopedPixelLayer layer(f, PixelLayer::Textured);
  const std::vector<uint8_t> glyph = {0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF};
  f.glyph8(1, 1, glyph, 90, 12);
}

// Set at start-up by a lambda, so static initialisers in other source files must not read it;
// using it inside functions that run later is fine.
const timing::RenderTransform kGridEye = [] {
  timing::RenderTransform t;
  t.position = {120, -60, 120};
  return t;
}();

SceneKit::SceneKit() : rom(cartridge.rom()) {
  for (uint32_t i = 0; i < 64; ++i) cartridge.byte(kStarColours + i, static_cast<uint8_t>(i));
  cartridge.symbol("STAR_COLS", kStarColours);
  // Taken again because the initialiser's image dates from before the star colours were written.
  // That initialiser also relies on cartridge being declared ahead of rom.
  rom = cartridge.rom();
  default_regions = {{.left = 0,
                      .top = 0,
                      .right = 64,
                      .bottom = 64,
                      .colour_min = 1,
                      .colour_max = 200,
                      .fill = 3,
                      .offset = 40}};
}

Framebuffer SceneKit::blank_frame(uint32_t scale) {
  Framebuffer f(kFrameWidth, kFrameHeight, scale);
  f.enable_layer_tags(true);
  f.begin_write_coverage();
  return f;
}

Framebuffer SceneKit::dirty_frame(uint32_t scale) {
  Framebuffer f = blank_frame(scale);
  f.pixels = pattern_bytes(f.pixels.size(), 3);
  f.layer_tags = pattern_bytes(f.layer_tags.size(), 4, 6);
  std::fill(f.coverage.begin(), f.coverage.end(), 1);
  if (scale >= 2) {
    // The plane has to be enabled before it can be filled; at scale 1 the frame has none.
    f.enable_dither_pairs(true);
    std::fill(f.dither_pairs.begin(), f.dither_pairs.end(), 0x1FF);
  }
  return f;
}

Painter::Painter(SceneKit& kit, Framebuffer& target, SurfaceBuffer& surfaces,
                 GpuSceneRecording* recording)
    : kit_(kit),
      target_(target),
      surfaces_(surfaces),
      recording_(recording),
      recorder_(target.width, target.height),
      dust_renderer_(kit.rom, kit.cartridge.symbols()) {
  // The previous frame's line strip ended here.
  dust_renderer_.saved_line_start = 5U | (30U << 16);
  backgrounds_.regions = kit.default_regions;
  // A direct painter is complete here. Everything below connects the recording, the recorder and
  // the target.
  if (recording_ == nullptr) return;
  // Uses the target's own width and height, the same as recorder_ has. A flush with differing
  // sizes throws.
  recording_->reset(target.width, target.height);
  recording_->raster = &recorder_;
  recording_->ppu = kit.ppu;
  recording_->tag = target.current_tag;
  // From here on, drawing into the target lands in recorder_ and leaves the pixels alone.
  target_.recorder = &recorder_;
  backgrounds_.bindings[0] = {recording_, &target_};
}

Painter::~Painter() {
  // Both pointers lead to a member of this object, while the target and the recording live on.
  // Commands still pending are not flushed here.
  target_.recorder = nullptr;
  if (recording_ != nullptr) recording_->raster = nullptr;
}

void Painter::model(RenderPose pose, bool surfaces) {
  model(square_shape(), pose, surfaces);
}

void Painter::model(const assets::Shape& shape, RenderPose pose, bool surfaces) {
  RenderSettings settings;
  settings.scale = target_.scale;
  if (recording_ != nullptr) {
    recording_->append_model(
        recorder_,
        {.shape = &shape, .pose = pose, .settings = settings, .write_surfaces = surfaces});
    return;
  }
  SoftwareRenderer(settings).draw(shape, pose, target_, false, surfaces ? &surfaces_ : nullptr);
}

void Painter::grid_points(const timing::RenderTransform& transform,
                          const simulation::MatrixQ15& camera) {
  if (recording_ != nullptr) {
    recording_->append_grid(recorder_,
                            {.transform = transform, .camera = camera, .scale = target_.scale});
    return;
  }
  dust_renderer_.draw_grid(transform, camera, target_);
}

void Painter::grid_lines(const timing::RenderTransform& transform,
                         const simulation::MatrixQ15& camera) {
  if (recording_ == nullptr) return dust_renderer_.draw_grid_lines(transform, camera, 1, target_);
  // The line strip's start is worked out now and stored in the record, split into its low and high
  // halves: a value packed as 5 | 30 << 16 becomes {5, 30}.
  const DustRenderer::GridLinesFrame frame = dust_renderer_.prepare_grid_lines(
      transform, camera, 1, target_.logical_width(), target_.logical_height());
  recording_->append_grid(recorder_, {.transform = transform,
                                      .camera = camera,
                                      .scale = target_.scale,
                                      .lines = true,
                                      .line_start = {static_cast<int16_t>(frame.start & 0xFFFF),
                                                     static_cast<int16_t>(frame.start >> 16)}});
}

void Painter::dust(int32_t offset_x) {
  const std::vector<simulation::DustPoint> points = dust_points();
  timing::RenderTransform eye;
  // Columns 30 and 31 stay free of dust.
  if (recording_ == nullptr) {
    return dust_renderer_.draw(points, points.size(), eye, kFlip, target_, offset_x, 0, 30, 32);
  }
  // prepare_dust takes neither the offset nor the excluded columns, so they are filled in
  // afterwards. They must equal the arguments of the direct call above, or the two roads draw
  // different pictures.
  DustRenderer::DustFrame frame = dust_renderer_.prepare_dust(points, points.size(), eye, kFlip);
  frame.offset_x = offset_x;
  frame.exclude_left = 30;
  frame.exclude_right = 32;
  recording_->append_dust(recorder_, {.frame = std::move(frame), .scale = target_.scale});
}

void Painter::particles(double alpha) {
  ParticleRenderer::OwnerFrame frame = particle_frame();
  frame.alpha = alpha;
  if (recording_ == nullptr) return ParticleRenderer::draw_frame(frame, target_);
  recording_->append_particles(recorder_, {.frame = std::move(frame), .scale = target_.scale});
}

void Painter::text() {
  if (recording_ == nullptr) return ScaledTextRenderer::draw_projected(text_frame(), target_);
  recording_->append_text(recorder_, {.frame = text_frame(), .scale = target_.scale});
}

void Painter::raster(const std::function<void(Framebuffer&)>& draw) {
  draw(target_);
}

void Painter::indexed_layer(uint32_t layer_scale, const LayerCompositeSettings& placement,
                            const std::function<void(Framebuffer&)>& draw) {
  Framebuffer layer(kFrameWidth / 2, kFrameHeight / 2, layer_scale);
  layer.enable_layer_tags(true);
  if (recording_ == nullptr) {
    draw(layer);
    return composite_transparent_layer(layer, target_, placement);
  }
  // The layer gets a command list of its own, so its drawing does not mix with the frame's pending
  // commands in recorder_.
  RasterCommands commands(layer.width, layer.height);
  layer.recorder = &commands;
  draw(layer);
  // Detached before the list is moved away, so the layer does not keep pointing at emptied
  // commands.
  layer.recorder = nullptr;
  recording_->append_indexed_layer(recorder_, std::move(commands), placement, layer_scale,
                                   target_.scale);
}

void Painter::finish() {
  if (recording_ != nullptr) recording_->finish(recorder_);
}

SceneReplayFrame record_and_replay(uint32_t scale, const std::function<void(Painter&)>& draw) {
  SceneKit kit;
  SceneReplayFrame frame;
  frame.expected = SceneKit::blank_frame(scale);
  Framebuffer recorded = SceneKit::blank_frame(scale);
  SurfaceBuffer recorded_surfaces;
  recorded_surfaces.resize(recorded.width, recorded.height);
  {
    Painter painter(kit, recorded, recorded_surfaces, &frame.recording);
    draw(painter);
    painter.finish();
  }
  frame.expected_surfaces.resize(frame.expected.width, frame.expected.height);
  frame.recording.replay(frame.expected, &frame.expected_surfaces);
  if (frame.expected.scale >= 2) frame.expected.enable_dither_pairs(true);
  return frame;
}

}  // namespace zorvane::render::testing
