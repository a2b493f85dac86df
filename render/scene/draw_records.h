// The draw records of a recorded frame. Wherever a piece of the frame has a dedicated GPU pass
// (a model, the ground grid, dust, particles, projected text, a background layer, an indexed
// overlay layer) the frame holds a typed record instead of pixels; everything else the software
// renderers drew is a raster record pointing at a batch of raster commands. The variant's
// alternative order is fixed: the GPU encoder and the stereo scene switch on the index.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "assets/shape.h"
#include "render/overlays/dust_renderer.h"
#include "render/overlays/particle_renderer.h"
#include "render/post/layer_composite.h"
#include "render/scene/background_settings.h"
#include "render/software/raster_commands.h"
#include "render/software/render_pose.h"
#include "render/text/scaled_text_renderer.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/math/fixed_point.h"
#include "timing/transform_interpolation.h"

namespace zorvane::render {

// Model sources prepared once per recording (by the stereo scene, so both eyes share them). The
// records only point at them.
struct PreparedBspSource;
struct PreparedProjectionSource;
struct GpuPreparedModelSource;
struct PreparedFacesSource;
struct PreparedRayTopology;

// Stereo parameters of the projected overlays in a mono recording; each eye overwrites them.
inline constexpr float kMonoEyeX = 0.0F;
inline constexpr float kMonoConvergence = 512.0F;

// Which object a model draw shows, so its motion can be followed from frame to frame.
struct GpuModelIdentity {
  uint16_t slot = 0;
  uint64_t generation = 0;  // the slot's allocation generation
  uint16_t model = 0;       // the key of the driver's world-model set
  uint32_t object_word = 0;
  uint8_t object_byte = 0;

  bool operator==(const GpuModelIdentity&) const = default;
};

struct GpuModelDraw {
  const assets::Shape* shape = nullptr;
  RenderPose pose{};
  RenderSettings settings{};  // its scale is the record's scale
  bool write_surfaces = false;
  std::optional<GpuModelIdentity> identity{};
  bool motion_vectors = false;  // recordings store false; the motion history sets it
  bool ray_caster = false;
  std::optional<RenderPose> previous_pose{};
  std::array<float, 2> jitter{};
  uint32_t reduced_width = 0;
  uint32_t reduced_height = 0;
  bool world_model = false;
  bool resident_rays = false;
  bool ray_cpu_lists = false;
  const PreparedBspSource* bsp_source = nullptr;
  const PreparedProjectionSource* projection_source = nullptr;
  const GpuPreparedModelSource* prepared_source = nullptr;
  const PreparedFacesSource* faces_source = nullptr;
  const PreparedRayTopology* ray_topology = nullptr;
  bool bounded_raster = false;
  // 1: projected by the frame's world camera, so the temporal roads can take its projection.
  uint8_t temporal_camera = 0;
};

struct GpuRasterDraw {
  const RasterCommands* commands = nullptr;  // a batch stored in the recording
  bool surfaces = true;
  bool gpu_bins = true;
  bool resized = false;  // retargeted: only the GPU can draw it
  bool prepared_bins = false;
};

struct GpuGridDraw {
  timing::RenderTransform transform{};
  simulation::MatrixQ15 camera{};
  uint32_t scale = 1;
  uint8_t colour = DustRenderer::kGridColour;
  float eye_x = kMonoEyeX;
  float convergence = kMonoConvergence;
  bool lines = false;                   // false: the lattice points
  std::array<int16_t, 2> line_start{};  // x, y where the line strip starts
  uint32_t reduced_width = 0;
  uint32_t reduced_height = 0;
};

struct GpuDustDraw {
  DustRenderer::DustFrame frame{};
  uint32_t scale = 1;
  float eye_x = kMonoEyeX;
  float convergence = kMonoConvergence;
  uint32_t reduced_width = 0;
  uint32_t reduced_height = 0;
};

struct GpuParticleDraw {
  ParticleRenderer::OwnerFrame frame{};
  uint32_t scale = 1;
  float eye_x = kMonoEyeX;
  float convergence = kMonoConvergence;
  uint32_t reduced_width = 0;
  uint32_t reduced_height = 0;
};

struct GpuTextDraw {
  ScaledTextRenderer::ProjectedFrame frame{};
  uint32_t scale = 1;
  float eye_x = kMonoEyeX;
  float convergence = kMonoConvergence;
  uint32_t reduced_width = 0;
  uint32_t reduced_height = 0;
};

// The reduced size of a background draw is its settings' logical width and height.
struct GpuBackgroundDraw {
  std::shared_ptr<const simulation::TaviPpuState> ppu{};  // shared by the frame's records
  GpuBackgroundSettings settings{};
  uint32_t scale = 1;
};

struct GpuIndexedLayerDraw {
  const RasterCommands* commands = nullptr;  // the layer's own list, stored in the recording
  LayerCompositeSettings placement{};
  uint32_t layer_scale = 1;   // the scale the layer was recorded at
  uint32_t target_scale = 1;  // the scale of the frame it is composed onto
  uint32_t frame_width = 0;   // the recording's size when the layer was appended
  uint32_t frame_height = 0;
};

using GpuDrawRecord =
    std::variant<GpuModelDraw, GpuRasterDraw, GpuGridDraw, GpuDustDraw, GpuParticleDraw,
                 GpuTextDraw, GpuBackgroundDraw, GpuIndexedLayerDraw>;

}  // namespace zorvane::render
