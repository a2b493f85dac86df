// The shadow request's GPU road: the back ends tried in their order (hardware rays over resident
// or CPU casters, the Direct3D tracer, the portable compute pass in the window, the portable pass
// on a device of its own, the CPU), and the per-eye passes of stereo output. Every failure falls
// to the next back end; only the status text tells which one served.
#include <array>
#include <string>

#include "app/driver/scenery/scenery_diagnostics.h"
#include "app/driver/scenery/shadow_frame.h"
#include "diagnostics/trace.h"
#include "render/raylight/shadow_mask.h"

namespace zorvane::app {

bool hardware_rays_available(const ShadowSettings& s, const ShadowSwitches& switches,
                             const RayWindow& window) {
  if (!s.ray_tracing || s.renderer != simulation::RendererMode::kGpu || switches.disable_dxr) {
    return false;
  }
  // The Metal tracer counts only while the window draws with its native GPU path; the DXR tracer
  // has no such condition.
  return window.dxr_available() ||
         (window.native_gpu_enabled() && window.metal_hardware_ray_tracing_available());
}

std::string ShadowFrame::gpu_shadow_pass(const ShadowSettings& s, render::RowWorkers* workers,
                                         const ShadowRoadFrame& road) {
  // The caller has already turned away GPU frames without a window, so the pointer is not null
  // here.
  RayWindow& window = *road.window;
  const ShadowSwitches& switches = road.switches;
  // The GPU scene's own triangles stand for the casters while no software draw added any.
  const bool resident = road.scene_resident && road.recording != nullptr &&
                        road.resident_permitted && window.resident_caster_count() != 0;
  // With resident casters the CPU scene may stay empty at this point, so the test for no triangles
  // applies only to the other case.
  if (!resident) {
    collect_cpu_casters(recording_);
    if (scene_.triangles.empty()) return {};  // no casters: no shadows, the status stays
  }
  // The test captures and checks read the mask on the CPU, which hardware passes do not give.
  const bool cpu_copy = (switches.shadow_reference && (resident || !scene_.triangles.empty())) ||
                        switches.shadow_mask || switches.stereo_shadow_download;
  const bool hardware = hardware_rays_available(s, switches, window);
  const bool stereo = s.stereo_output != 0 && !road.mono_only;
  std::string status;
  // In this case both mono masks stay unset and the status stays empty, so that the one
  // stereo_eyes sets is not overwritten by the caller.
  if (stereo && hardware && resident && !cpu_copy) {
    stereo_shadows_ = true;  // the eyes' passes make the only masks
  } else {
    if (hardware && !cpu_copy) {
      if (!resident) scene_.build();
      gpu_mask_ = window.submit_shadows(scene_, camera_, light_, plane_, true, resident);
      // The window refused its own resident triangles, so the casters are gathered on the CPU and
      // hardware rays get a second try with those before a slower back end is asked.
      if (!gpu_mask_ && resident) {
        collect_cpu_casters(recording_);
        scene_.build();
        gpu_mask_ = window.submit_shadows(scene_, camera_, light_, plane_, true, false);
      }
      hardware_result_ = gpu_mask_;
    }
    // Reached when no resident hardware mask was made, or when a CPU copy is wanted and that
    // attempt was skipped. The passes below all read the CPU scene, so it has to be filled and
    // built first.
    if (!hardware_result_) {
      collect_cpu_casters(recording_);
      if (!scene_.built) scene_.build();
      if (hardware)
        has_mask_ = hardware_result_ =
            window.render_dxr_shadows(scene_, camera_, light_, plane_, mask_);
    }
    status =
        hardware_result_ ? hardware_status(window) : portable_or_cpu(window, workers, switches);
  }
  if (stereo) stereo_eyes(s, hardware, cpu_copy, workers, road);
  // Hardware results are already in CPU memory when a copy is wanted, so this serves the resident
  // compute mask; both flags are then set.
  if (gpu_mask_ && cpu_copy) has_mask_ = window.read_back_shadows(RaySlot::kMono, mask_);
  return status;
}

std::string ShadowFrame::portable_or_cpu(RayWindow& window, render::RowWorkers* workers,
                                         const ShadowSwitches& switches) {
  // The resident compute pass comes first as it needs no copy back, then the portable pass that
  // writes into mask_, and the CPU last. With the portable passes disabled the CPU is asked at
  // once.
  if (!scene_.built) scene_.build();
  if (!switches.disable_portable) {
    if (window.submit_shadows(scene_, camera_, light_, plane_, false, false)) {
      gpu_mask_ = true;
      return "GPU resident compute shadows";
    }
    if (window.render_portable_shadows(scene_, camera_, light_, plane_, mask_)) {
      has_mask_ = true;
      return window.portable_status();
    }
  }
  cpu_mask(simulation::RendererMode::kGpu, workers);
  // The portable status is appended to tell how the pass before the CPU ended.
  return "CPU shadows: " + window.portable_status();
}

std::string ShadowFrame::hardware_status(const RayWindow& window) const {
  // Without a resident mask the hardware result came from render_dxr_shadows, which reports its
  // own status.
  if (!gpu_mask_) return window.dxr_status();
  if (window.metal_hardware_ray_tracing_available()) {
    return window.shadow_gpu_geometry() ? "GPU-resident Metal hardware rays (GPU caster geometry)"
                                        : "GPU-resident Metal hardware rays";
  }
  return window.shadow_gpu_geometry() ? "GPU-resident hardware DXR shadows (GPU caster geometry)"
                                      : "GPU-resident hardware DXR shadows";
}

// Moving the world by -offset equals moving the eye by +offset while the ray origin stays put:
// with offset 8 a corner at x = 100 goes to 92. The work is done on a copy, because the other eye
// and the mono passes need scene_ unmoved.
void ShadowFrame::shift_scene(double offset) {
  eye_scene_.reset_for_frame(scene_.capture_colours);
  const auto moved = [offset](render::shadows::Vec3 p) {
    p.x -= offset;
    return p;
  };
  for (const render::shadows::Triangle& t : scene_.triangles) {
    render::shadows::Triangle copy = t;
    copy.a = moved(t.a);
    copy.b = moved(t.b);
    copy.c = moved(t.c);
    eye_scene_.add(copy);
  }
  eye_scene_.build();
  eye_plane_ = plane_;
  // Only the plane's point moves; a shift leaves its normal as it is.
  if (eye_plane_) eye_plane_->point = moved(eye_plane_->point);
}

void ShadowFrame::stereo_eyes(const ShadowSettings& s, bool hardware, bool cpu_copy,
                              render::RowWorkers* workers, const ShadowRoadFrame& road) {
  RayWindow& window = *road.window;
  const ShadowSwitches& switches = road.switches;
  // Half the separation, rounded to single precision as the stereo scene places its eyes.
  const auto half = static_cast<double>(window.stereo_separation() / 2.0F);
  // A convergence of 0 would divide by zero below, so 1 takes its place.
  const double convergence = s.stereo_convergence == 0 ? 1.0 : s.stereo_convergence;
  const double focal = camera_.focal_x;  // 256 x the ray scale
  for (uint32_t e = 0; e < 2; ++e) {
    Eye& eye = eyes_[e];
    const double offset = e == 0 ? -half : half;
    render::shadows::Camera camera = camera_;
    // The image centre moves against the shift of the scene, so that points at the convergence
    // depth fall on the same pixel for both eyes. With focal length 512, offset 8 and convergence
    // 1024 the centre moves by +4, and a point at depth 1024 moves by -8 * 512 / 1024 = -4.
    camera.center_x += focal * offset / convergence;
    if (hardware && !cpu_copy) {
      shift_scene(offset);
      // The last argument asks for the window's resident casters first; the retry below passes
      // false and uses the shifted CPU copy.
      eye.hardware =
          window.submit_stereo_shadows(e, eye_scene_, camera, light_, eye_plane_, true, true);
      if (!eye.hardware) {
        collect_cpu_casters(recording_);
        // The copy is made again because the collection may just have added triangles to scene_
        // that the first copy lacks.
        shift_scene(offset);
        eye.hardware =
            window.submit_stereo_shadows(e, eye_scene_, camera, light_, eye_plane_, true, false);
      }
      eye.resident = eye.hardware;
    }
    if (eye.hardware) continue;
    collect_cpu_casters(recording_);
    shift_scene(offset);
    // This pass writes the eye's mask to CPU memory, so the eye counts as hardware-made but not as
    // resident.
    if (hardware && window.render_dxr_shadows(eye_scene_, camera, light_, eye_plane_, eye.mask)) {
      eye.hardware = eye.has_mask = true;
      continue;
    }
    // Without the portable passes the CPU traces the eye, under the same guard as the mono mask.
    if (switches.disable_portable) {
      eye.has_mask = guard_.run(s.renderer, [&] {
        render::shadows::render_mask(eye_scene_, camera, light_, eye_plane_, eye.mask, workers,
                                     false, false, std::nullopt);
      });
      continue;
    }
    eye.resident =
        window.submit_stereo_shadows(e, eye_scene_, camera, light_, eye_plane_, false, false);
    // The download is a second pass into the eye's CPU buffer and leaves the resident mask in
    // place, so an eye can have both.
    if (switches.stereo_shadow_download) {
      eye.has_mask =
          window.render_portable_shadows(eye_scene_, camera, light_, eye_plane_, eye.mask);
    }
  }
  // When a mono pass ran as well, its status is the one reported and this part is skipped.
  if (stereo_shadows_) {
    // Hardware is named only if it served both eyes; one eye on a fallback gives the fallback text
    // for the pair.
    const bool both = eyes_[0].hardware && eyes_[1].hardware;
    const bool metal = window.metal_hardware_ray_tracing_available();
    const bool geometry =
        window.stereo_shadow_gpu_geometry(0) && window.stereo_shadow_gpu_geometry(1);
    std::string status = "Stereo shadow fallback (CPU/compute)";
    if (both && metal) {
      status = geometry ? "GPU-resident Metal hardware rays (stereo GPU casters)"
                        : "GPU-resident Metal hardware rays (stereo CPU casters)";
    } else if (both) {
      status = geometry ? "GPU-resident hardware DXR shadows (stereo GPU caster geometry)"
                        : "GPU-resident hardware DXR shadows (stereo CPU caster geometry)";
    }
    set_status(status);
  }
  if (switches.test_run && kTraceGpu.on()) {
    diagnostics::write_line(
        "stereo-shadow-resident: left=" + std::to_string(eyes_[0].resident ? 1 : 0) +
        " right=" + std::to_string(eyes_[1].resident ? 1 : 0));
  }
}

}  // namespace zorvane::app
