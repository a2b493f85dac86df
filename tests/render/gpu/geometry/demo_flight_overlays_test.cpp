// The overlays of demo flight frames recorded for the GPU road at render scale 4, each drawn
// through the GPU projection, its point spans and the row-span raster pass (projected text
// straight into pixel words), against the software overlays' drawings of the same records:
// render/overlays/dust_renderer.cpp:DustRenderer::draw_dust_frame,
// render/overlays/particle_renderer.cpp:ParticleRenderer::draw_frame,
// render/text/projected_text.cpp:ScaledTextRenderer::draw_projected and
// render/overlays/ground_grid.cpp:draw_grid_points and draw_grid_lines_frame. Tolerance: none.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <variant>

#include "render/overlays/dust_renderer.h"
#include "render/overlays/particle_renderer.h"
#include "render/text/scaled_text_renderer.h"
#include "tests/render/gpu/geometry/demo_frames.h"
#include "tests/render/gpu/geometry/overlay_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::DemoOverlayCapture;
using testing::DemoScreen;
using testing::model_projection;
using testing::Picture;

// At this scale the 1024 output columns asserted in the test come from 256 source columns.
constexpr uint32_t kFlightScale = 4;
constexpr auto kDustLayer = static_cast<uint8_t>(PixelLayer::Dust);

// Reports a null points buffer with the projection's own status and lets recording go on, since
// the failure is not fatal. The pointer is only checked: the span calls that follow take no points
// buffer, so they must be made on the same model_projection() after the projecting call.
void expect_projected(SDL_GPUBuffer* points) {
  EXPECT_NE(points, nullptr) << model_projection().status();
}

// One overlay record drawn both ways.
struct OverlayPictures {
  // Compared as text with the kinds listed for each flight, so the strings returned by the
  // overloads and those in the table must agree exactly.
  std::string kind;
  Picture cpu;
  Picture gpu;
};

// Visitor for std::visit over the overlay records: the overload chosen by the record's type draws
// it once in software and once on the GPU, each on a fresh picture of the same scaled size, so no
// overlay can hide a difference in another.
class OverlayRoads {
 public:
  // Width and height are kept in source pixels; whatever needs output pixels multiplies them by
  // the scale.
  OverlayRoads(SDL_GPUDevice* device, const DemoOverlayCapture& frame)
      : device_(device), width_(frame.width), height_(frame.height), scale_(frame.scale) {}

  // The software side projects the grid first and draws the resulting points, while the GPU side
  // is given only the lattice built from the same transform and camera and projects it itself, so
  // the projection is compared as well as the drawing.
  OverlayPictures operator()(const GpuGridDraw& draw) const {
    const DustRenderer::ProjectedGrid grid =
        DustRenderer::project_source_grid(draw.transform, draw.camera, width_, height_);
    Picture cpu = blank();
    if (draw.lines) {
      DustRenderer::GridLinesFrame lines;
      lines.points = grid.points;
      lines.count = grid.count;
      // Packs the two signed starts into one word, the first in the low half. The mask stops a
      // negative first value from spreading its sign bits over the second: {-2, 3} gives
      // 0x0003FFFE, where without it the high half would be all ones.
      lines.start = (static_cast<uint32_t>(draw.line_start[0]) & 0xFFFFU) |
                    ((static_cast<uint32_t>(draw.line_start[1]) & 0xFFFFU) << 16);
      DustRenderer::draw_grid_lines_frame(lines, cpu.frame, draw.colour);
    } else {
      DustRenderer::draw_grid_points(grid, cpu.frame, draw.colour);
    }
    const DustRenderer::GridLattice lattice =
        DustRenderer::source_grid_lattice(draw.transform, draw.camera);
    // The GPU takes the two starts unpacked, and gets null when the grid is drawn as points.
    const int16_t* start = draw.lines ? draw.line_start.data() : nullptr;
    // Lines reserve three spans for every grid point, points just one.
    const uint32_t spans = static_cast<uint32_t>(DustRenderer::kGridPoints) * (draw.lines ? 3 : 1);
    // The callback records the projection before the spans that read it, in one command buffer,
    // and returns the span buffer paired with its span count.
    Picture gpu = spans_drawn([&](SDL_GPUCommandBuffer* commands) {
      GpuProjection& projection = model_projection();
      expect_projected(projection.enqueue_grid(device_, commands, lattice, width_, height_,
                                               draw.eye_x, draw.convergence));
      return std::pair{projection.enqueue_grid_spans(commands, height_ * scale_, scale_,
                                                     draw.colour, kDustLayer, start, {}, {}),
                       spans};
    });
    return {draw.lines ? "grid lines" : "grid points", std::move(cpu), std::move(gpu)};
  }

  OverlayPictures operator()(const GpuDustDraw& draw) const {
    Picture cpu = blank();
    DustRenderer::draw_dust_frame(draw.frame, cpu.frame);
    // The software drawing reads the excluded columns from the frame itself; the GPU spans take
    // them as a separate 16-bit pair.
    const std::array<int16_t, 2> excluded{static_cast<int16_t>(draw.frame.exclude_left),
                                          static_cast<int16_t>(draw.frame.exclude_right)};
    Picture gpu = spans_drawn([&](SDL_GPUCommandBuffer* commands) {
      GpuProjection& projection = model_projection();
      expect_projected(projection.enqueue_dust_frame(device_, commands, draw.frame, width_, height_,
                                                     draw.eye_x, draw.convergence));
      // The count is one span per dust point, with no deduction for points in the excluded
      // columns.
      return std::pair{projection.enqueue_dust_spans(commands, height_ * scale_, scale_, kDustLayer,
                                                     excluded, {}, {}),
                       static_cast<uint32_t>(draw.frame.points.size())};
    });
    return {"dust", std::move(cpu), std::move(gpu)};
  }

