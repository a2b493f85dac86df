// One frame recorded for the GPU road: the painter-ordered list of draw records. The driver draws
// the frame with the software renderers into a framebuffer whose RasterCommands recorder collects
// their pixels, and appends a typed record wherever a GPU pass can draw the piece itself. Every
// typed append first cuts the commands gathered since the previous record into a stored batch and
// appends it as a raster record, so the list keeps the order the frame was drawn in. The GPU
// encoder draws the list; `replay` draws it back in software with the same renderers whenever a
// GPU stage fails or is switched off.
//
//   recording.reset(frame.width, frame.height);           // the recorder is empty, same size
//   ... software drawing into `frame` lands in `recorder` ...
//   recording.append_model(recorder, std::move(model));   // instead of drawing the model
//   recording.finish(recorder);
//   recording.replay(fallback, &surfaces);
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "render/scene/draw_records.h"
#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

// What a rejected append or flush throws: a std::runtime_error of its own kind, so that the driver
// can tell a failed recording call from the frame's other failures.
class SceneRecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GpuSceneRecording {
 public:
  // Destroys every record and every stored batch, then sets the frame size. Recorders and the
  // per-frame fields below are left alone.
  void reset(uint32_t width, uint32_t height);

  // Cuts the recorder's commands into a stored batch and appends a raster record for it (nothing
  // when the recorder is empty); the recorder is left empty at the frame size. Throws
  // SceneRecordingError "Invalid recorded scene raster dimensions" when the recording has no size
  // or the recorder's differs.
  void flush(RasterCommands& recorder);
  // The flush after the frame's last draw.
  void finish(RasterCommands& recorder) { flush(recorder); }

  // Each append checks its record first and throws SceneRecordingError before changing anything;
  // then it flushes the recorder and appends the record. Records that would draw nothing (no dust
  // points, no live particles of the owner, no glyphs, a layer without commands) are dropped
  // without a flush, so they never split a batch.
  void append_model(RasterCommands& recorder, GpuModelDraw draw);
  void append_grid(RasterCommands& recorder, GpuGridDraw draw);
  void append_dust(RasterCommands& recorder, GpuDustDraw draw);
  void append_particles(RasterCommands& recorder, GpuParticleDraw draw);
  void append_text(RasterCommands& recorder, GpuTextDraw draw);
  void append_background(RasterCommands& recorder, GpuBackgroundDraw draw);
  void append_indexed_layer(RasterCommands& recorder, RasterCommands layer,
                            const LayerCompositeSettings& placement, uint32_t layer_scale,
                            uint32_t target_scale);

  // Draws the list into `target` (cleared first, its recorder detached for good) and `surfaces`
  // when given. Throws std::runtime_error before touching either: "Recorded scene replay
  // dimensions differ" for another size, "Reduced GPU scene must fall back to its
  // original-resolution recording" for a retargeted list. The target's scale comes back as it was.
  void replay(Framebuffer& target, SurfaceBuffer* surfaces) const;

  // The largest number of particle entries and glyph bytes a record may carry.
  static constexpr size_t kMaxParticles = 300;
  static constexpr size_t kMaxGlyphBytes = 8192;
  // Record scales run from 1 to 10 and must divide the frame size.
  static constexpr uint32_t kMaxScale = 10;

  uint32_t width = 0;  // physical pixels
  uint32_t height = 0;
  // Records point into the batches, so a deque: growing at the back never moves an element.
  // Declared before `draws`, so the records go first when the recording is destroyed.
  std::deque<RasterCommands> batches;
  std::vector<GpuDrawRecord> draws;  // painter's order

  // Set by the driver for the frame and read by the recording background renderer: the recorder
  // attached to the frame being drawn, the frame's picture-unit snapshot shared by its background
  // records, and the tag layers 1 and 3 are recorded with.
  RasterCommands* raster = nullptr;
  std::shared_ptr<const simulation::TaviPpuState> ppu;
  uint8_t tag = kNoTag;

 private:
  void reserve_records();
  bool valid_scale(uint32_t scale) const;
};

// The draw list retargeted to a `width` x `height` output (the GPU road's reduced resolution), or
// nothing when a record cannot be: sizes outside 1-32767, a scale that does not divide the new
// size, a wabbling model, a raster batch or an indexed layer recorded at another size. The input
// list is never changed; the result can no longer be replayed in software.
std::optional<std::vector<GpuDrawRecord>> resize_scene_raster(std::span<const GpuDrawRecord> draws,
                                                              uint32_t width, uint32_t height);

}  // namespace zorvane::render
