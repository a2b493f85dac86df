// One frame's draw list rendered for two eyes on the GPU, both results left resident for the
// window to pack or overlay. Two complete scenes, one per eye, draw lists derived from the mono
// list (stereo_scene_eye.h); the eyes share their CPU-prepared model sources and one upload of
// them (stereo_source_topologies.h, stereo_model_source_recording.h). Three ways to submit:
// split (each eye its own command buffer in turn, the default), joined (one command buffer and
// one fence) and parallel (the right eye encoded on a worker thread while this thread encodes
// the left); the last two only for tests, through ZORVANE_TEST_ switches.
//
//   stereo.render_resident(device, width, height, recording.draws, 16.0, 1024.0, nullptr,
//                          &recording.batches);
//   pack(stereo.left_eye().resident_output(), stereo.right_eye().resident_output());
//
// Public operations never throw; a failure answers false (or nothing) with the reason in both
// eyes' status texts, and the caller shows the frame in mono or replays it in software.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "render/gpu/geometry/gpu_upload_info.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/scene/draw_records.h"
#include "render/software/raster_commands.h"
#include "render/software/rgba8.h"

namespace zorvane::render {

class GpuStereoScene {
 public:
  // The worker thread of the parallel way (stereo_parallel.h).
  class Parallel;
  struct Impl;

  GpuStereoScene();
  // Releases as release_device, then drops the right eye, then the left.
  ~GpuStereoScene();
  GpuStereoScene(const GpuStereoScene&) = delete;
  GpuStereoScene& operator=(const GpuStereoScene&) = delete;

  // Encodes and submits both eyes; true when both hold a resident output of this frame.
  // `separation` is the distance between the eyes, `convergence` the distance both eyes see at
  // the same place. `msaa` goes to both eyes unchanged. `batches`, when given, are the
  // recording's stored raster batches, writable: the parallel way bins each shared batch there
  // once for both eyes (without them each eye bins its own copy).
  bool render_resident(void* device, uint32_t width, uint32_t height,
                       std::span<const GpuDrawRecord> draws, double separation, double convergence,
                       const GpuScene::MsaaSettings* msaa,
                       std::deque<RasterCommands>* batches = nullptr);
  // Records both eyes (left, right) on the caller's command buffer without submitting it;
  // nothing when either eye fails.
  std::optional<std::pair<GpuRasterOutput, GpuRasterOutput>> enqueue(
      void* device, void* command_buffer, uint32_t width, uint32_t height,
      std::span<const GpuDrawRecord> draws, double separation, double convergence,
      const GpuScene::MsaaSettings* msaa);

  // Both eyes' cost records, field by field.
  GpuScene::SubmissionCost submission_cost() const;
  // Both eyes' model upload totals plus the shared pool's uploads; the pool's storage replaces
  // the eyes' staging storage when there is a pool.
  GpuUploadInfo model_upload_info() const;
  // The MSAA sample count both eyes' outputs carry; 0 without a valid frame, without MSAA on an
  // eye, or when the eyes' counts differ.
  uint32_t msaa_samples() const;
  // Resolves both eyes' retained samples again with `palette` (the right one also when the left
  // fails); the frame stays valid only when both succeed.
  bool resolve_msaa_palette(std::span<const Rgba8> palette);
  // Waits for the left eye, then the right (always both); true when both waits succeeded.
  bool wait_for_completion();
  // Stops the worker, releases both eyes' GPU objects and the shared source pool.
  void release_device();

  // True from a successful render_resident until the next one, release_device or a failed
  // resolve_msaa_palette.
  bool frame_valid() const;
  GpuScene& left_eye();
  GpuScene& right_eye();
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
