// Window::present_stereo: a frame whose stereo scene is resident shown as a stereoscopic pair.
// Each eye goes through present_native with its own copy of the frame's request, into textures
// of its own; the pair is then packed (stereo_pack.h) and presented. Any failure rolls the motion
// histories back and leaves the frame to the caller's mono road.
#include <SDL3/SDL.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/window/stereo_eye_effects.h"
#include "app/window/stereo_eye_fog.h"
#include "app/window/stereo_pack.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/shadows/scene.h"

namespace zorvane::app {
namespace {

// The frame-to-frame motion state of a stereo frame: kept when the pair is presented, rolled
// back otherwise so that the mono fall-back starts clean.
class StereoHistoryTransaction {
 public:
  explicit StereoHistoryTransaction(Window& window) : window_(window) {}
  // Runs on every way out of present_stereo that did not reach commit(), exceptions included.
  ~StereoHistoryTransaction() {
    if (!committed_) window_.roll_back_stereo_history();
  }
  StereoHistoryTransaction(const StereoHistoryTransaction&) = delete;
  StereoHistoryTransaction& operator=(const StereoHistoryTransaction&) = delete;
  void commit() { committed_ = true; }

 private:
  Window& window_;
  bool committed_ = false;
};

constexpr std::string_view stereo_fog_policy_name(StereoFogPolicy policy) {
  return policy == StereoFogPolicy::kDuplicated ? "duplicated" : "pair-shared";
}

}  // namespace

void Window::report_stereo_failure(std::string_view text, bool result) const {
  // Either GPU tracing or the result switch is enough to print. The SDL error is read at this
  // point, so call this before another SDL call can replace it.
  if (!diagnostics::kTraceGpu.on() && !result) return;
  diagnostics::write_line("stereo failure: " + std::string(text) + ": " + SDL_GetError());
}

// Empties the state instead of restoring a saved copy, so after a failed pair no motion history
// from earlier frames survives either.
void Window::roll_back_stereo_history() {
  NativeRoad& road = impl_->native;
  road.motion_history = {};
  road.scene_draws.clear();
  road.submission.temporal = false;
}

bool Window::stereo_scene_submitted() const {
  return impl_->native.submission.stereo && impl_->stereo.scene.frame_valid();
}

uint32_t Window::stereo_msaa_samples() const {
  return impl_->stereo.scene.msaa_samples();
}

bool Window::resolve_stereo_msaa_palette(std::span<const render::Rgba8> palette) {
  return impl_->stereo.scene.resolve_msaa_palette(palette);
}

void Window::clear_eye_presented() {
  impl_->native.eye_presented = {};
}

void report_stereo_presentation_count(const StereoRoad& road) {
  if (diagnostics::environment_switch("ZORVANE_TEST_STEREO_RESULT")) {
    diagnostics::write_line("stereo-presentation-count: " +
                            std::to_string(road.presentation_count));
  }
}

uint64_t Window::stereo_presentation_count() const {
  return impl_->stereo.presentation_count;
}

bool Window::present_stereo(
    const render::GpuSceneRecording& recording, const render::Framebuffer& frame,
    std::span<const render::Rgba8> palette, const simulation::CircleEffectState& circle,
    const PresentationEffects& effects, const render::RasterCommands& commands, uint32_t scale,
    const render::LayerCompositeSettings& layer, uint32_t mode, const StereoSwitches& switches) {
  Impl& w = *impl_;
  StereoRoad& stereo = w.stereo;
  StereoHistoryTransaction history(*this);
  const bool traced = diagnostics::kTraceGpu.on();
  // Gives every reported failure the same exit: the text is printed first, then `return fail(...)`
  // leaves the function and `history` rolls back.
  const auto fail = [&](std::string_view text) {
    report_stereo_failure(text, switches.result);
    return false;
  };
  const StereoFogPolicy policy =
      switches.duplicate_fog ? StereoFogPolicy::kDuplicated : StereoFogPolicy::kPairShared;
  // Computed once, before the loop, so that both eyes share one separation, convergence, focal
  // length and reticle depth.
  const StereoEyeValues values{
      .separation = w.settings.stereo_separation,
      .convergence = w.settings.stereo_convergence,
      .focal_length = stereo_focal_length(recording.draws),
      .reticle_depth =
          stereo_reticle_depth(w.settings.stereo_reticle_depth,
                               switches.reticle_depth ? switches.reticle_depth->c_str() : nullptr)};
  // This and `shared_fog` live outside the loop: both eyes are handed the same two objects, so
  // what the left eye's passes store there is still present for the right eye.
  StereoFixedLayers fixed_layers{};
  render::GpuVolumetricSceneOutput shared_fog{};
  // A flag left set by an earlier frame would make the loop below skip retain_stereo_eye for that
  // eye.
  clear_eye_presented();

  // Only the eye loop turns a std::exception into the mono fall-back. One thrown while packing or
  // presenting would leave this function, with the history still rolled back by the destructor.
  try {
    for (uint32_t eye = 0; eye < 2; ++eye) {
      render::GpuRasterOutput raster{};
      // Without a valid stereo scene `raster` stays default-constructed and is still passed to
      // present_native.
      if (stereo.scene.frame_valid()) {
        raster = (eye == 0 ? stereo.scene.left_eye() : stereo.scene.right_eye()).resident_output();
      }
      StereoEyeEffects eye_effects = stereo_eye_effects(effects, eye, values);
      // The shadows fail later than the projections: a bad projection fails before any eye.
      if (!eye_effects.failure.empty()) return fail(eye_effects.failure);

      // Declared outside the fog block because the fog pass gets its address: it has to exist
      // until present_native has finished with this eye's effects.
      std::optional<render::shadows::Scene> eye_fog_scene;
      if (effects.fog.scene != nullptr) {
        const StereoEyeFogFrame fog_frame{.device = effect_device(),
                                          .width = frame.width,
                                          .height = frame.height,
                                          .convergence = values.convergence,
                                          .policy = policy,
                                          .shared = &shared_fog,
                                          .eye_scene = &eye_fog_scene};
        if (!render_stereo_eye_fog(stereo.fogs[eye], eye, eye_effects.projection, fog_frame,
                                   eye_effects.effects)) {
          return fail("eye volumetric fog");
        }
        const auto flag = static_cast<int32_t>(policy);
        // Printed once both eyes' fog has succeeded, and again only when the policy differs from
        // the one last printed, so a steady run gives one line.
        if (eye == 1 && switches.result && flag != stereo.fog_policy_printed) {
          diagnostics::write_line("stereo-fog-scene-policy: " +
                                  std::string(stereo_fog_policy_name(policy)));
          stereo.fog_policy_printed = flag;
        }
      }

      if (!present_native(frame, palette, circle, eye_effects.effects, commands, scale, layer,
                          &raster, false, false, &fixed_layers)) {
        return fail("eye effects");
      }
      // A true result from present_native is not sufficient: the eye also needs a frame texture
      // and a native GPU road that is still enabled.
      if (w.frame_texture == nullptr || !native_gpu_enabled()) return fail("eye retention");
      // An eye whose flag is set is already in place; any other has to be retained now, before the
      // loop starts on the next eye or the pair is packed.
      if (w.native.eye_presented[eye]) {
        if (traced) diagnostics::write_line("stereo-eye: direct eye=" + std::to_string(eye));
      } else if (!retain_stereo_eye(eye)) {
        return fail("eye retention");
      }
      // Stops with exactly one eye finished, which exercises the rollback halfway through a pair.
      // The SDL error is set because the failure report prints it.
      if (eye == 0 && switches.fail_after_left) {
        SDL_SetError("ZORVANE_TEST_FAIL_STEREO_AFTER_LEFT");
        return fail("injected failure after left eye");
      }
    }
  } catch (const std::exception& error) {
    // An eye's presentation threw (a texture it could not make): the frame goes mono.
    SDL_SetError("%s", error.what());
    // The report prints SDL_GetError(), which is why the exception's text was stored there; the
    // "%s" keeps percent signs in that text from being read as a format.
    return fail("eye effects");
  }

  const StereoPackOutcome packed = pack_stereo_eyes(w, mode);
  // An empty failure text means a quiet return to the mono road, with no report.
  if (!packed.packed) return packed.failure.empty() ? false : fail(packed.failure);

  // Present the pair.
  if (!SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255) || !SDL_RenderClear(w.renderer) ||
      !SDL_RenderTexture(w.renderer, stereo.pack_texture, nullptr, nullptr)) {
    return false;
  }
  pace_present();
  // The earlier returns do not touch last_present_succeeded, so after them it still holds the
  // result of a previous presentation.
  w.last_present_succeeded = SDL_RenderPresent(w.renderer);
  if (!w.last_present_succeeded) return fail("display presentation");

  // Must stay after the successful SDL_RenderPresent: committing sooner would keep motion history
  // for a pair that was never shown.
  history.commit();
  // The old count is compared and then raised: the first pair compares 0 and leaves 1, the second
  // compares 1 and is not first. The result switch therefore prints one line, while tracing prints
  // one per pair.
  const bool first = stereo.presentation_count++ == 0;
  if (traced || (switches.result && first)) {
    diagnostics::write_line("stereo presented: " + std::to_string(stereo.pack_width) + "x" +
                            std::to_string(stereo.pack_height));
  }
  return true;
}

}  // namespace zorvane::app
