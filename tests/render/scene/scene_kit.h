// Small frames for the scene recording's tests: one fixture per record kind, and a painter that
// draws a frame either straight into a framebuffer with the software renderers or, as the driver
// does on the GPU road, into a recording with the typed pieces appended as records.
//
//   Framebuffer direct = kit.frame();
//   Painter(kit, direct, nullptr).model(...);        // drawn at once
//   Painter painter(kit, recorded, &recording);      // recorded; painter.finish() at the end
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/overlays/dust_renderer.h"
#include "render/scene/recording_background_renderer.h"
#include "render/scene/scene_recording.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::render::testing {

inline constexpr uint32_t kFrameWidth = 64;  // logical
inline constexpr uint32_t kFrameHeight = 48;

// Layers 1, 2 and 3 on screen in mode 1, each with patterned tiles.
std::shared_ptr<const simulation::TaviPpuState> three_layer_state();

// Dust points around the view axis at depths 300 to 1500 (some drawn two pixels large), for the
// camera kFlip (camera axes = minus the world's) and an eye at the origin.
std::vector<simulation::DustPoint> dust_points();
inline constexpr simulation::MatrixQ15 kFlip = {-32768, 0, 0, 0, -32768, 0, 0, 0, -32768};
// Five particles of owner 7 (one a streak), one dead and one of another owner.
ParticleRenderer::OwnerFrame particle_frame();
// Two patterned glyphs 256 units ahead.
ScaledTextRenderer::ProjectedFrame text_frame();
// A square of two faces in front of the eye.
const assets::Shape& square_shape();
// The square's outline in checkerboard colours: a dithered face (colour byte 0x34) beside a
// plain one.
const assets::Shape& dithered_shape();
// The square with a 16 x 16 texture of varied texels over its quad.
const assets::Shape& textured_shape();
// Colour 0 a 16 x 8 texture of the texels 1, 2, 3, ..., for sprite (billboard) poses.
const assets::Shape& sprite_shape();
// A word-matrix pose (drawn natively at scale 1), turned a little: the origin at (x, y, z)
// with the vanishing point in the middle of the kit's frame.
RenderPose matrix_pose(double x, double y, double z);
// A sprite pose of sprite_shape(): colour 0 at (x, y, z), `size` world units wide.
RenderPose sprite_pose(double x, double y, double z, int16_t size);

// Software drawing for raster records: three dots and a row with holes; two glyphs and a solid
// row; a framed glyph tagged as textured.
void draw_dots(Framebuffer& f);
void draw_glyphs(Framebuffer& f);
void draw_tagged_glyph(Framebuffer& f);

// The grid lattice's middle column runs straight ahead of this eye; the camera squeezes x so
// several columns fit the small frame.
extern const timing::RenderTransform kGridEye;
inline constexpr simulation::MatrixQ15 kGridCamera = {8192, 0, 0, 0, 32767, 0, 0, 0, 32767};

struct SceneKit {
  SceneKit();

  // A frame of the kit's size at `scale` with tags and coverage on, all zero.
  static Framebuffer blank_frame(uint32_t scale);
  // The same with every plane filled with a pattern, as a previous frame leaves it.
  static Framebuffer dirty_frame(uint32_t scale);

  ::zorvane::testing::CartridgeKit cartridge;
  assets::RomImage rom;
  std::shared_ptr<const simulation::TaviPpuState> ppu = three_layer_state();
  std::vector<BackgroundUniqueRegion> default_regions;
};

// Draws one frame's pieces. Without a recording every piece is drawn at once; with one, the
// frame's recorder collects the software drawing and the typed pieces become records.
class Painter {
 public:
  Painter(SceneKit& kit, Framebuffer& target, SurfaceBuffer& surfaces,
          GpuSceneRecording* recording);
  ~Painter();

  void model(RenderPose pose, bool surfaces);
  void model(const assets::Shape& shape, RenderPose pose, bool surfaces);
  void grid_points(const timing::RenderTransform& transform, const simulation::MatrixQ15& camera);
  void grid_lines(const timing::RenderTransform& transform, const simulation::MatrixQ15& camera);
  void dust(int32_t offset_x);
  void particles(double alpha);
  void text();
  // Software drawing that is recorded as raster commands.
  void raster(const std::function<void(Framebuffer&)>& draw);
  // Layers through the recording background renderer.
  RecordingBackgroundRenderer& backgrounds() { return backgrounds_; }
  // A layer drawn into a framebuffer of its own at `layer_scale`, then composed onto the frame.
  void indexed_layer(uint32_t layer_scale, const LayerCompositeSettings& placement,
                     const std::function<void(Framebuffer&)>& draw);
  // The recording's last flush; nothing for a direct frame.
  void finish();

  SceneKit& kit() { return kit_; }
  Framebuffer& target() { return target_; }

 private:
  SceneKit& kit_;
  Framebuffer& target_;
  SurfaceBuffer& surfaces_;
  GpuSceneRecording* recording_;
  RasterCommands recorder_;
  DustRenderer dust_renderer_;
  RecordingBackgroundRenderer backgrounds_;
};

// A frame recorded at `scale` by `draw`, its software replay and the surface samples the replay
// leaves; the replay has a dither-pair plane at scale 2 and above, as a read-back makes one.
struct SceneReplayFrame {
  GpuSceneRecording recording{};
  Framebuffer expected{};
  SurfaceBuffer expected_surfaces{};
};
SceneReplayFrame record_and_replay(uint32_t scale, const std::function<void(Painter&)>& draw);

}  // namespace zorvane::render::testing
