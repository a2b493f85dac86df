/*
 * Composes the frame's world a second time without its HUD and turns it into a replacement for the
 * frame's composition, either upscaled by FSR1 or blended with reprojected history by TAA. Both
 * branches record on a command buffer of their own and return nothing on failure, which leaves the
 * caller's composition untouched. The TAA branch reads the camera, jitter and history key of the
 * last committed frame from TemporalWorldRoad and replaces them only after its own commands were
 * submitted. A failed TAA pass drops the history, so the next one starts afresh.
 */
#include "app/window/temporal_world_road.h"

#include <SDL3/SDL.h>

#include <string>

#include "app/window/temporal_world_choices.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// FSR1 sharpening: 0 sharpens most, 2 least.
constexpr float kTemporalFsr1Sharpness = 0.2F;

// Hands the upscaler a composition without a device, so its enqueue fails as a real one does.
bool temporal_fail_fsr1() {
  return diagnostics::environment_switch("ZORVANE_TEST_FAIL_FSR1");
}

std::optional<TemporalResult> temporal_fsr1(TemporalWorldRoad& road, const TemporalWorldFrame& in,
                                            const render::GpuCompositeOutput& world) {
  auto* const device = static_cast<SDL_GPUDevice*>(in.device);
  SDL_GPUCommandBuffer* const commands = SDL_AcquireGPUCommandBuffer(device);
  if (commands == nullptr) return std::nullopt;
  const render::GpuCompositeOutput source =
      temporal_fail_fsr1() ? render::GpuCompositeOutput{} : world;
  // Filled only when the world is to be kept; otherwise it stays null and so does kept_world in
  // the result.
  void* kept = nullptr;
  const render::GpuCompositeOutput result = road.fsr1.enqueue_composite(
      commands, source, in.composition, kTemporalFsr1Sharpness, in.keep_world ? &kept : nullptr);
  if (result.texture == nullptr) {
    // An acquired command buffer must be either submitted or cancelled. Nothing has been submitted
    // yet, so cancelling drops the recorded work whole.
    SDL_CancelGPUCommandBuffer(commands);
    road.fsr1_failure.report("fsr1: " + road.fsr1.status());
    return std::nullopt;
  }
  // Forgets the last failure, so that the same one is printed again if it returns after a success.
  road.fsr1_failure.clear();
  // Submitting uses up the command buffer even when it fails, so there is nothing left to cancel
  // on this path.
  if (!SDL_SubmitGPUCommandBuffer(commands)) return std::nullopt;
  if (in.traced) {
    diagnostics::write_line(
        "fsr1: scene=" + std::to_string(world.width) + "x" + std::to_string(world.height) +
        " output=" + std::to_string(result.width) + "x" + std::to_string(result.height));
  }
  return TemporalResult{
      .output = result, .world = world, .kept_world = static_cast<SDL_GPUTexture*>(kept)};
}

// Focal length x, y and optical centre x, y of the reference camera in world-output pixels.
std::array<float, 4> temporal_projection(const TemporalWorldFrame& in,
                                         const ReferenceCamera& camera,
                                         const render::GpuCompositeOutput& world) {
  // Scale turns logical pixels into frame pixels, and the ratios turn those into world-output
  // pixels. With scale 2, a frame 1024 wide and a world 512 wide, rx is 0.5 and a focal length of
  // 300 becomes 2 x 300 x 0.5 = 300. The axes have separate ratios because the two sizes need not
  // share an aspect.
  const double rx = static_cast<double>(world.width) / in.native.frame.width;
  const double ry = static_cast<double>(world.height) / in.native.frame.height;
  const double s = in.native.scale;
  return {static_cast<float>(s * camera.focal_length * rx),
          static_cast<float>(s * camera.focal_length * ry),
          static_cast<float>(s * (in.native.layer.offset_x + camera.vanish_x) * rx),
          static_cast<float>(s * (in.native.layer.offset_y + camera.vanish_y) * ry)};
}

