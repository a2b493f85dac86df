/*
 * Draws the live particles of one owner by blending their last two tick positions, adding the
 * pose's position and projecting the result in perspective. Direct drawing and replay of a
 * captured frame both end in draw_particles, which repeats the owner and life test, so the two
 * follow the same rules. No state is kept between calls, and the pose is only added, never used to
 * rotate.
 */
#include "render/overlays/particle_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "simulation/math/fixed_point.h"

namespace zorvane::render {

namespace {

// The projection scales by 256 / z, so at this depth one unit covers one pixel and farther
// particles only shrink. The limit also keeps the division away from zero.
constexpr double kParticleNearestDepth = 256.0;

struct ScreenPixel {
  int64_t x = 0;
  int64_t y = 0;
};

// One axis between two ticks: the move is the 16-bit wrapped difference, so a particle that
// crosses the world's edge moves a few units, not across the whole world.
double interpolate(int16_t previous, int16_t current, double a) {
  // From 32760 to -32766 the wrapped move is 10, so halfway gives 32765. The result is not wrapped
  // again and may pass 32767.
  return previous + simulation::subtract16(current, previous) * a;
}

// The pixel of a particle-space point, or nothing when it is too near or off the frame (with a
// pixel of margin on the right and bottom for the 2 x 2 block).
std::optional<ScreenPixel> project(double x, double y, double z, const Framebuffer& target) {
  // Written as a negation so that a NaN depth is rejected too.
  if (!(z >= kParticleNearestDepth)) return std::nullopt;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return std::nullopt;
  const int64_t width = target.logical_width(), height = target.logical_height();
  // Clamped far outside any frame so that the conversion cannot overflow.
  const auto screen = [](double v) {
    return static_cast<int64_t>(std::trunc(std::clamp(v, -1e15, 1e15)));
  };
  const ScreenPixel pixel{width / 2 + screen(x * 256.0 / z), height / 2 + screen(y * 256.0 / z)};
  if (pixel.x < 0 || pixel.y < 0 || pixel.x >= width - 1 || pixel.y >= height - 1) {
    return std::nullopt;
  }
  return pixel;
}

// Plots one colour within the pose's columns, left included and right excluded. Columns {10, 20}
// allow 10 to 19, while an equal or reversed pair means no clipping.
class ClippedPlot {
 public:
  ClippedPlot(Framebuffer& target, const RenderPose& pose, uint8_t colour)
      : target_(target),
        left_(pose.clip_columns[0]),
        right_(pose.clip_columns[1]),
        colour_(colour) {}

  void operator()(int64_t x, int64_t y) const {
    if (left_ < right_ && (x < left_ || x >= right_)) return;
    target_.set(static_cast<int32_t>(x), static_cast<int32_t>(y), colour_);
  }

 private:
  Framebuffer& target_;
  int64_t left_;
  int64_t right_;
  uint8_t colour_;
};

// Steps from one end to the other with both ends drawn; equal ends give one pixel. `twice` is
// taken before either update, so one pass can move both axes. From (0, 0) to (3, 1) it plots (0,
// 0), (1, 0), (2, 1) and (3, 1).
void draw_streak(ScreenPixel from, ScreenPixel to, const ClippedPlot& plot) {
  const int64_t dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
  const int64_t step_x = from.x < to.x ? 1 : -1, step_y = from.y < to.y ? 1 : -1;
  int64_t error = dx + dy;
  for (;;) {
    plot(from.x, from.y);
    if (from.x == to.x && from.y == to.y) return;
    const int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      from.x += step_x;
    }
    if (twice <= dx) {
      error += dx;
      from.y += step_y;
    }
  }
}

}  // namespace

// Copies the matching particles, so the frame can be drawn after the system has moved on.
ParticleRenderer::OwnerFrame ParticleRenderer::prepare_owner(
    const simulation::ParticleSystem& system, uint16_t owner, const RenderPose& pose, double alpha,
    uint8_t colour_base) {
  OwnerFrame frame;
  for (const simulation::ParticleState& particle : system.particles()) {
    if (particle.life != 0 && particle.owner == owner) frame.particles.push_back(particle);
  }
  frame.owner = owner;
  frame.pose = pose;
  frame.alpha = alpha;
  frame.colour_base = colour_base;
  return frame;
}

void ParticleRenderer::draw_frame(const OwnerFrame& frame, Framebuffer& target) {
  draw_particles(frame.particles, frame.owner, frame.pose, frame.alpha, target, frame.colour_base);
}

void ParticleRenderer::draw_owner(const simulation::ParticleSystem& system, uint16_t owner,
                                  const RenderPose& pose, double alpha, Framebuffer& target,
                                  uint8_t colour_base) {
  draw_particles(system.particles(), owner, pose, alpha, target, colour_base);
}

void ParticleRenderer::draw_particles(std::span<const simulation::ParticleState> particles,
                                      uint16_t owner, const RenderPose& pose, double alpha,
                                      Framebuffer& target, uint8_t colour_base) {
  const ScopedPixelLayer layer(target, PixelLayer::Model);
  // std::clamp would let a NaN through and every particle would then fail the projection; zero
  // draws them at their previous positions instead.
  const double a = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
  for (const simulation::ParticleState& p : particles) {
    if (p.life == 0 || p.owner != owner) continue;
    const double x = interpolate(p.previous_x, p.x, a) + pose.x;
    const double y = interpolate(p.previous_y, p.y, a) + pose.y;
    const double z = interpolate(p.previous_z, p.z, a) + pose.z;
    const std::optional<ScreenPixel> at = project(x, y, z, target);
    if (!at) continue;
    const ClippedPlot plot(target, pose, static_cast<uint8_t>(colour_base + p.colour));
    if ((p.flags & kStreak) != 0) {
      // The tail is the unblended previous position, so a streak grows from one pixel at alpha 0
      // to its full length at 1. If either end fails to project, nothing is drawn.
      const std::optional<ScreenPixel> from =
          project(p.previous_x + pose.x, p.previous_y + pose.y, p.previous_z + pose.z, target);
      if (from) draw_streak(*from, *at, plot);
      continue;
    }
    plot(at->x, at->y);
    plot(at->x + 1, at->y);
    plot(at->x, at->y + 1);
    plot(at->x + 1, at->y + 1);
  }
}

}  // namespace zorvane::render
