/*
 * Reports on the models drawn in a frame, one call to model at a time, as a picture of the model
 * alone, a text line with its pose, or both. The two outputs are switched separately by the
 * constructor's arguments. The palette is decoded once, at construction, so colour memory written
 * later does not change the pictures; construct the object when the colours are the wanted ones.
 */
#include "app/driver/test_runs/final_model_diagnostics.h"

#include <cstdio>
#include <span>
#include <sstream>
#include <utility>

#include "app/driver/test_runs/frame_captures.h"
#include "assets/shape.h"
#include "diagnostics/trace.h"
#include "render/post/bmp_writer.h"
#include "render/post/palette.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::app {
namespace {

// 17 significant digits let a double be read back to the same value, so 0.1 prints as
// 0.10000000000000001.
std::string exact(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

template <typename Values>
std::string joined(const Values& values) {
  std::string text;
  for (const auto value : values) {
    // exact never returns an empty text, so an empty string here means the first value; 1 and 0.5
    // give "1,0.5".
    if (!text.empty()) text += ",";
    text += exact(static_cast<double>(value));
  }
  return text;
}

}  // namespace

std::string final_model_pose_line(const assets::Shape& shape, int32_t slot,
                                  const render::RenderPose& pose) {
  std::ostringstream out;
  out << "final-model-pose: header=" << shape.header.address << " slot=" << slot
      << " colour=" << shape.colours.size() << " name=" << shape.name
      << " xyz=" << joined(std::array{pose.x, pose.y, pose.z}) << " angles=" << joined(pose.angles)
      << " scale=" << exact(pose.scale) << " vanish=" << joined(pose.vanish)
      << " frame=" << pose.frame << " colour-frame=" << pose.colour_frame
      << " matrix=" << (pose.matrix ? 1 : 0) << " continuous=" << (pose.continuous ? 1 : 0)
      << " subpixel=" << (pose.subpixel ? 1 : 0) << " force=" << (pose.force ? 1 : 0)
      << " depth=" << exact(pose.depth) << " rotation=" << joined(pose.rotation)
      << " lighting=" << (pose.lighting ? 1 : 0) << ":" << joined(pose.lighting_matrix);
  return out.str();
}

FinalModelDiagnostics::FinalModelDiagnostics(std::optional<std::string> layer_prefix,
                                             bool trace_poses, FrameCaptures& captures,
                                             const simulation::TaviPpuState& ppu)
    : layer_prefix_(std::move(layer_prefix)),
      trace_poses_(trace_poses),
      captures_(captures),
      palette_(render::decode_bgr555_palette(std::span<const uint16_t, 256>(ppu.cgram))) {}

// Prefix "m" and slot 12 give "m-12.bmp"; models that share a slot share a file name.
std::string FinalModelDiagnostics::layer_file_name(const std::string& prefix, uint16_t slot) {
  return prefix + "-" + std::to_string(slot) + ".bmp";
}

void FinalModelDiagnostics::model(uint16_t slot, const assets::Shape& shape,
                                  const render::RenderPose& pose, const render::Framebuffer& like,
                                  const std::function<void(render::Framebuffer&)>& draw) {
  if (layer_prefix_) {
    // Takes only the size and scale of the scene frame, whose pixels stay untouched.
    render::Framebuffer alone(like.logical_width(), like.logical_height(), like.scale);
    draw(alone);
    captures_.attempt("model layers", [&] {
      render::write_bmp(alone, layer_file_name(*layer_prefix_, slot), palette_);
    });
  }
  // The unsigned slot widens without a sign change, so a line printed from here never carries -1.
  if (trace_poses_) diagnostics::write_line(final_model_pose_line(shape, slot, pose));
}

}  // namespace zorvane::app
