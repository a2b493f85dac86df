// Text the game places in the 3D scene: the cartridge's 16x16 scaled characters, sized by depth
// and centred on the frame, drawn pixel by pixel at physical resolution.
#include <algorithm>
#include <cmath>

#include "assets/rom_image.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::render {

namespace {

constexpr double kMinimumDepth = 128.0;
constexpr uint32_t kMaxCharacters = 256;
constexpr uint8_t kLastScaledCharacter = 41;
constexpr size_t kReservedCells = 32;

// Sets the framebuffer's scale to 1 for one drawing and restores it on every exit.
class PhysicalScale {
 public:
  explicit PhysicalScale(Framebuffer& target) : target_(target), saved_(target.scale) {
    target_.scale = 1;
  }
  ~PhysicalScale() { target_.scale = saved_ == 0 ? 1 : saved_; }
  PhysicalScale(const PhysicalScale&) = delete;
  PhysicalScale& operator=(const PhysicalScale&) = delete;

 private:
  Framebuffer& target_;
  uint32_t saved_;
};

// Positions far outside any frame are clamped before the conversion, which they would overflow.
int64_t truncate(double value) {
  return static_cast<int64_t>(std::trunc(std::clamp(value, -1e15, 1e15)));
}

}  // namespace

ScaledTextRenderer::ProjectedFrame ScaledTextRenderer::prepare_projected(
    uint16_t text_id, uint8_t colour, int8_t size, const RenderPose& pose, uint8_t palette) const {
  ProjectedFrame frame;
  frame.pose = pose;
  frame.size = int32_t{size} + 127;
  frame.colour = static_cast<uint8_t>(colour + palette);
  if ((text_id & 0x8000U) == 0 || !(pose.z >= kMinimumDepth)) return frame;
  frame.cells.reserve(kReservedCells);
  const uint32_t text = (symbols_.messages & 0xFF0000U) | text_id;
  for (uint32_t i = 0; i < kMaxCharacters; ++i) {
    const uint8_t code = rom_.read8(text + i);
    if (code == 0) break;
    std::array<uint16_t, 16>& cell = frame.cells.emplace_back();
    if (code > kLastScaledCharacter) continue;  // higher codes are blank cells
    const uint32_t glyph = symbols_.scale_chars + (code - 1U) * 32;
    for (uint32_t row = 0; row < cell.size(); ++row) cell[row] = rom_.read16(glyph + 2 * row);
  }
  return frame;
}

void ScaledTextRenderer::draw_projected(const ProjectedFrame& frame, Framebuffer& target) {
  const RenderPose& pose = frame.pose;
  // NaN depths and positions draw nothing rather than reach an undefined conversion.
  if (frame.cells.empty() || !(pose.z >= kMinimumDepth) || frame.size <= 0) return;
  if (!std::isfinite(pose.x) || !std::isfinite(pose.y) || !std::isfinite(pose.z)) return;
  const double k = std::max<uint32_t>(target.scale, 1) * 256.0;
  const auto n = truncate(frame.size * k / pose.z);
  if (n <= 0) return;
  const auto cells = static_cast<int64_t>(frame.cells.size());
  const int64_t top = int64_t{target.height / 2} - n / 2 + truncate(pose.y * k / pose.z);
  const int64_t left = int64_t{target.width / 2} + truncate(pose.x * k / pose.z) - (cells * n) / 2;

  const PhysicalScale physical(target);
  // Only the rows and columns inside the frame are walked; a near text can be huge.
  const int64_t first_row = std::max<int64_t>(0, -top);
  const int64_t last_row = std::min<int64_t>(n, int64_t{target.height} - top);
  for (int64_t c = 0; c < cells; ++c) {
    const std::array<uint16_t, 16>& cell = frame.cells[static_cast<size_t>(c)];
    const int64_t cell_left = left + c * n;
    const int64_t first_column = std::max<int64_t>(0, -cell_left);
    const int64_t last_column = std::min<int64_t>(n, int64_t{target.width} - cell_left);
    for (int64_t j = first_row; j < last_row; ++j) {
      const uint16_t bits = cell[static_cast<size_t>(std::min<int64_t>(16 * j / n, 15))];
      for (int64_t i = first_column; i < last_column; ++i) {
        if (((bits >> (15 - std::min<int64_t>(16 * i / n, 15))) & 1U) != 0) {
          target.set(static_cast<int32_t>(cell_left + i), static_cast<int32_t>(top + j),
                     frame.colour);
        }
      }
    }
  }
}

void ScaledTextRenderer::draw(uint16_t text_id, uint8_t colour, int8_t size, const RenderPose& pose,
                              Framebuffer& target, uint8_t palette) const {
  draw_projected(prepare_projected(text_id, colour, size, pose, palette), target);
}

}  // namespace zorvane::render
