/*
 * Builds the RGBA picture of one finished frame on the CPU: run() expands the palette indices into
 * planes.rgba, then lets one stage after another change that buffer in place, so each works on
 * what the earlier ones left. When a camera response can be drawn, run() first calls itself
 * through present_world_frame() to draw the world alone, keeps that picture in world_image_,
 * presents the full frame over the same planes, and merge_camera_response() joins the two. Both
 * passes share the scratch buffers but not the temporal histories, which are swapped in and out
 * around the world pass.
 */
#include "app/window/software_presentation.h"

#include <utility>

#include "app/window/console_colour_effects.h"
#include "app/window/cpu_anti_aliasing.h"
#include "app/window/enhanced_lighting.h"
#include "app/window/environment_stage.h"
#include "diagnostics/trace.h"
#include "render/glow/chromatic_aberration.h"
#include "render/glow/hdr_look.h"
#include "render/post/rgba_expansion.h"
#include "render/presentation/camera_warp.h"
#include "render/raylight/software_reflections.h"

namespace zorvane::app {
namespace {

using render::Framebuffer;

// Read once per process: every pixel the 2D filter changes turns magenta.
diagnostics::EnvironmentSwitch kTwoDFilterDebug{"ZORVANE_2D_FILTER_DEBUG"};

bool any_overlay_layer(const PresentationEffects& effects) {
  return effects.overlay_layers[0].frame != nullptr || effects.overlay_layers[1].frame != nullptr;
}

void draw_menu_text_stage(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                          const PresentationEffects& effects, PresentationPlanes planes,
                          bool bloom_active) {
  const MenuTextOverlay& text = effects.menu_text;
  if (text.frame == nullptr) return;
  // Both bloom planes were copied before the text is drawn, so with bloom on they are handed over
  // along with rgba. Without bloom they were not filled for this frame, and the span stays empty.
  std::span<std::vector<uint8_t>> bloom_planes;
  if (bloom_active) bloom_planes = planes.bloom;
  draw_menu_text(frame, rgba, *text.frame, text.band_x0, text.band_x1, text.fade, bloom_planes);
}

}  // namespace

void SoftwarePresentation::reset_temporal_states() {
  temporal_ = {};
  world_temporal_ = {};
}

PresentationOutcome SoftwarePresentation::run(const Framebuffer& frame,
                                              std::span<const render::Rgba8> palette,
                                              const simulation::CircleEffectState& circle,
                                              const PresentationEffects& request,
                                              const PresentationContext& context,
                                              PresentationPlanes planes, bool nested) {
  const PresentationSettings& settings = context.settings;
  render::RowWorkers& workers = context.workers;
  std::vector<uint8_t>& rgba = planes.rgba;

  // This must come before the expansion below, because the world pass writes into the same planes
  // and the full frame then overwrites them.
  const bool world = !nested && present_world_frame(palette, circle, request, context, planes);
  // A world pass that is skipped drops its histories, so a later one does not blend with an old
  // picture. The nested run must not get here: during it world_temporal_ holds the main frame's
  // histories, which would be lost.
  if (!nested && !world) world_temporal_ = {};

  PresentationEffects effects = request;
  for (size_t k = 0; k < effects.isolated_recordings.size(); ++k) {
    const render::GpuSceneRecording* recording = effects.isolated_recordings[k];
    if (recording == nullptr) continue;
    const uint32_t s = std::max<uint32_t>(frame.scale, 1);
    Framebuffer& layer = isolated_frames_[k];
    // The recording's size is in scaled pixels while the constructor takes the unscaled size: 1280
    // by 960 at scale 2 makes Framebuffer(640, 480, 2). An unchanged size keeps last frame's
    // buffer.
    if (layer.width != recording->width || layer.height != recording->height || layer.scale != s) {
      layer = Framebuffer(recording->width / s, recording->height / s, s);
    }
    recording->replay(layer, nullptr);
    // The pointer goes into the local copy of the request, and isolated_frames_ outlives it. From
    // here on the recording is composed like a layer the caller supplied.
    effects.overlay_layers[k].frame = &layer;
  }

  render::expand_rgba(frame, rgba, palette, workers);
  if (settings.two_d_filter != 0) {
    render::apply_two_d_filter(static_cast<render::TwoDFilter>(settings.two_d_filter), frame,
                               palette, rgba, filter_scratch_, workers, kTwoDFilterDebug.on());
  }

  const SurfaceSamples& surfaces = effects.surfaces;
  if (effects.reflection.scene != nullptr && surfaces.buffer != nullptr) {
    render::apply_software_reflections(*effects.reflection.scene, *surfaces.buffer, frame,
                                       effects.reflection.background, palette, rgba,
                                       effects.reflection.settings, &workers);
  }

  // Isolated layers are composed over the lit world and are never lit themselves.
  const bool lit_early = any_overlay_layer(effects) && settings.enhanced_lighting != 0;
  if (lit_early && surfaces.buffer != nullptr) {
    apply_rtx_lighting(frame, rgba, *surfaces.buffer, surfaces.dx, surfaces.dy,
                       settings.enhanced_lighting, workers);
  }
  for (const OverlayLayerEntry& layer : effects.overlay_layers) {
    compose_overlay_stage(frame, rgba, layer, palette, settings.two_d_filter, overlay_words_,
                          filter_scratch_, workers);
  }

  // The environment is drawn once, either here before the console colours or after the shadows, so
  // both places must test this same flag.
  const bool environment_early = environment_runs_early(circle_drawn(circle), effects);
  if (environment_early) apply_environment_stage(frame, rgba, effects, workers);

  apply_console_colour_stages(frame, rgba, circle, effects);

  // The counterpart of the early call: lit_early excludes one or the other, so lighting runs at
  // most once. Without overlay layers it works on the picture after the console colour stages.
  if (!lit_early && settings.enhanced_lighting != 0 && surfaces.buffer != nullptr) {
    apply_rtx_lighting(frame, rgba, *surfaces.buffer, surfaces.dx, surfaces.dy,
                       settings.enhanced_lighting, workers);
  }
  render::apply_hdr_effect(frame, rgba, effects.hdr, &workers);
  render::apply_chromatic_aberration(frame, rgba, aberration_scratch_, effects.chromatic_aberration,
                                     &workers);
  apply_shadow_mask(frame, rgba,
                    resolve_shadow_mask(effects, context.shadow_sources, gpu_shadow_mask_,
                                        shadow_fallback_warned_),
                    effects.shadow_geometry);

  // A late environment paints its sky over whatever the frame holds there, so the host's own
  // overlays (frame-rate digits, confirmation panel) come after it.
  if (!environment_early) apply_environment_stage(frame, rgba, effects, workers);
  draw_host_overlays(frame, rgba, effects);

  const bool bloom_active = settings.bloom_3d != 0 || settings.bloom_2d != 0;
  run_effects_and_temporal(frame, effects, context, planes, bloom_active);

  // Fog follows the temporal passes, so the trails, exposure and phosphor histories hold the
  // picture without it.
  if (effects.fog.scene != nullptr) {
    const bool fogged = apply_fog_stage(frame, rgba, effects.fog,
                                        build_hud_mask(frame, effects.fps_counter), workers);
    if (diagnostics::kTraceGpu.on()) {
      diagnostics::write_line(std::string("volumetric-fog: software=") + (fogged ? "1" : "0") +
                              " triangles=" + std::to_string(effects.fog.scene->triangles.size()));
    }
  }

  apply_band_wipe_stage(frame, rgba, effects);

  if (world) {
    const bool merged = merge_camera_response(frame, effects, context, rgba);
    if (diagnostics::kTraceGpu.on()) {
      diagnostics::write_line(std::string("camera-response: software world/HUD=") +
                              (merged ? "1" : "0"));
    }
    // Drawn after the merge, so the camera's turn does not move the text; the world image was made
    // without it.
    draw_menu_text_stage(frame, rgba, effects, planes, bloom_active);
    // The merged picture is complete in rgba, while the bloom planes still come from the unturned
    // frame, so neither extra layer is reported. A failed merge leaves rgba untouched, and the
    // full frame goes on as if no camera response had been asked for.
    if (merged) return {};
  } else {
    draw_menu_text_stage(frame, rgba, effects, planes, bloom_active);
    if (nested) return {.bloom_layer_active = bloom_active};
  }

  PresentationOutcome outcome{.bloom_layer_active = bloom_active};
  // Runs once rgba is final: it gets the copies from before and after bloom together with the
  // finished picture, so that the stages after bloom are taken into account.
  if (bloom_active) render::split_bloom_layer(planes.bloom[0], planes.bloom[1], rgba, &workers);
  if (settings.model_layer != 0) {
    // The model layer is taken from the picture before bloom.
    if (bloom_active) std::swap(rgba, planes.bloom[0]);
    outcome.model_layer_presented =
        build_model_layer(frame, rgba, surfaces, planes.model_layer, &workers);
    // The swap exchanges buffers without copying pixels; this second one puts the finished picture
    // back into rgba and the frame before bloom back into its plane.
    if (bloom_active) std::swap(rgba, planes.bloom[0]);
  }
  return outcome;
}

bool SoftwarePresentation::present_world_frame(std::span<const render::Rgba8> palette,
                                               const simulation::CircleEffectState& circle,
                                               const PresentationEffects& effects,
                                               const PresentationContext& context,
                                               PresentationPlanes planes) {
  if (!effects.camera_response_active || effects.world_frame == nullptr ||
      !context.software_renderer || any_overlay_layer(effects) || effects.confirmation != nullptr ||
      effects.window_wipe.state.active) {
    return false;
  }
  // The frame-rate digits and the menu text are taken out of the world's request, since anything
  // drawn here would turn with the camera. The full frame supplies them.
  PresentationEffects world = effects;
  world.camera_response_active = false;
  world.world_frame = nullptr;
  world.fps_counter = {};
  world.menu_text = {};
  // run() works on temporal_ only, so the world's histories take its place for the nested call.
  // Every way out must swap back, the throwing one included, or the two sets would stay exchanged.
  std::swap(temporal_, world_temporal_);
  try {
    run(*effects.world_frame, palette, circle, world, context, planes, true);
  } catch (...) {
    std::swap(temporal_, world_temporal_);
    throw;
  }
  std::swap(temporal_, world_temporal_);
  world_image_.assign(planes.rgba.begin(), planes.rgba.end());
  return true;
}

void SoftwarePresentation::run_effects_and_temporal(const Framebuffer& frame,
                                                    const PresentationEffects& effects,
                                                    const PresentationContext& context,
                                                    PresentationPlanes planes, bool bloom_active) {
  const PresentationSettings& settings = context.settings;
  render::RowWorkers& workers = context.workers;
  std::vector<uint8_t>& rgba = planes.rgba;

  apply_cpu_effects_group(frame, rgba, settings, effects, effect_scratch_, workers);

  // Plane 0 keeps the picture before bloom and plane 1 the one after it. Anti-aliasing and what
  // follows change rgba alone, so run() has to split the layer again at the end.
  if (bloom_active) {
    planes.bloom[0].assign(rgba.begin(), rgba.end());
    bloom_.apply(settings.bloom_3d, settings.bloom_2d, frame, rgba, &workers);
    planes.bloom[1].assign(rgba.begin(), rgba.end());
  }

  apply_fxaa(frame, rgba, settings.anti_aliasing_type, settings.anti_aliasing_quality,
             aa_reference_, aa_luma_, workers);

  const TrailsRequest trails = trails_request(settings);
  // A pass that is switched off is still called while it holds a history, so that it sees the
  // change; with no history it is skipped. Exposure and phosphor below follow the same rule.
  if (trails.mode != render::PersistenceMode::kOff || temporal_.trails.valid()) {
    temporal_.trails.apply(frame, rgba, trails.mode, true, false, settings.frame_time,
                           settings.frame_sequence, trails.strength, 2, &workers);
  }
  // Index 0 is mono, 1 and 2 are the eyes, and a larger value is held at 2 to stay inside the
  // arrays. The trails have a single history for all of them.
  const size_t eye = std::min<uint32_t>(effects.stereo_eye, 2);
  render::AdaptiveExposure& exposure = temporal_.exposure[eye];
  if (settings.exposure_level != 0 || exposure.valid()) {
    exposure.apply(frame, rgba, settings.exposure_level, settings.frame_time,
                   settings.frame_sequence, settings.game_paused, &workers);
  }
  render::FramePersistence& phosphor = temporal_.phosphor[eye];
  if (settings.persistence_level != 0 || phosphor.valid()) {
    phosphor.apply(frame, rgba,
                   settings.persistence_level != 0 ? render::PersistenceMode::kPhosphor
                                                   : render::PersistenceMode::kOff,
                   true, true, settings.frame_time, settings.frame_sequence, 100,
                   settings.persistence_level, &workers);
  }
}

bool SoftwarePresentation::merge_camera_response(const Framebuffer& frame,
                                                 const PresentationEffects& effects,
                                                 const PresentationContext& context,
                                                 std::vector<uint8_t>& rgba) {
  const std::vector<uint8_t> hud = build_hud_mask(frame, effects.fps_counter);
  // The size test rejects a world frame whose dimensions differ from this frame's, since the HUD
  // copy below uses one index for both pictures.
  if (hud.empty() || world_image_.size() != rgba.size()) return false;
  // The focal length grows with the frame's scale: scale 3 gives 768, and scale 0 counts as 1.
  const double focal = 256.0 * std::max<uint32_t>(frame.scale, 1);
  if (!render::apply_camera_response(world_image_, merged_, frame.width, frame.height, focal, focal,
                                     effects.camera_pose, &context.workers)) {
    return false;
  }
  for (size_t i = 0; i < hud.size(); ++i) {
    // The mask has one byte per pixel and the pictures four, so mask entry 10 copies bytes 40 to
    // 43.
    if (hud[i] != 0) std::copy_n(rgba.begin() + i * 4, 4, merged_.begin() + i * 4);
  }
  // The old rgba buffer becomes merged_, ready for reuse by the next merge.
  std::swap(rgba, merged_);
  return true;
}

}  // namespace zorvane::app
