// How the GPU scene draws its model records: two model painters that alternate, so that a model
// is never painted into buffers it reads as its background, and the choice, per model, between
// drawing it over the frame drawn so far (fused into that frame's own buffers when it can take
// it) and drawing it on its own to be merged like any other layer. The choices are pure functions
// of the record, the frame so far and the batch, so they are tested without a device.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "diagnostics/environment.h"
#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/geometry/gpu_upload_info.h"
#include "render/gpu/scene/scene_batch_checks.h"
#include "render/scene/draw_records.h"
#include "render/scene/gpu_raster_output.h"

namespace zorvane::render {

// Test switches of the model road, read once per batch.
inline diagnostics::EnvironmentSwitch kSceneSeparateModelMotion{
    "ZORVANE_TEST_SEPARATE_MODEL_MOTION"};
inline diagnostics::EnvironmentSwitch kSceneSeparateWorldMerge{
    "ZORVANE_TEST_SEPARATE_WORLD_MODEL_MERGE"};
inline diagnostics::EnvironmentSwitch kSceneSeparateMerge{"ZORVANE_TEST_SEPARATE_SCENE_MERGE"};
inline diagnostics::EnvironmentSwitch kSceneInplaceSpansOff{"ZORVANE_TEST_DISABLE_INPLACE_SPANS"};
inline diagnostics::EnvironmentSwitch kSceneDuplicateModelUploads{
    "ZORVANE_TEST_DUPLICATE_MODEL_UPLOADS"};
// A ray-casting model whose painter produced no ray source is named on standard error.
inline diagnostics::EnvironmentSwitch kSceneRayTrace{"ZORVANE_TRACE_GPU_RAYS"};

// What every model of a batch is drawn with, fixed before the first record.
struct SceneModelPolicy {
  bool inplace_merge = true;  // no MSAA and no separate-merge switch
  bool separate_motion = false;
  bool separate_world_merge = false;
  bool inplace_spans_off = false;
  bool surfaces_needed = false;  // some model writes surfaces
  bool no_motion = true;         // no model has motion vectors or a previous pose
  bool rays = false;             // rays enabled and the batch has ray-casting models
  bool zero_jitter = true;
  bool msaa = false;
};

// The policy of a batch of `draws` (the switches read now).
SceneModelPolicy scene_model_policy(std::span<const GpuDrawRecord> draws,
                                    const GpuSceneMsaaSettings* msaa, std::array<float, 2> jitter,
                                    bool rays);

// How one model meets the frame drawn so far.
struct SceneModelRoad {
  bool over = false;   // drawn over the frame so far, without a merge
  bool fused = false;  // ... into the frame's own buffers
  bool tracked = false;
};

// `frame` is the batch output before the model (all zero before the first drawn record).
SceneModelRoad scene_model_road(const GpuModelDraw& draw, const GpuRasterOutput& frame,
                                const SceneModelPolicy& policy);

// The painter that draws a model not fused into the frame so far: `chosen`, unless its raster
// holds `frame`, then the other. Throws std::runtime_error "Model painter has no independent
// raster target" when both hold it.
uint32_t scene_model_painter(const std::array<GpuModel, 2>& painters, uint32_t chosen,
                             const GpuRasterOutput& frame);

// Field-by-field sum of upload records.
void add_scene_upload_info(GpuUploadInfo& total, const GpuUploadInfo& draw);

// The request the painter gets for `draw`: the pose copies, sizes, flags and prepared sources.
// `background` is the frame so far when the model is drawn over it, else null.
struct SceneModelCall {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUCommandBuffer* commands = nullptr;
  uint32_t width = 0;  // the frame, physical pixels
  uint32_t height = 0;
  std::array<float, 2> jitter{};
  uint32_t msaa_samples = 0;  // 0 without MSAA
};
struct SceneModelPoses {
  RenderPose pose;
  RenderPose previous;
};
SceneModelPoses scene_model_poses(const GpuModelDraw& draw, const SceneModelPolicy& policy);
GpuModelRequest scene_model_request(const GpuModelDraw& draw, const SceneModelCall& call,
                                    const SceneModelRoad& road, const SceneModelPoses& poses,
                                    const GpuRasterOutput* background);

}  // namespace zorvane::render
