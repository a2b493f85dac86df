// The background renderer of the GPU road. It offers BackgroundRenderer's three layer calls; for a
// framebuffer bound to a scene recording it appends the layer as a background record (drawn later
// by the GPU background pass, or by the recording's software replay), for any other framebuffer
// it draws the layer in software at once. Either way the same options apply to every draw.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/layers/background_renderer.h"
#include "render/scene/scene_recording.h"

namespace zorvane::render {

class RecordingBackgroundRenderer {
 public:
  explicit RecordingBackgroundRenderer(RowWorkers* workers = nullptr) : software(workers) {}

  // Layer 1: transparent black and mosaic clip off, the renderer's text outline. The last
  // argument is accepted for the callers' sake and not used.
  void draw_bg1(const simulation::TaviPpuState& state, Framebuffer& target, TilePriorityPass pass,
                int32_t origin_x, bool full_width, uint32_t margin, bool unused);
  // Layer 2 with the renderer's terrain, sky, floor and surface options and tunnel extensions on;
  // an empty `regions` takes the renderer's default regions.
  void draw_bg2(const simulation::TaviPpuState& state, int32_t layer_scroll_x,
                int32_t layer_scroll_y, Framebuffer& target, TilePriorityPass pass,
                int32_t origin_x, bool full_width, bool wrap_horizontally, uint32_t single_rows,
                std::span<const BackgroundUniqueRegion> regions);
  void draw_bg3(const simulation::TaviPpuState& state, Framebuffer& target, TilePriorityPass pass,
                int32_t origin_x, bool full_width);

  // Appends the layer to the recording bound to `target` (the second binding is tried first) and
  // returns true; false, with nothing done, when no binding with a recording holds `target`. A
  // recorded layer takes the recording's snapshot and tag (tag 2 for layer 2 with
  // `tag_background`), the renderer's surface rows and, for an empty region list, its regions.
  bool record(const Framebuffer& target, GpuBackgroundSettings settings);

  // A recording and the framebuffer it records; neither is owned. A null recording disables it.
  struct Binding {
    GpuSceneRecording* recording = nullptr;
    const Framebuffer* target = nullptr;
  };

  BackgroundRenderer software;  // draws the layers nobody records, with its row workers
  // Options of every draw.
  bool terrain_scatter = false;
  bool terrain_scatter_all = false;
  bool tag_background = false;  // layer 2 is tagged Background instead of the current tag
  bool text_outline = false;
  uint32_t sky_source_min = 0;
  bool floor_memory = false;
  std::array<uint32_t, 2> surface_rows{};
  std::span<const BackgroundUniqueRegion> regions{};  // layer 2's default regions; not owned
  std::array<Binding, 2> bindings{};

 private:
  GpuSceneRecording* recording_for(const Framebuffer& target) const;
};

}  // namespace zorvane::render