std::optional<TemporalResult> temporal_taa(TemporalWorldRoad& road, const TemporalWorldFrame& in,
                                           const ReferenceCamera& camera,
                                           const render::GpuCompositeOutput& world) {
  auto* const device = static_cast<SDL_GPUDevice*>(in.device);
  SDL_GPUCommandBuffer* const commands = SDL_AcquireGPUCommandBuffer(device);
  if (commands == nullptr) return std::nullopt;
  // The default previous_z of 0, 0, 1, 0 passes depth through unchanged; it holds when there is no
  // earlier camera to map to.
  render::GpuTemporalAaSettings settings{
      .width = world.width,
      .height = world.height,
      .history_key = in.history_key,
      .history_weight = taa_history_weight(in.anti_aliasing_quality),
      .projection = temporal_projection(in, camera, world),
      .previous_z = {0, 0, 1, 0},
      .jitter = {in.physical_jitter[0], in.physical_jitter[1], road.previous_jitter[0],
                 road.previous_jitter[1]}};
  // A new history (a camera cut, a reset) starts without the old one.
  if (road.history_committed && in.history_key != road.committed_history_key) {
    // This also clears previous_camera_valid, so the mapping below is skipped and previous_z keeps
    // its default.
    road.discard_history();
    if (in.traced) diagnostics::write_line("taa: history discarded (new history)");
  }
  if (road.previous_camera_valid) {
    const render::TemporalCameraMapping mapping =
        render::temporal_camera_mapping(in.native.effects.temporal_camera, road.previous_camera);
    if (mapping.valid) {
      // These four elements take the places of the default 0, 0, 1, 0, so the third one is the
      // factor on depth itself.
      settings.previous_z = {mapping.values[2], mapping.values[6], mapping.values[10],
                             mapping.values[14]};
    } else {
      road.discard_history();
      if (in.traced) diagnostics::write_line("taa: history discarded (camera mapping)");
    }
  }
  void* const resolved = road.taa.enqueue(device, commands, world.texture, world.geometry_depth,
                                          world.motion, world.pixels, settings);
  // The HUD comes from the frame's composition and goes over the resolved world. A failed resolve
  // leaves restored null, so both failures take the same exit below.
  void* const restored = resolved == nullptr ? nullptr
                                             : road.hud_restore.restore_hud(
                                                   device, commands, in.composition.texture,
                                                   resolved, in.composition.pixels, world.width,
                                                   world.height, true, true, false);
  // Stays false when no alignment was asked for, and the result then reports its surfaces as not
  // aligned.
  bool aligned = false;
  if (restored != nullptr && in.align_surfaces) {
    render::GpuCompositeOutput target{};
    aligned = road.taa_surfaces.enqueue(commands, world, in.composition.pixels, in.physical_jitter,
                                        target, {0, 0});
  }
  // Alignment that was asked for is all or nothing: a resolved picture without matching lighting
  // is given up together with its history.
  if (restored == nullptr || (in.align_surfaces && !aligned)) {
    SDL_CancelGPUCommandBuffer(commands);
    road.discard_history();
    if (in.traced) {
      diagnostics::write_line("taa: " + road.taa.status() + " / " + road.hud_restore.status() +
                              " / " + road.taa_surfaces.status());
    }
    return std::nullopt;
  }
  if (aligned && in.traced) diagnostics::write_line("taa-surfaces: aligned lighting/depth");
  if (!SDL_SubmitGPUCommandBuffer(commands)) {
    road.discard_history();
    return std::nullopt;
  }
  // Committed only after the submission succeeded, so that the history never stands for work the
  // GPU was not given. The camera, jitter and key below must change together with it, since the
  // next frame reprojects with all of them.
  road.taa.commit();
  road.previous_camera = in.native.effects.temporal_camera;
  road.previous_camera_valid = true;
  road.previous_jitter = in.physical_jitter;
  road.committed_history_key = in.history_key;
  road.history_committed = true;
  if (in.traced) {
    diagnostics::write_line("taa: resolved " + std::to_string(world.width) + "x" +
                            std::to_string(world.height));
  }
  // Everything but the texture is taken over from the frame's composition, so its other fields
  // still describe the frame.
  render::GpuCompositeOutput output = in.composition;
  output.texture = static_cast<SDL_GPUTexture*>(restored);
  return TemporalResult{
      .output = output,
      .taa = true,
      .surfaces_aligned = aligned,
      .world = world,
      .kept_world = in.keep_world ? static_cast<SDL_GPUTexture*>(resolved) : nullptr};
}

}  // namespace

