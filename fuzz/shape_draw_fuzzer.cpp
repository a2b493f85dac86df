// Decoded shapes drawn: the decoder promises nothing about the indices a shape's faces, records
// and tree carry, so every draw road (exact and continuous, high render scales, explosions,
// line and sprite models, casters and captures) must stay inside the shape's lists.
#include <algorithm>
#include <exception>

#include "fuzz/fuzzed_shape.h"
#include "render/shadows/scene.h"
#include "render/software/software_renderer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace zorvane::assets;
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    // One point, a visibility record, and a triangle whose third vertex is past the points.
    const std::vector<uint8_t> faces = {0x30, 1,    0,    0,    0,    0x14, 0x03, 0x00,
                                        0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x07, 0xFF};
    return std::vector<zorvane::fuzz::Bytes>{
        zorvane::fuzz::shape_bank(shape_kit(one_point(), faces))};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvane;
  const std::optional<assets::Shape> decoded = fuzz::decode_fuzzed_shape(data, size);
  if (!decoded) return 0;
  const assets::Shape& shape = *decoded;
  render::RenderPose pose;
  pose.z = 300;
  pose.scale = 1;
  pose.vanish = {32, 32};
  pose.rotation = {0x7FFF, 0, 0, 0, 0x7FFF, 0, 0, 0, 0x7FFF};
  render::RenderSettings hi_res;
  hi_res.scale = 2;
  for (const render::SoftwareRenderer renderer :
       {render::SoftwareRenderer({}), render::SoftwareRenderer(hi_res)}) {
    for (int road = 0; road < 6; ++road) {
      render::RenderPose p = pose;
      p.matrix = road == 0 || road == 3;
      p.continuous = road == 1;
      p.explosion = road == 2 ? 3 : 0;
      p.line_model = road == 4;
      p.sprite_model = road == 5;
      p.sprite_size = 40;
      p.colour_warp = road == 3;
      render::Framebuffer target(64, 64, renderer.settings().scale);
      render::SurfaceBuffer surface;
      surface.resize(target.width, target.height);
      render::shadows::Scene scene;
      scene.capture_colours = true;
      render::RenderDiagnostics diagnostics;
      renderer.draw(shape, p, target, true, &surface, &scene, &diagnostics);
      renderer.prepare_primitives(shape, p);
    }
  }
  return 0;
}
