/*
 * Gives projection tests their expected values and a way to run a recorded pass. Points turned and
 * projected in software feed expect_facing_tests, which compares a pass's visibility words with
 * the CPU's facing decision record by record. One projection serves the whole process, so its
 * state carries over from one test to the next.
 */
#include "tests/render/gpu/geometry/projection_kit.h"

#include <gtest/gtest.h>

#include <map>

#include "render/software/framebuffer.h"
#include "render/software/model_draw.h"

#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/demo_shapes.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {

GpuProjection& model_projection() {
  static GpuProjection projection;
  return projection;
}

SoftwarePoints software_points(const assets::Shape& shape, const RenderPose& pose,
                               const RenderSettings& settings) {
  const bool framed = !shape.frames.empty();
  // The frame number wraps, so frame 7 of a 3-frame shape uses frame 1; an unframed shape uses its
  // own point list.
  const assets::ShapeFrame* frame =
      framed ? &shape.frames[pose.frame % shape.frames.size()] : nullptr;
  const std::vector<assets::Vec3i>& points = framed ? frame->points : shape.points;
  const std::vector<bool>& flags = framed ? frame->wide_points : shape.wide_points;
  const bool continuous = hi_res(settings) || pose.continuous;
  const bool subpixel = pose.subpixel || continuous;
  // Exact projection needs a pose matrix and no subpixel request; high resolution turns subpixel
  // on through `continuous` and so rules it out.
  const bool exact = pose.matrix && !subpixel;
  RenderPose scaled = pose;
  scaled.continuous = continuous;
  scaled.subpixel = subpixel;
  RenderPose unscaled = scaled;
  unscaled.scale = 1;
  SoftwarePoints out;
  for (size_t i = 0; i < points.size(); ++i) {
    // A flag list shorter than the points leaves the rest unflagged. Flagged points turn at scale
    // 1 with no shift, the others with the pose's scale and the header's shift.
    const bool flagged = i < flags.size() && flags[i];
    const Vec3 p = flagged ? rotate(points[i], unscaled, 0)
                           : rotate(points[i], scaled, shape.header.scale_shift);
    out.rotated.push_back(p);
    out.projected.push_back(
        project_point(p, settings.focal_length, exact, pose.vanish[0], pose.vanish[1], subpixel));
  }
  return out;
}

void expect_facing_tests(const assets::Shape& shape, const RenderPose& pose,
                         const RenderSettings& settings, const SoftwarePoints& points,
                         std::span<const VisibilityFace> faces,
                         const std::vector<uint32_t>& visible) {
  ASSERT_EQ(visible.size(), faces.size());
  ASSERT_EQ(faces.size(), shape.visibility.size() + 1);
  Framebuffer unused(1, 1, 1);
  ModelDraw draw(shape, pose, settings, unused);
  draw.rotated = points.rotated;
  draw.projected = points.projected;
  int wrong = 0;
  for (size_t i = 0; i < faces.size(); ++i) {
    // The sentinel index is tested first, which keeps shape.visibility[i] from being read one past
    // its end.
    const bool want = i == shape.visibility.size() || faces[i].kind == 2 ||
                      faces_viewer(draw, shape.visibility[i]);
    if ((visible[i] != 0) == want) continue;
    if (wrong++ == 0) ADD_FAILURE() << "visibility record " << i << ": want " << want;
  }
  EXPECT_EQ(wrong, 0) << "visibility records differing of " << faces.size();
}

// Built once per edition; map nodes stay put, so a returned reference survives the other edition
// being added.
const std::vector<assets::Shape>& demo_edition_shapes(bool ov) {
  static std::map<bool, std::vector<assets::Shape>> shapes;
  auto found = shapes.find(ov);
  if (found == shapes.end()) {
    const zorvane::testing::DemoEdition edition = zorvane::testing::demo_edition(ov);
    found = shapes.emplace(ov, zorvane::testing::demo_shapes(edition)).first;
  }
  return found->second;
}

std::vector<uint8_t> run_and_read_bytes(SDL_GPUDevice* device, uint32_t bytes,
                                        SDL_GPUCommandBuffer* commands, SDL_GPUBuffer* result) {
  // With nothing to read back, the commands are cancelled instead of submitted, and run_and_read
  // turns the empty result into no words.
  if (result == nullptr) {
    ADD_FAILURE() << "the pass recorded nothing: " << model_projection().status();
    SDL_CancelGPUCommandBuffer(commands);
    return {};
  }
  submit_and_wait_commands(device, commands);
  return zorvane::testing::read_gpu_buffer(device, result, bytes);
}

}  // namespace zorvane::render::testing
