// The particles of one owner object, drawn at the owner's pose and interpolated between the
// last two logic ticks: a 2 x 2 block each, or a line from the previous position for streaks.
// A frame can be captured for the GPU scene recording and drawn later. Output is tagged Model.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/render_pose.h"
#include "simulation/objects/particle_system.h"

namespace zorvane::render {

class ParticleRenderer {
 public:
  static constexpr uint8_t kStreak = 0x04;  // flags bit 2

  struct OwnerFrame {
    std::vector<simulation::ParticleState> particles;  // the owner's live ones, in slot order
    uint16_t owner = 0;
    RenderPose pose{};  // position x, y, z and clip_columns are read
    double alpha = 0;   // interpolation fraction
    uint8_t colour_base = 0;
  };

  static OwnerFrame prepare_owner(const simulation::ParticleSystem& system, uint16_t owner,
                                  const RenderPose& pose, double alpha, uint8_t colour_base);
  static void draw_frame(const OwnerFrame& frame, Framebuffer& target);
  static void draw_owner(const simulation::ParticleSystem& system, uint16_t owner,
                         const RenderPose& pose, double alpha, Framebuffer& target,
                         uint8_t colour_base);
  // The particles with non-zero life that belong to `owner`, in order.
  static void draw_particles(std::span<const simulation::ParticleState> particles, uint16_t owner,
                             const RenderPose& pose, double alpha, Framebuffer& target,
                             uint8_t colour_base);
};

}  // namespace zorvane::render