  OverlayPictures operator()(const GpuParticleDraw& draw) const {
    Picture cpu = blank();
    ParticleRenderer::draw_frame(draw.frame, cpu.frame);
    // Counts the particles that are alive and belong to the frame's owner, which is the span count
    // handed to the raster pass. Of three particles with life 0, 5 and 5, where only the last two
    // are alive and one of those has another owner, it gives 1.
    uint32_t live = 0;
    for (const simulation::ParticleState& p : draw.frame.particles) {
      live += p.life != 0 && p.owner == draw.frame.owner ? 1 : 0;
    }
    const std::array<int16_t, 2> clip{static_cast<int16_t>(draw.frame.pose.clip_columns[0]),
                                      static_cast<int16_t>(draw.frame.pose.clip_columns[1])};
    Picture gpu = spans_drawn([&](SDL_GPUCommandBuffer* commands) {
      GpuProjection& projection = model_projection();
      expect_projected(projection.enqueue_particle_frame(device_, commands, draw.frame, width_,
                                                         height_, draw.eye_x, draw.convergence));
      return std::pair{
          projection.enqueue_particle_spans(commands, height_ * scale_, scale_,
                                            static_cast<uint8_t>(PixelLayer::Model), clip, {}, {}),
          live};
    });
    return {"particles", std::move(cpu), std::move(gpu)};
  }

  // Text skips the span stage: the projection writes pixel words directly, so this overload builds
  // its own output instead of calling spans_drawn.
  OverlayPictures operator()(const GpuTextDraw& draw) const {
    constexpr auto kTextLayer = static_cast<uint8_t>(PixelLayer::Overlay);
    Picture cpu = blank();
    ScaledTextRenderer::draw_projected(draw.frame, cpu.frame);
    // The output is sized in scaled pixels, while enqueue_text also receives the unscaled source
    // size.
    GpuRasterOutput output{.device = device_, .width = width_ * scale_, .height = height_ * scale_};
    // The commands must have finished before the pixels are read back below.
    testing::submit_and_wait(device_, [&](SDL_GPUCommandBuffer* commands) {
      output.pixels = model_projection().enqueue_text(device_, commands, draw.frame, output.width,
                                                      output.height, scale_, kTextLayer, draw.eye_x,
                                                      draw.convergence, {width_, height_}, {});
      EXPECT_NE(output.pixels, nullptr) << model_projection().status();
    });
    // A null buffer has already been reported above; the blank picture avoids reading through it
    // and lets the remaining records still be compared.
    Picture gpu =
        output.pixels != nullptr ? testing::read_output(device_, output, scale_) : blank();
    return {"projected text", std::move(cpu), std::move(gpu)};
  }

  // Makes the visitor accept every alternative of the record, as std::visit requires. The
  // non-template overloads win for their own types, so only other kinds of record land here and
  // fail the test.
  template <typename Other>
  OverlayPictures operator()(const Other&) const {
    ADD_FAILURE() << "not an overlay record";
    return {"other", blank(), blank()};
  }

 private:
  Picture blank() const {
    return testing::blank_picture(width_ * scale_, height_ * scale_, scale_);
  }
  Picture spans_drawn(const testing::OverlaySpans& record) const {
    return testing::gpu_overlay(device_, width_, height_, scale_, record);
  }

  SDL_GPUDevice* device_;
  uint32_t width_;
  uint32_t height_;
  uint32_t scale_;
};

class DemoFlightOverlays : public zorvane::testing::GpuDeviceTest {};

TEST_F(DemoFlightOverlays, EachOverlayOfAFlightFrameAtScaleFourIsTheSoftwareDrawing) {
  struct Flight {
    const char* name;
    DemoScreen screen;
    bool grid_lines;
    // Matched as an exact set, so an unexpected kind fails just as a missing one does.
    std::set<std::string> kinds;  // the overlays the frame must carry
  };
  const Flight flights[] = {
      {"first level", DemoScreen::kFlight, false, {"grid points"}},
      {"first level, an enemy bursting over the ground",
       DemoScreen::kGroundFight,
       false,
       {"grid points", "particles"}},
      {"the same with the grid's lines",
       DemoScreen::kGroundFight,
       true,
       {"grid lines", "particles"}},
      {"second level, in space, the guardian announced",
       DemoScreen::kSpaceFlight,
       false,
       {"dust", "projected text"}},
  };
  for (const Flight& flight : flights) {
    SCOPED_TRACE(flight.name);
    const DemoOverlayCapture frame =
        testing::capture_demo_overlays(flight.screen, kFlightScale, flight.grid_lines);
    ASSERT_EQ(frame.scale, kFlightScale);
    ASSERT_EQ(frame.width * frame.scale, 1024u);
    const OverlayRoads roads(device(), frame);
    std::set<std::string> kinds;
    for (const GpuDrawRecord& record : frame.overlays) {
      const OverlayPictures pictures = std::visit(roads, record);
      kinds.insert(pictures.kind);
      // Without this check two blank pictures would compare equal and the overlay would pass
      // untested.
      EXPECT_GT(testing::drawn_pixels(pictures.cpu), 0u) << pictures.kind << " draws nothing";
      EXPECT_EQ(testing::picture_difference(pictures.cpu, pictures.gpu, false), "")
          << pictures.kind;
    }
    EXPECT_EQ(kinds, flight.kinds);
  }
}

}  // namespace
}  // namespace zorvane::render
