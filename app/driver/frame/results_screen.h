// The stage-results screen in the message layer (224 x 192): the retail edition's score and
// completion panel with its three wingmen, or the enhanced edition's three faces alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "simulation/game/renderer_readouts.h"

namespace zorvane::assets {
class RomImage;
}
namespace zorvane::render {
class Framebuffer;
class ScaledTextRenderer;
class SpriteRenderer;
}  // namespace zorvane::render

namespace zorvane::app {

// The cartridge's panel texts ("SCORETXT", "BONUSTXT", ...), console addresses.
struct ResultsTexts {
  uint32_t score = 0;
  uint32_t bonus = 0;
  uint32_t total_score = 0;
  uint32_t team = 0;
  uint32_t dead = 0;
  std::array<uint32_t, 3> wingmen{};  // "DORVOTXT", "RILLANTXT", "TUBBETTXT"
};

// Where each wingman's face sits on the enhanced edition's screen: x / 8 and y of each.
using NamePlatePositions = std::array<uint8_t, 6>;

struct ResultsFrame {
  simulation::StageResultsState results;
  bool ov_edition = false;
  uint8_t game_frame = 0;  // "GAMEFRAME": its bit 0 blinks an absent wingman's face
  // "NAMEGFXPOS"; the enhanced screen is skipped without it.
  std::optional<NamePlatePositions> name_plates;
};

// Face numbers of present wingmen, and of an absent one in the two halves of its blink.
inline constexpr std::array<uint8_t, 3> kWingmanFaces = {7, 9, 11};
inline constexpr uint8_t kAbsentFaceOdd = 4;
inline constexpr uint8_t kAbsentFaceEven = 17;

// The face shown for wingman `wingman` (0-2) with shield `shield` (0: absent).
uint8_t results_face(size_t wingman, uint8_t shield, uint8_t game_frame);

// The left column of a text `width` pixels wide that ends at column 208.
int32_t results_right_aligned(uint32_t width);

std::string results_percent_text(uint8_t percent);
// The score is kept in hundreds.
std::string results_score_text(uint16_t score);

// The six bytes of "NAMEGFXPOS"; none when the address is unbound or they leave the image.
std::optional<NamePlatePositions> read_name_plates(const assets::RomImage& rom, uint32_t address);

// Draws the screen for the frame's edition; nothing while the results are not shown.
void draw_results_screen(const render::ScaledTextRenderer& text,
                         const render::SpriteRenderer& sprites, const ResultsTexts& texts,
                         const ResultsFrame& frame, render::Framebuffer& message_layer);

}  // namespace zorvane::app