// The key and the jitter keep their old values: the key is compared only while history_committed
// is set, and the next committed frame overwrites both.
void TemporalWorldRoad::discard_history() {
  taa.discard();
  previous_camera_valid = false;
  history_committed = false;
}

void TemporalWorldRoad::release() {
  fsr1.release_device();
  taa.release_device();
  hud_restore.release_device();
  taa_surfaces.release_device();
  world_composite.release_device();
  // The flags have to fall with the GPU objects, or the next frame would reproject from a history
  // that has been released.
  previous_camera_valid = false;
  history_committed = false;
  previous_jitter = {};
}

WorldLayer temporal_world_layer(const render::Framebuffer& world,
                                const render::Framebuffer& frame) {
  // The mask starts at 0 for each pixel of the world, so an early return below means that nothing
  // was merged.
  WorldLayer layer{.frame = world, .mask = std::vector<uint8_t>(world.pixels.size(), 0)};
  // The copy would otherwise share the recorder of the source frame.
  layer.frame.recorder = nullptr;
  if (frame.pixels.size() != world.pixels.size() || !frame.coverage_enabled) return layer;
  const bool frame_tags = frame.tags_enabled && !frame.layer_tags.empty();
  const bool world_tags = layer.frame.tags_enabled && !layer.frame.layer_tags.empty();
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    if (frame.coverage[i] == 0) continue;
    // Without tags the HUD cannot be told apart, so each covered pixel is merged. With tags, a
    // covered pixel of tag 1 is skipped and the world's own pixel shows through with mask 0.
    const uint8_t tag = frame_tags ? frame.layer_tags[i] : render::kNoTag;
    if (frame_tags && tag == 1) continue;  // HUD
    layer.frame.pixels[i] = frame.pixels[i];
    if (world_tags && frame_tags) layer.frame.layer_tags[i] = tag;
    layer.mask[i] = 1;
  }
  return layer;
}

std::optional<TemporalResult> resolve_temporal_world(TemporalWorldRoad& road,
                                                     const TemporalWorldFrame& in) {
  // Checked before the copy and merge of whole frames. The camera test binds FSR1 too, although
  // only TAA uses the camera's values: a frame without a world-camera model ends here on either
  // road.
  const ReferenceCamera camera = reference_camera(in.draws);
  if (!camera.present || !camera.consistent || in.native.effects.native_world_frame == nullptr) {
    return std::nullopt;
  }
  const WorldLayer world_layer =
      temporal_world_layer(*in.native.effects.native_world_frame, in.native.frame);
  std::array<uint32_t, 4> region{};
  // Only the width decides; with a width of 0 the region stays all zero. Otherwise it holds the
  // upscale size followed by the temporal size.
  if (in.upscale_region[0] != 0) {
    region = {in.upscale_region[0], in.upscale_region[1], in.temporal_size[0], in.temporal_size[1]};
  }
  if (!road.world_composite.compose(in.native.raster, in.native.scale, world_layer.frame,
                                    world_layer.mask, in.native.layer, in.native.palette,
                                    in.native.late, in.native.background, {}, true, region,
                                    in.physical_jitter)) {
    return std::nullopt;
  }
  const render::GpuCompositeOutput world = road.world_composite.output();
  return in.fsr1 ? temporal_fsr1(road, in, world) : temporal_taa(road, in, camera, world);
}

}  // namespace zorvane::app
