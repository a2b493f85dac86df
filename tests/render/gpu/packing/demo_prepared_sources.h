// The demo cartridge's first model with faces and its immutable sources, prepared once by hand
// for the tests that hand prepared sources to the GPU source pool.
#pragma once

#include <memory>
#include <utility>

#include "assets/shape.h"
#include "render/gpu/packing/derived_sources.h"
#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/demo_shapes.h"

namespace zorvane::render::testing {

struct DemoPreparedSources {
  DemoPreparedSources() {
    const zorvane::testing::DemoEdition edition = zorvane::testing::demo_edition(false);
    for (assets::Shape& candidate : zorvane::testing::demo_shapes(edition)) {
      if (candidate.faces.empty() && candidate.face_batches.empty()) continue;
      shape = std::make_unique<assets::Shape>(std::move(candidate));
      break;
    }
    const RenderPose pose = native_pose();
    const RenderSettings settings;
    projection = std::make_unique<PreparedProjectionSource>(*shape, pose, settings);
    bsp = std::make_unique<PreparedBspSource>(*shape, false);
    faces = std::make_unique<PreparedFacesSource>(*shape, *bsp, pose, settings);
    rays = std::make_unique<PreparedRayTopology>(*faces, true);
  }
  std::unique_ptr<assets::Shape> shape;
  std::unique_ptr<PreparedProjectionSource> projection;
  std::unique_ptr<PreparedBspSource> bsp;
  std::unique_ptr<PreparedFacesSource> faces;
  std::unique_ptr<PreparedRayTopology> rays;
};

inline const DemoPreparedSources& demo_prepared_sources() {
  static const DemoPreparedSources sources;
  return sources;
}

}  // namespace zorvane::render::testing
