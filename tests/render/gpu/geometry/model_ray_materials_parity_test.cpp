// The GPU ray material pass (render/gpu/lighting/gpu_ray_geometry.h) against
// pack_ray_materials on the same packed faces, exactly: every model of the demo cartridge in
// both editions at a native pose, and a small fixture of textured, scrolled and dithered
// polygons. Both resolve a triangle's material from its corners, polygon and material command.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_model_ray_source.h"
#include "render/gpu/geometry/ray_materials.h"
#include "render/gpu/packing/packed_bsp.h"
#include "tests/render/gpu/lighting/ray_passes_kit.h"
#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/demo_shapes.h"

namespace zorvane::render {
namespace {

// expect_same_records is the entry for both tests. It builds one topology, gives it to the CPU
// packer and to resolve_on_gpu, and compares the two record lists by position.
class ModelRayMaterialPass : public zorvane::testing::GpuDeviceTest {
 protected:
  // The material pass over the faces' own streams and the corner-position list.
  std::vector<RayMaterial> resolve_on_gpu(const PackedFaces& faces,
                                          const std::vector<RayTriangle>& topology) {
    // The four uploads are held by local objects up to the end of the function, which covers both
    // the recorded pass and the read back of its output.
    auto topology_buffer = testing::input_buffer<RayTriangle>(device(), topology);
    auto corners = testing::input_buffer<PackedCorner>(device(), faces.corners);
    auto polygons = testing::input_buffer<PackedPolygon>(device(), faces.polygons);
    auto commands = testing::input_buffer<RasterCommand>(device(), faces.materials);
    const auto count = static_cast<uint32_t>(topology.size());
    SDL_GPUBuffer* out = testing::run_recorded(device(), [&](SDL_GPUCommandBuffer* recording) {
      return testing::shared_ray_geometry().enqueue_materials(
          device(), recording, topology_buffer->get(), corners->get(), polygons->get(),
          commands->get(), count, static_cast<uint32_t>(faces.corners.size()),
          static_cast<uint32_t>(faces.polygons.size()), static_cast<uint32_t>(faces.texels.size()),
          0, nullptr, false, nullptr);
    });
    // The empty list returned here also fails the size check in expect_same_records, so a failed
    // pass cannot pass for a match.
    if (out == nullptr) {
      ADD_FAILURE() << testing::shared_ray_geometry().status();
      return {};
    }
    return zorvane::testing::read_gpu_words<RayMaterial>(device(), out, count);
  }

  // Returns the number of textured records compared.
  size_t expect_same_records(const PackedFaces& faces, const std::string& name) {
    std::vector<RayTriangle> triangles;
    std::vector<RayTriangle> topology;
    // Only the topology is used further on. Its a, b and c are positions in faces.corners, where
    // the texture coordinates lie, while the entries of triangles are point numbers.
    append_model_ray_triangles(faces, triangles, &topology);
    // Faces without a triangle, such as lines and points alone, leave nothing to compare and no
    // pass is run for them.
    if (topology.empty()) return 0;
    RayMaterials cpu;
    EXPECT_TRUE(pack_ray_materials(faces, topology, cpu)) << name;
    const std::vector<RayMaterial> gpu = resolve_on_gpu(faces, topology);
    EXPECT_EQ(gpu.size(), cpu.records.size()) << name;
    size_t textured = 0;
    size_t differing = 0;
    // The shorter list sets the bound, so after a size mismatch, already reported above, the loop
    // stays within both.
    for (size_t i = 0; i < std::min(gpu.size(), cpu.records.size()); ++i) {
      textured += cpu.records[i].textured;
      if (gpu[i] == cpu.records[i]) continue;
      // Only the first difference is named. The others are counted and reported as one total after
      // the loop.
      if (differing++ == 0) ADD_FAILURE() << name << ": first differing triangle " << i;
    }
    EXPECT_EQ(differing, 0u) << name;
    return textured;
  }
};

TEST_F(ModelRayMaterialPass, DemoModelsMatchTheCpuPacker) {
  for (const bool ov : {false, true}) {
    const zorvane::testing::DemoEdition edition = zorvane::testing::demo_edition(ov);
    size_t textured = 0;
    for (const assets::Shape& shape : zorvane::testing::demo_shapes(edition)) {
      const RenderPose pose = testing::native_pose();
      const PackedFaces faces = pack_faces(shape, pack_bsp(shape, false), pose, {});
      textured += expect_same_records(faces, shape.name + (ov ? " (OV)" : ""));
    }
    RecordProperty(ov ? "textured_ov" : "textured_retail", static_cast<int>(textured));
  }
}

TEST_F(ModelRayMaterialPass, TexturedAndScrolledFixtureMatchesTheCpuPacker) {
  PackedFaces faces;
  faces.texels.assign(4096, 3);
  for (uint32_t c = 0; c < 9; ++c) faces.corners.push_back({c, 3 * c + 1, 2 * c, 0});
  // The first polygon takes corners 0 to 3 and fans into two triangles, the second takes corners 4
  // to 8 and fans into three.
  faces.polygons = {{0, 4, 0, 0}, {4, 5, 0, 0}};
  faces.primitives = {PackedPrimitive::kPolygon, PackedPrimitive::kPolygon};
  RasterCommand flat;
  flat.even = 200;
  flat.odd = 17;
  flat.dither = 1;
  flat.colour_base = 32;
  RasterCommand textured;
  textured.textured = 1;
  textured.texture_offset = 64;
  // The masks give a window of 32 by 16 texels. From offset 64 it ends at 64 + 512 = 576, well
  // within the 4,096 texels.
  textured.u_mask = 31;
  textured.v_mask = 15;
  textured.colour_base = 255;
  // The scroll is a signed number kept in an unsigned field. Corner 4 has u 13, so its scrolled u
  // is 3; a pass that read the field as unsigned would get a huge value.
  textured.scroll_x = static_cast<uint32_t>(-10);
  // With corner v values of 8 to 16 the sums run from 99,999,008 to 99,999,016, just under the
  // packer's bound of 1e8. Floats of that size lie 8 apart, so the two sides must also round
  // alike.
  textured.scroll_y = 99'999'000;
  faces.materials = {flat, textured};
  // The three triangles of the textured fan are counted; the two of the flat polygon add 0.
  EXPECT_EQ(expect_same_records(faces, "fixture"), 3u);
}

}  // namespace
}  // namespace zorvane::render
