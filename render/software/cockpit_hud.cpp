// The cockpit view's guide: a tick above and below the screen centre and a small triangle on
// each side, turned with the ship's roll and drawn as eight straight lines in physical pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "render/software/bresenham.h"
#include "render/software/framebuffer.h"
#include "render/software/model_points.h"
#include "render/software/software_renderer.h"
#include "simulation/math/trig_tables.h"

namespace zorvane::render {

namespace {

// Offset from the guide centre, physical pixels.
struct HudPoint {
  int32_t x = 0;
  int32_t y = 0;

  HudPoint reflected() const { return {-x, -y}; }
};

// Guide units, before rotation.
struct GuidePoint {
  double x;
  double y;
};
constexpr GuidePoint kTickNear{0, 200}, kTickFar{0, 265};
constexpr GuidePoint kJoin{250, 0}, kUpper{315, -32}, kLower{315, 32};

constexpr int kGameWidth = 224;
constexpr int kCentreX = 112;
constexpr int kCentreY = 96;

// The framebuffer's tag and scale for the guide (Overlay, physical pixels), restored after.
class GuideTarget {
 public:
  explicit GuideTarget(Framebuffer& target)
      : target_(target), tag_(target.current_tag), scale_(target.scale) {
    target_.current_tag = static_cast<uint8_t>(PixelLayer::Overlay);
    if (scale_ > 1) target_.scale = 1;
  }
  ~GuideTarget() {
    target_.current_tag = is_tag_set(tag_) ? tag_ : kNoTag;
    target_.scale = scale_ == 0 ? 1 : scale_;
  }
  GuideTarget(const GuideTarget&) = delete;
  GuideTarget& operator=(const GuideTarget&) = delete;

  uint32_t scale() const { return scale_ == 0 ? 1 : scale_; }

 private:
  Framebuffer& target_;
  uint8_t tag_;
  uint32_t scale_;
};

// The table value between two steps: the 8-bit tables give signed bytes.
double table_at(int8_t (simulation::TrigTables::*table)(uint8_t) const,
                const simulation::TrigTables& trig, uint8_t step, double fraction) {
  return interpolate_exact((trig.*table)(step), (trig.*table)(static_cast<uint8_t>(step + 1)),
                           fraction);
}

}  // namespace

void SoftwareRenderer::draw_cockpit_hud(const simulation::TrigTables& trig, double roll,
                                        uint8_t hud_colour, uint8_t hud_flags, int x_offset,
                                        Framebuffer& target, uint8_t override_colour) const {
  const GuideTarget guide(target);
  const int64_t s = guide.scale();

  // The roll in [0, 256): whole turns removed, negative rolls wrapped (-1 is 255).
  double angle = std::isfinite(roll) ? std::fmod(roll, 256.0) : 0;
  if (angle < 0) angle += 256;
  if (angle >= 256) angle = 0;
  const auto step = static_cast<uint8_t>(angle);
  const double fraction = angle - step;
  const double sine = table_at(&simulation::TrigTables::sin8, trig, step, fraction);
  const double cosine = table_at(&simulation::TrigTables::cos8, trig, step, fraction);
  const double k = static_cast<double>(s) / 512;
  const auto turned = [&](GuidePoint p) {
    // Bounded only so that an absurd scale cannot overflow the conversion.
    const auto floored = [](double v) {
      return static_cast<int32_t>(std::clamp(std::floor(v), -1e9, 1e9));
    };
    return HudPoint{floored((p.x * cosine + p.y * sine) * k),
                    floored((p.y * cosine - p.x * sine) * k)};
  };

  const uint8_t base = settings_.colour_base;
  const uint8_t plain =
      override_colour != 0 ? override_colour : static_cast<uint8_t>(base + (hud_colour & 15));
  const auto highlighted = static_cast<uint8_t>(base + 2);
  const uint8_t colour = (hud_flags & 2) != 0 ? highlighted : plain;
  const uint8_t reflected_colour = (hud_flags & 1) != 0 ? highlighted : plain;

  const int64_t centre_x = (int64_t{x_offset} + kCentreX) * s, centre_y = int64_t{kCentreY} * s;
  const int64_t left = int64_t{x_offset} * s, right = (int64_t{x_offset} + kGameWidth) * s;
  const auto line = [&](HudPoint from, HudPoint to, uint8_t index) {
    walk_line(centre_x + from.x, centre_y + from.y, centre_x + to.x, centre_y + to.y,
              [&](int64_t x, int64_t y) {
                for (int64_t py = y; py < y + s; ++py) {
                  for (int64_t px = std::max(x, left); px < std::min(x + s, right); ++px) {
                    if (!target.contains_logical(px, py)) continue;
                    target.set(static_cast<int32_t>(px), static_cast<int32_t>(py), index);
                  }
                }
              });
  };
  const std::array<std::pair<GuidePoint, GuidePoint>, 4> elements = {
      {{kTickNear, kTickFar}, {kJoin, kUpper}, {kUpper, kLower}, {kJoin, kLower}}};
  for (const auto& [from, to] : elements) {
    const HudPoint a = turned(from), b = turned(to);
    line(a, b, colour);
    line(a.reflected(), b.reflected(), reflected_colour);
  }
}

}  // namespace zorvane::render
