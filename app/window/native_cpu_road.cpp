/*
 * Builds a complete picture in CPU memory and hands it to the window's software presentation. The
 * scene is filled first, the CPU layer is composited with it in a copy of the frame, and the late
 * layers, margins and stars then go on top in that order. The copy and a changed set of effects
 * are what gets presented, while the caller's frame and effects stay as they were.
 */
#include "app/window/native_cpu_road.h"

#include <algorithm>
#include <optional>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/overlays/dust_renderer.h"
#include "render/software/raster_replay.h"
#include "render/software/surface_buffer.h"

namespace zorvane::app {
namespace {

// The scene layer: read back from the GPU when the resident scene is the frame's (unjittered and
// not forced onto the CPU), else replayed from its recording or raster commands.
void fill_cpu_scene(NativeRoad& road, const NativeCpuRoadCall& call, render::Framebuffer& scene,
                    render::SurfaceBuffer* surfaces) {
  const bool traced = diagnostics::kTraceGpu.on();
  const render::GpuSceneRecording* recording = road.submission.recording;
  if (recording != nullptr) {
    // The cheap tests come first, so no readback is attempted for a jittered or forced frame. A
    // readback that returns false falls through to the replay, which fills the same scene and
    // surfaces.
    if (!call.force_cpu_composition && road.submission.jitter == std::array<float, 2>{} &&
        road.main_scene.readback(scene, surfaces)) {
      if (traced && !road.scene_readback_reported) {
        diagnostics::write_line(
            "native-pipeline: GPU scene readback for transition/overlay composition");
        road.scene_readback_reported = true;
      }
      return;
    }
    if (traced) {
      diagnostics::write_line(
          "native-pipeline: CPU scene replay for transition/overlay composition");
    }
    recording->replay(scene, surfaces);
    return;
  }
  // Reached only without a recording; a submission that has one returned above.
  render::replay_raster_commands(call.commands, scene, surfaces, true);
}

}  // namespace

// Pixels are matched by their linear index, so both frames need the same width for the layers to
// line up. The shorter buffer bounds the loop.
void lay_late_pixels(const render::Framebuffer& late, render::Framebuffer& target) {
  const size_t count = std::min(late.pixels.size(), target.pixels.size());
  const uint32_t width = target.width;
  for (size_t i = 0; i < count; ++i) {
    // Index 0 can be a drawn pixel, so coverage decides what is laid. A replay that kept no
    // coverage lays nothing.
    if (late.coverage.empty() || late.coverage[i] == 0) continue;
    const uint8_t index = late.pixels[i];
    const uint8_t late_tag = late.layer_tags.empty() ? 0 : late.layer_tags[i];
    const uint8_t tag = render::is_tag_set(target.current_tag) ? target.current_tag : late_tag;
    if (target.recorder != nullptr) {
      // With a width of 320, pixel 645 becomes x 5, y 2, and the command spans 5 to 6 and 2 to 3.
      const auto x = static_cast<int32_t>(i % width);
      const auto y = static_cast<int32_t>(i / width);
      target.recorder->add(render::RasterCommand{.left = x,
                                                 .top = y,
                                                 .right = x + 1,
                                                 .bottom = y + 1,
                                                 .even = index,
                                                 .odd = index,
                                                 .dither = 0,
                                                 .tag = tag});
      continue;
    }
    target.pixels[i] = index;
    if (target.coverage_enabled) target.coverage[i] = 1;
    if (!target.dither_pairs.empty()) target.dither_pairs[i] = 0;
    if (target.tags_enabled) target.layer_tags[i] = tag;
  }
}

bool present_native_cpu_road(Window& window, Window::Impl& w, const NativeCpuRoadCall& call) {
  if (!call.present || call.eye_raster != nullptr) return false;
  NativeRoad& road = w.native;
  const PresentationEffects& effects = call.effects;
  const render::Framebuffer& frame = call.frame;

  // The scene layer, at the recorded size rounded down to whole logical pixels.
  const uint32_t s = std::max<uint32_t>(call.scale, 1);
  // A recording 1283 pixels wide at scale 4 gives 320 logical pixels, which is 1280 physical ones.
  render::Framebuffer scene(call.commands.width / s, call.commands.height / s, s);
  scene.enable_layer_tags(true);
  std::optional<render::SurfaceBuffer> surfaces;
  if (effects.surfaces.buffer != nullptr) {
    surfaces.emplace();
    surfaces->resize(call.commands.width, call.commands.height);
  }
  fill_cpu_scene(road, call, scene, surfaces ? &*surfaces : nullptr);

  // The CPU layer over the background and the scene; the pixels it covered stay its own.
  render::Framebuffer copy = frame;
  // The restore writes into the copy only, because the untouched pixels of `frame` are needed
  // again after the compositing.
  if (effects.deferred_background != nullptr && effects.deferred_background->restore) {
    effects.deferred_background->restore(copy, effects.background_restore);
  }
  render::composite_transparent_layer(scene, copy, call.layer);
  // The size test keeps the loop inside `copy` if its pixel count no longer matches the frame's
  // coverage.
  if (frame.coverage_enabled && frame.coverage.size() == copy.pixels.size()) {
    const bool tags = !frame.layer_tags.empty() && copy.tags_enabled;
    for (size_t i = 0; i < frame.coverage.size(); ++i) {
      if (frame.coverage[i] == 0) continue;
      copy.pixels[i] = frame.pixels[i];
      if (tags) copy.layer_tags[i] = frame.layer_tags[i];
    }
  }

  PresentationEffects cpu_effects = effects;
  // Points at the local buffer, which has to live until the present below has returned.
  cpu_effects.surfaces.buffer = surfaces ? &*surfaces : nullptr;

  if (effects.late_layers != nullptr) {
    render::Framebuffer late(copy.logical_width(), copy.logical_height(), copy.scale);
    late.enable_layer_tags(true);
    // Coverage has to be switched on before the replay, since lay_late_pixels skips each pixel
    // without it.
    late.begin_write_coverage();
    effects.late_layers->replay(late, nullptr);
    lay_late_pixels(late, copy);
  }
  const NativeBackground* background = effects.deferred_background;
  if (background != nullptr && background->margin != 0 && !background->edge_fill &&
      background->fill_margins) {
    background->fill_margins(copy);
  }
  // Drawn after the margin fill, so the stars lie over it.
  if (effects.margin_stars != nullptr) {
    render::DustRenderer::draw_dust_frame(*effects.margin_stars, copy);
  }

  // The stars and the background are already in `copy`; their requests are cleared so that the
  // presentation does not apply them again.
  cpu_effects.margin_stars = nullptr;
  cpu_effects.deferred_background = nullptr;
  cpu_effects.background_restore = {};
  // An existing exclusion frame is replaced by the scene composed here; a request without one
  // keeps its null.
  if (cpu_effects.dim.exclusion != nullptr) cpu_effects.dim.exclusion = &scene;
  window.present(copy, call.palette, call.circle, cpu_effects, false);
  return true;
}

}  // namespace zorvane::app
