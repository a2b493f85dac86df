/*
 * Builds the painter-ordered draw list. Pixels gathered by the recorder are moved into a stored
 * batch before each typed record, so earlier software drawing stays beneath it. Raster and
 * indexed-layer records hold plain pointers into the batches, which therefore have to live as long
 * as the records. Each append validates, drops empty work, reserves room, flushes and only then
 * adds its record; a new append should keep that order.
 */
#include "render/scene/scene_recording.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zorvane::render {

void GpuSceneRecording::reset(uint32_t new_width, uint32_t new_height) {
  draws.clear();  // records first: they point into the batches
  batches.clear();
  width = new_width;
  height = new_height;
}

// Room for a raster record and a typed record, taken before anything moves: an append that runs
// out of memory then fails with the recording and the recorder as they were.
void GpuSceneRecording::reserve_records() {
  const size_t needed = draws.size() + 2;
  // Doubling keeps a long run of appends from reallocating each time: 10 full records need room
  // for 12 but get 20. An empty list gets 2.
  if (draws.capacity() < needed) draws.reserve(std::max(needed, 2 * draws.size()));
}

bool GpuSceneRecording::valid_scale(uint32_t scale) const {
  // The lower bound comes first so that the remainders never divide by zero. For a 256 x 224 frame
  // scale 2 passes, while 3 fails because 256 leaves 1. A frame of size zero passes here and is
  // caught by flush.
  return scale >= 1 && scale <= kMaxScale && width % scale == 0 && height % scale == 0;
}

void GpuSceneRecording::flush(RasterCommands& recorder) {
  // The sizes are checked before the empty test, so a mismatched recorder throws even when it has
  // nothing to cut.
  if (width == 0 || height == 0 || recorder.width != width || recorder.height != height) {
    throw SceneRecordingError("Invalid recorded scene raster dimensions");
  }
  if (recorder.commands.empty()) return;
  // Needed for direct calls such as finish; inside an append the room is already there and this
  // does nothing.
  reserve_records();
  const RasterCommands& batch = batches.emplace_back(std::move(recorder));
  // A moved-from list is only promised to be valid; start the next batch from a clean one.
  recorder = RasterCommands(width, height);
  draws.emplace_back(GpuRasterDraw{.commands = &batch});
}

void GpuSceneRecording::append_model(RasterCommands& recorder, GpuModelDraw draw) {
  if (draw.shape == nullptr || !valid_scale(draw.settings.scale)) {
    throw SceneRecordingError("Invalid recorded scene model");
  }
  reserve_records();
  flush(recorder);
  draws.emplace_back(std::move(draw));
}

void GpuSceneRecording::append_grid(RasterCommands& recorder, GpuGridDraw draw) {
  if (!valid_scale(draw.scale)) throw SceneRecordingError("Invalid recorded grid scale");
  reserve_records();
  flush(recorder);
  draws.emplace_back(std::move(draw));
}

void GpuSceneRecording::append_dust(RasterCommands& recorder, GpuDustDraw draw) {
  if (!valid_scale(draw.scale) || draw.frame.points.size() > DustRenderer::kMaxDustPoints) {
    throw SceneRecordingError("Invalid recorded dust");
  }
  // Tested after the limits and before the flush: an invalid scale still throws for an empty list,
  // while a valid empty one leaves the recorder's commands together.
  if (draw.frame.points.empty()) return;
  reserve_records();
  flush(recorder);
  draws.emplace_back(std::move(draw));
}

void GpuSceneRecording::append_particles(RasterCommands& recorder, GpuParticleDraw draw) {
  // The limit is the GPU pass's, so it counts the list as handed in, dead entries included.
  if (!valid_scale(draw.scale) || draw.frame.particles.size() > kMaxParticles) {
    throw SceneRecordingError("Invalid recorded particles");
  }
  auto& particles = draw.frame.particles;
  const uint16_t owner = draw.frame.owner;
  // The record was passed by value, so filtering changes only its own list. For owner 3, entries
  // with life 0 and owner 3, life 5 and owner 2, and life 9 and owner 3 leave just the last.
  std::erase_if(particles, [owner](const simulation::ParticleState& p) {
    return p.life == 0 || p.owner != owner;
  });
  if (particles.empty()) return;
  reserve_records();
  flush(recorder);
  draws.emplace_back(std::move(draw));
}

void GpuSceneRecording::append_text(RasterCommands& recorder, GpuTextDraw draw) {
  // The element inside sizeof is not evaluated, so an empty cell list is no problem here.
  const size_t glyph_bytes = draw.frame.cells.size() * sizeof(draw.frame.cells[0]);
  if (!valid_scale(draw.scale) || glyph_bytes > kMaxGlyphBytes) {
    throw SceneRecordingError("Invalid recorded text");
  }
  if (draw.frame.cells.empty()) return;
  reserve_records();
  flush(recorder);
  draws.emplace_back(std::move(draw));
}

void GpuSceneRecording::append_background(RasterCommands& recorder, GpuBackgroundDraw draw) {
  if (draw.ppu == nullptr || !valid_scale(draw.scale) || draw.settings.mode < 1 ||
      draw.settings.mode > 3) {
    throw SceneRecordingError("Invalid recorded background");
  }
  reserve_records();
  flush(recorder);
  draws.emplace_back(std::move(draw));
}

void GpuSceneRecording::append_indexed_layer(RasterCommands& recorder, RasterCommands layer,
                                             const LayerCompositeSettings& placement,
                                             uint32_t layer_scale, uint32_t target_scale) {
  // Only the range is checked, because the layer may have a size of its own; divisibility by the
  // scales is not tested.
  const auto in_range = [](uint32_t scale) { return scale >= 1 && scale <= kMaxScale; };
  if (!in_range(layer_scale) || !in_range(target_scale)) {
    throw SceneRecordingError("Invalid indexed layer scales");
  }
  if (layer.commands.empty()) return;
  reserve_records();
  flush(recorder);
  // Stored after the recorder's batch. Growing the deque at its back leaves the pointer in the
  // raster record just appended valid.
  const RasterCommands& stored = batches.emplace_back(std::move(layer));
  draws.emplace_back(GpuIndexedLayerDraw{.commands = &stored,
                                         .placement = placement,
                                         .layer_scale = layer_scale,
                                         .target_scale = target_scale,
                                         .frame_width = width,
                                         .frame_height = height});
}

}  // namespace zorvane::render
